// Where the preview pane draws its picture.
#pragma once

#include <QRect>

// The rectangle that a picture of `width` x `height` pixels takes in the
// pane's `client` rectangle, centred. With `fit` the picture is scaled to the
// whole width or the whole height of the pane, its proportions kept: the full
// width when the pane is relatively narrower than the picture, else the full
// height, the other side truncated toward zero; halves are integer halves.
// Without `fit` it keeps its own size (a larger picture is cut off on all
// sides alike). Empty when the client or the picture has no area.
QRect PreviewRect(int width, int height, const QRect& client, bool fit);

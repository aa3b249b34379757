// The program's pictures (icon, pane images, About picture): SVG drawings
// compiled into the program, rendered at whatever size the caller asks for.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace Pictures {

// How many images a picture resource holds: 1 for the icon (ResId::IDR_MAINFRAME)
// and the About picture (ResId::IDR_ABOUT_PICTURE), 4 for ResId::IDB_PANE_IMAGES,
// 2 for ResId::IDB_STATE_IMAGES; 0 for a number that is no picture.
int ImageCount(unsigned resourceId);

// The size the image was drawn for (16 x 16 for the icon and the pane
// images, 500 x 350 for the About picture); an invalid size for none.
QSize NaturalSize(unsigned resourceId, int index = 0);

// Image `index` of the resource drawn into `size` pixels on a transparent
// background; a null image for an unknown resource or index or an empty size.
QImage Render(unsigned resourceId, int index, QSize size);

// The same as a pixmap (needs a GUI application).
QPixmap Pixmap(unsigned resourceId, int index, QSize size);

// An icon holding the image at 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon Icon(unsigned resourceId, int index = 0);

} // namespace Pictures

/*
 * Derives the preview rectangle by comparing the picture's width-to-height ratio with the pane's
 * and centring with integer halves.
 */
#include "ui/panes/PreviewRect.h"

QRect PreviewRect(int width, int height, const QRect& client, bool fit)
{
    if (width <= 0 || height <= 0 || client.width() <= 0 || client.height() <= 0) {
        return {};
    }
    const int left = client.left();
    const int top = client.top();
    const int right = left + client.width();
    const int bottom = top + client.height();
    if (!fit) {
        // A picture larger than the pane gets negative offsets: a 200-pixel-wide picture in a
        // 100-pixel pane at left 0 starts at 50 - 100 = -50.
        return {(right + left) / 2 - width / 2, (bottom + top) / 2 - height / 2, width, height};
    }
    const double pictureRatio = static_cast<double>(width) / height;
    const double paneRatio = static_cast<double>(right - left) / (bottom - top);
    // Example: a 400 x 200 picture in a 100 x 100 pane has ratio 2 against 1, so it is drawn at
    // 100 x 50, top 50 - 25 = 25.
    if (paneRatio < pictureRatio) {
        const int drawnWidth = right - left;
        const int drawnHeight = static_cast<int>(drawnWidth / pictureRatio);
        return {left, (bottom + top) / 2 - drawnHeight / 2, drawnWidth, drawnHeight};
    }
    const int drawnHeight = bottom - top;
    const int drawnWidth = static_cast<int>(pictureRatio * drawnHeight);
    return {(right + left) / 2 - drawnWidth / 2, top, drawnWidth, drawnHeight};
}

/*
 * Maps a picture resource id and an image index to an SVG path in the Qt resource system and
 * rasterizes it on request. ImageCount bounds the index that SourceOf accepts. NaturalSize and
 * Render each build a fresh QSvgRenderer from that path, Pixmap wraps Render, and Icon collects
 * pixmaps at seven square sizes. Unknown ids, bad indices, empty sizes and unloadable drawings all
 * end in a null or invalid result.
 */
#include "ui/widgets/Pictures.h"

#include "resources/ResourceIds.h"

#include <QPainter>
#include <QSvgRenderer>

namespace Pictures {

namespace {

// The drawing of image `index` of a resource; null when there is none.
const char* SourceOf(unsigned resourceId, int index)
{
    static const char* const kPaneImages[] = {":/pictures/clock.svg", ":/pictures/columns.svg",
                                              ":/pictures/checklist.svg", ":/pictures/globe.svg"};
    static const char* const kStateImages[] = {":/pictures/green.svg", ":/pictures/undo.svg"};
    // The bound check runs before the switch, so the array lookups stay inside kPaneImages (4
    // entries) and kStateImages (2 entries). Single-image resources accept only index 0.
    if (index < 0 || index >= ImageCount(resourceId)) {
        return nullptr;
    }
    switch (resourceId) {
    case ResId::IDR_MAINFRAME:
        return ":/pictures/icon.svg";
    case ResId::IDR_ABOUT_PICTURE:
        return ":/pictures/about.svg";
    case ResId::IDB_PANE_IMAGES:
        return kPaneImages[index];
    case ResId::IDB_STATE_IMAGES:
        return kStateImages[index];
    default:
        return nullptr;
    }
}

} // namespace

int ImageCount(unsigned resourceId)
{
    switch (resourceId) {
    case ResId::IDR_MAINFRAME:
    case ResId::IDR_ABOUT_PICTURE:
        return 1;
    case ResId::IDB_PANE_IMAGES:
        return 4;
    case ResId::IDB_STATE_IMAGES:
        return 2;
    default:
        return 0;
    }
}

QSize NaturalSize(unsigned resourceId, int index)
{
    const char* source = SourceOf(resourceId, index);
    if (source == nullptr) {
        return {};
    }
    QSvgRenderer renderer{QString::fromLatin1(source)};
    // An unloadable drawing gives an invalid QSize, the same as an unknown resource.
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage Render(unsigned resourceId, int index, QSize size)
{
    const char* source = SourceOf(resourceId, index);
    if (source == nullptr || size.isEmpty()) {
        return {};
    }
    QSvgRenderer renderer{QString::fromLatin1(source)};
    if (!renderer.isValid()) {
        return {};
    }
    // The image is filled with transparent, and the drawing is rendered into the whole target
    // rectangle, whatever its natural aspect.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // The painter is ended so nothing still paints on the image when it is returned by value.
    painter.end();
    return image;
}

QPixmap Pixmap(unsigned resourceId, int index, QSize size)
{
    return QPixmap::fromImage(Render(resourceId, index, size));
}

QIcon Icon(unsigned resourceId, int index)
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = Pixmap(resourceId, index, QSize(side, side));
        // Null pixmaps are skipped, so an unknown id yields an icon that holds no sizes at all.
        if (!pixmap.isNull()) {
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

} // namespace Pictures

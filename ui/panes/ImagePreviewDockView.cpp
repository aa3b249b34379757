/*
 * Shows one picture: SetBitmap stores a QImage copy and repaints, converting a CPicture through
 * ImageFromPicture first. Each paint fills the whole pane with the window colour, asks the fit
 * callback and draws the image into PreviewRect's rectangle with smooth scaling. A left
 * double-click emits openRequested.
 */
#include "ui/panes/ImagePreviewDockView.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/picture/Picture.h"
#include "ui/panes/PreviewRect.h"

CImagePreviewDockView::CImagePreviewDockView(std::function<bool()> fitPreview, QWidget* parent)
    : QWidget(parent), m_fitPreview(std::move(fitPreview))
{
    // The pane paints its own background in paintEvent, so it needs no automatic fill.
    setAutoFillBackground(false);
    setMinimumSize(1, 1);
}

void CImagePreviewDockView::SetBitmap(const QImage& image)
{
    m_image = image;
    update();
}

void CImagePreviewDockView::SetBitmap(const CPicture& picture)
{
    SetBitmap(ImageFromPicture(picture));
}

QImage CImagePreviewDockView::ImageFromPicture(const CPicture& picture)
{
    // Only 3- and 4-channel pictures convert; any other gives a null image, and the pane draws
    // only its background.
    if (!picture.IsValid() || (picture.GetChannels() != 3 && picture.GetChannels() != 4)) {
        return {};
    }
    const QImage::Format format = picture.GetChannels() == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // The wrapper only borrows the rows; copy() gives the pane its own.
    const QImage borrowed(picture.GetBits(), static_cast<int>(picture.GetWidth()),
                          static_cast<int>(picture.GetHeight()), static_cast<qsizetype>(picture.GetStride()), format);
    return borrowed.copy();
}

void CImagePreviewDockView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (m_image.isNull()) {
        return;
    }
    // An empty callback counts as "do not fit".
    const bool fit = m_fitPreview && m_fitPreview();
    const QRect target = PreviewRect(m_image.width(), m_image.height(), rect(), fit);
    // A pane or picture with no area gives an empty rectangle, and nothing is drawn.
    if (target.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void CImagePreviewDockView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit openRequested();
    }
}

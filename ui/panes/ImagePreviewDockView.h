// The preview pane: one picture (the thumbnail of the file that the property
// pane shows), drawn centred, at its own size or fitted to the pane with its
// proportions kept, as the fit option says when the pane paints. A
// double-click asks the frame to open the shown file.
#pragma once

#include <functional>

#include <QImage>
#include <QWidget>

class CPicture;

class CImagePreviewDockView : public QWidget {
    Q_OBJECT

public:
    // `fitPreview` is asked at every paint whether to fit the picture.
    explicit CImagePreviewDockView(std::function<bool()> fitPreview, QWidget* parent = nullptr);

    // Shows a copy of `image` (a null image: nothing) and repaints the
    // whole pane.
    void SetBitmap(const QImage& image);
    // Shows a copy of `picture` (an invalid one: nothing).
    void SetBitmap(const CPicture& picture);
    // Shows nothing.
    void ClearBitmap() { SetBitmap(QImage()); }

    const QImage& GetBitmap() const { return m_image; }

    // The picture's copy as a QImage (RGB888 or RGBA8888); null for an
    // invalid picture.
    static QImage ImageFromPicture(const CPicture& picture);

signals:
    // A double-click in the pane; the frame opens the shown file.
    void openRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<bool()> m_fitPreview;
    QImage m_image;
};

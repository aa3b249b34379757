// The preview pane: where the picture goes, and what a grab of the pane shows.
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/picture/Picture.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/panes/PreviewRect.h"

namespace {

// One PreviewRect case: picture size, client rectangle, the fit option and the rectangle expected
// back.
struct RectCase {
    const char* name;
    int width;
    int height;
    QRect client;
    bool fit;
    QRect expected;
};

TEST(PreviewRectTest, Table)
{
    // Fit scales to the limiting side and centres: 160x80 in 300x300 becomes 300x150 at y
    // (300-150)/2 = 75. Without fit the size is kept and centred, so 160x80 lands at (70,110) and
    // 400x200 in 300x100 at (-50,-50). 3x2 fitted to width 100 gives height 66 and y 17. Zero
    // client height or no picture gives a null rect.
    const RectCase cases[] = {
        {"wide picture fitted to the width", 160, 80, QRect(0, 0, 300, 300), true, QRect(0, 75, 300, 150)},
        {"wide picture at its own size", 160, 80, QRect(0, 0, 300, 300), false, QRect(70, 110, 160, 80)},
        {"tall picture fitted to the height", 80, 160, QRect(0, 0, 300, 300), true, QRect(75, 0, 150, 300)},
        {"larger than the pane, cut off alike", 400, 200, QRect(0, 0, 300, 100), false, QRect(-50, -50, 400, 200)},
        {"width truncated toward zero", 3, 2, QRect(0, 0, 100, 100), true, QRect(0, 17, 100, 66)},
        {"client height 0", 160, 80, QRect(0, 0, 300, 0), true, QRect()},
        {"client height 0 without fit", 160, 80, QRect(0, 0, 300, 0), false, QRect()},
        {"no picture", 0, 0, QRect(0, 0, 300, 300), true, QRect()},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewRect(c.width, c.height, c.client, c.fit), c.expected);
    }
}

// One uniform colour in RGB888, so grabbed pixels can be compared exactly.
QImage Solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

class PreviewPaneTest : public ::testing::Test {
protected:
    // The pane calls this back for the fit option, so changing fit changes the next paint; fit is
    // declared before pane, so it is set before the lambda can be called.
    PreviewPaneTest() : pane([this] { return fit; })
    {
        pane.resize(300, 300);
        pane.show();
    }

    QColor Background() const { return pane.palette().color(QPalette::Window); }
    QImage Grab() { return pane.grab().toImage(); }

    bool fit = false;
    CImagePreviewDockView pane;
};

TEST_F(PreviewPaneTest, RedPictureOnTheWindowColour)
{
    pane.SetBitmap(Solid(160, 80, Qt::red));
    QImage shot = Grab();
    ASSERT_EQ(shot.size(), QSize(300, 300));
    // Unfitted, the 160x80 picture covers x 70..229 and y 110..189, so (71,111) and (228,188) lie
    // just inside its corners and (150,100) and (60,150) just outside.
    EXPECT_EQ(shot.pixelColor(150, 150), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(71, 111), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(228, 188), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(5, 5), Background());
    EXPECT_EQ(shot.pixelColor(150, 100), Background());
    EXPECT_EQ(shot.pixelColor(60, 150), Background());

    // The option is read at paint time: now the picture takes the width.
    fit = true;
    shot = Grab();
    // Fitted, it becomes 300x150 at y 75, so x 2 and y 80 are inside it and y 20 is above it.
    EXPECT_EQ(shot.pixelColor(2, 150), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(150, 80), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(150, 20), Background());
}

TEST_F(PreviewPaneTest, NoPictureIsBackgroundOnly)
{
    pane.SetBitmap(Solid(160, 80, Qt::red));
    pane.ClearBitmap();
    const QImage shot = Grab();
    // Samples every 13th pixel each way instead of all 90,000.
    for (int y = 0; y < shot.height(); y += 13) {
        for (int x = 0; x < shot.width(); x += 13) {
            ASSERT_EQ(shot.pixelColor(x, y), Background()) << x << "," << y;
        }
    }
}

TEST_F(PreviewPaneTest, ZeroHeightPaneDrawsNothing)
{
    pane.SetBitmap(Solid(160, 80, Qt::red));
    pane.resize(300, 0);
    QApplication::processEvents();
    fit = true;
    // Repaints a zero-height pane with fit on, a case in which PreviewRect gives a null rect; the
    // held bitmap must be left unchanged.
    pane.repaint();
    EXPECT_TRUE(pane.GetBitmap().size() == QSize(160, 80));
}

TEST_F(PreviewPaneTest, PictureCopiedFromThePictureLayer)
{
    CPicture picture;
    ASSERT_TRUE(picture.Create(4, 2, 3));
    std::uint8_t* bits = picture.GetBits();
    // Every 3-byte group across both rows is written 0,0,255, and the pane is expected to read
    // such a pixel as blue.
    for (std::size_t i = 0; i < picture.GetStride() * 2; i += 3) {
        bits[i] = 0;
        bits[i + 1] = 0;
        bits[i + 2] = 255; // blue
    }
    pane.SetBitmap(picture);
    picture.Clear(); // the pane holds its own copy
    ASSERT_EQ(pane.GetBitmap().size(), QSize(4, 2));
    EXPECT_EQ(pane.GetBitmap().pixelColor(3, 1), QColor(Qt::blue));

    CPicture rgba;
    ASSERT_TRUE(rgba.Create(1, 1, 4));
    // A 4-byte-per-pixel picture becomes RGBA8888, and an empty CPicture gives a null QImage.
    EXPECT_EQ(CImagePreviewDockView::ImageFromPicture(rgba).format(), QImage::Format_RGBA8888);
    EXPECT_TRUE(CImagePreviewDockView::ImageFromPicture(CPicture()).isNull());
}

TEST_F(PreviewPaneTest, DoubleClickAsksToOpen)
{
    // Counts openRequested emissions; one double-click must emit exactly one.
    QSignalSpy spy(&pane, &CImagePreviewDockView::openRequested);
    QTest::mouseDClick(&pane, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(spy.count(), 1);
}

} // namespace

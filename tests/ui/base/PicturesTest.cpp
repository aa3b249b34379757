// The pictures render at any size, and the screenshot helper writes what a
// widget shows.
#include "resources/ResourceIds.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/widgets/Pictures.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The number of different colours (alpha included) of an image.
int ColourCount(const QImage& image)
{
    // Converting first gives every input format the same pixel representation, so pixels that
    // differ only in alpha count as different colours. The set keeps each value once.
    QSet<QRgb> colours;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            colours.insert(argb.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// For each of the four pictures, checks its image count, then checks that every image has a valid
// natural size and renders to exactly the requested square at 16 and 256 pixels. Needing more than
// two colours rules out a blank or two-tone result.
TEST(Pictures, EveryImageRendersAt16And256Pixels)
{
    const unsigned resources[] = {ResId::IDR_MAINFRAME, ResId::IDB_PANE_IMAGES, ResId::IDB_STATE_IMAGES,
                                  ResId::IDR_ABOUT_PICTURE};
    EXPECT_EQ(Pictures::ImageCount(ResId::IDR_MAINFRAME), 1);
    EXPECT_EQ(Pictures::ImageCount(ResId::IDB_PANE_IMAGES), 4);
    EXPECT_EQ(Pictures::ImageCount(ResId::IDB_STATE_IMAGES), 2);
    EXPECT_EQ(Pictures::ImageCount(ResId::IDR_ABOUT_PICTURE), 1);
    for (const unsigned id : resources) {
        for (int index = 0; index < Pictures::ImageCount(id); ++index) {
            EXPECT_TRUE(Pictures::NaturalSize(id, index).isValid()) << id << "/" << index;
            for (const int side : {16, 256}) {
                // The trace names the picture, image and size in any failure inside this scope.
                SCOPED_TRACE(testing::Message() << "picture " << id << " image " << index << " at " << side);
                const QImage image = Pictures::Render(id, index, QSize(side, side));
                ASSERT_FALSE(image.isNull());
                EXPECT_EQ(image.size(), QSize(side, side));
                EXPECT_GT(ColourCount(image), 2);
            }
        }
    }
}

// Renders the About picture at its natural 500x350 and samples a grid every 10 pixels, x from 10
// to 310 and y from 80 to 320. Each sample needs an HSL lightness above 200 of 255, so dark text
// drawn there stays readable.
TEST(Pictures, AboutPictureIsLightWhereTheTextGoes)
{
    const QSize natural = Pictures::NaturalSize(ResId::IDR_ABOUT_PICTURE);
    EXPECT_EQ(natural, QSize(500, 350));
    const QImage about = Pictures::Render(ResId::IDR_ABOUT_PICTURE, 0, natural);
    ASSERT_FALSE(about.isNull());
    // The version line and the links stand in the left half, below the banner.
    for (int y = 80; y < 330; y += 10) {
        for (int x = 10; x < 320; x += 10) {
            const QColor colour = about.pixelColor(x, y);
            ASSERT_GT(colour.lightness(), 200) << x << "," << y;
        }
    }
}

// Requests outside the picture set give null images rather than errors. These are an unknown id,
// an index equal to the image count (4 for the pane images), a negative index and a zero width.
// The main picture's icon still exists.
TEST(Pictures, UnknownPicturesAndEmptySizesGiveNothing)
{
    EXPECT_EQ(Pictures::ImageCount(4711), 0);
    EXPECT_TRUE(Pictures::Render(4711, 0, QSize(16, 16)).isNull());
    EXPECT_TRUE(Pictures::Render(ResId::IDB_PANE_IMAGES, 4, QSize(16, 16)).isNull());
    EXPECT_TRUE(Pictures::Render(ResId::IDB_PANE_IMAGES, -1, QSize(16, 16)).isNull());
    EXPECT_TRUE(Pictures::Render(ResId::IDR_MAINFRAME, 0, QSize(0, 16)).isNull());
    EXPECT_FALSE(Pictures::Icon(ResId::IDR_MAINFRAME).isNull());
}

// Shows a 96x80 label holding a 64-pixel rendering and saves it through the screenshot helper. The
// PNG is then loaded back: it must have the widget's grab size and more than two colours.
TEST(Screenshot, SmallWidgetGivesANonBlankPng)
{
    QLabel label;
    label.setText("Zandrel");
    label.setPixmap(Pictures::Pixmap(ResId::IDR_MAINFRAME, 0, QSize(64, 64)));
    label.resize(96, 80);
    label.show();
    const std::string path = guitest::SaveScreenshot(&label, "uibase-icon-label");
    ASSERT_FALSE(path.empty());
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(path), "PNG"));
    EXPECT_EQ(saved.size(), label.grab().size());
    EXPECT_GT(ColourCount(saved), 2);
}

// A sheet of every picture at 16, 32 and 64 pixels and the About picture,
// saved for review.
TEST(Screenshot, PictureSheetForReview)
{
    // A white 520x500 sheet. Each picture gets its own row, and the About picture goes below the
    // three rows.
    QImage sheet(520, 500, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 4;
    for (const unsigned id : {ResId::IDR_MAINFRAME, ResId::IDB_PANE_IMAGES, ResId::IDB_STATE_IMAGES}) {
        int x = 4;
        for (int index = 0; index < Pictures::ImageCount(id); ++index) {
            for (const int side : {16, 32, 64}) {
                painter.drawImage(x, y, Pictures::Render(id, index, QSize(side, side)));
                // Sizes of one image stand side by side with 4-pixel gaps. With the extra 8 before
                // the next image, one image advances x by 20 + 36 + 68 + 8 = 132.
                x += side + 4;
            }
            x += 8;
        }
        // Rows are 72 pixels apart (the 64-pixel size plus 8), so they start at y = 4, 76 and 148,
        // and the About picture lands at y = 220.
        y += 72;
    }
    painter.drawImage(4, y, Pictures::Render(ResId::IDR_ABOUT_PICTURE, 0, QSize(500, 350)));
    // Ends painting so the sheet is complete before it is turned into the label's pixmap.
    painter.end();
    QLabel label;
    label.setPixmap(QPixmap::fromImage(sheet));
    label.resize(sheet.size());
    // Only checks that the helper returned a path.
    EXPECT_FALSE(guitest::SaveScreenshot(&label, "uibase-pictures").empty());
}

} // namespace

// The preview of the shown file: its embedded thumbnail, or one built from
// the picture when the options ask for it; a file that does not open.
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include "PaneTestSupport.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/panes/PropertyListDialog.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace panetest;

namespace {

const guitest::Entries kExif = {{"Exif.Image.Make", "Canon"}};

TEST(PanePreviewTest, ThumbnailEmbeddedOrBuilt)
{
    PaneFrame f;
    const std::vector<std::uint8_t> broken = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        const char* name;
        int width;
        int height;
        std::vector<std::uint8_t> thumbnail;
        bool showThumbnail;
        QSize expected; // empty: nothing shown
    } cases[] = {
        {"embedded, shown at its size", 400, 300, JpegBytes(80, 60), true, {80, 60}},
        {"embedded, option off: still shown", 400, 300, JpegBytes(80, 60), false, {80, 60}},
        {"none, landscape", 400, 300, {}, true, {160, 120}},
        {"none, portrait", 300, 400, {}, true, {120, 160}},
        {"broken embedded: a built one", 400, 300, broken, true, {160, 120}},
        {"none, option off: cleared", 400, 300, {}, false, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            MakeJpeg(Folder() + "/" + std::to_string(n++) + ".jpg", c.width, c.height, kExif, {}, {}, c.thumbnail);
        f.frame->Settings().options.bShowThumbnail = c.showThumbnail ? 1 : 0;
        // Something shown before, which the next file replaces or clears.
        QImage before(10, 10, QImage::Format_RGB888);
        before.fill(Qt::red);
        f.frame->PreviewPane()->SetBitmap(before);
        f.Show(path);
        const QImage& shown = f.frame->PreviewPane()->GetBitmap();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(shown.isNull());
        } else {
            EXPECT_EQ(shown.size(), c.expected);
        }
        // The built thumbnail is shown only, not kept in the image.
        ASSERT_TRUE(f.frame->CurrentImage());
        if (c.thumbnail.empty()) {
            EXPECT_FALSE(f.frame->CurrentImage()->GetThumbnail());
        }
        // The file is closed; its set stays.
        EXPECT_FALSE(f.frame->CurrentImage()->IsOpen());
        EXPECT_TRUE(f.frame->CurrentImage()->GetMetadata());
    }
}

TEST(PanePreviewTest, AFileThatDoesNotOpenShowsNothing)
{
    PaneFrame f;
    const std::string good = MakeJpeg(Folder() + "/good.jpg", 400, 300, kExif);
    f.Show(good);
    ASSERT_FALSE(f.Tabs().empty());
    ASSERT_FALSE(f.frame->PreviewPane()->GetBitmap().isNull());
    f.Pane().EnableEditButton(false);

    ASSERT_TRUE(testsupport::WriteFile(Folder() + "/text.jpg", "not a picture"));
    for (const std::string& path : {Folder() + "/text.jpg", Folder() + "/missing.jpg"}) {
        SCOPED_TRACE(path);
        f.Show(path);
        EXPECT_FALSE(f.frame->CurrentImage());
        EXPECT_TRUE(f.Tabs().empty());
        EXPECT_EQ(f.List().GetCount(), 0);
        EXPECT_TRUE(f.frame->PreviewPane()->GetBitmap().isNull());
        EXPECT_TRUE(f.Pane().EditButton()->isEnabled());
    }
}

} // namespace

// The file list's column widths: a column whose width the user never chose
// is as wide as its widest cell needs, within the view, and that width is not
// stored; a width the user chose wins and is stored.
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include "dictionary/StandardRegistry.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/folders/FileListView.h"
#include "ui/model/OpenFileMetadata.h"

using namespace ZEVUza;

namespace {

// What Qt's own fit of column 0 to its contents would give it.
int Needed(const CFileListView& view)
{
    return static_cast<const QAbstractItemView&>(view).sizeHintForColumn(0);
}

class ColumnWidthsTest : public ::testing::Test {
protected:
    void Add(CFileListView& view, const std::string& name, const char* model)
    {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(guitest::MakeJpeg(path, 8, 8, {{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", model}}));
        CItemIDList id;
        id.Attach(PidlFromName(name));
        ASSERT_TRUE(view.AddFile(dir, id, OpenFileMetadata(*registry, cameras, path)));
    }

    CStandardRegistry registry;
    CEflList cameras;
    std::vector<CColumnInfo> columns;
    std::string dir = guitest::ScratchDir("column-widths");
};

TEST_F(ColumnWidthsTest, NamesShowWholeWhereTheViewHasRoomAndTheUsersWidthWins)
{
    // File names and Make at the default width, Model at the user's own.
    columns = {{registry->GetTagKey("/File/Main/FileName"), CColumnInfo::kDefaultWidth},
               {registry->GetTagKey("/Exif/Image/Make"), CColumnInfo::kDefaultWidth},
               {registry->GetTagKey("/Exif/Image/Model"), 70}};
    CFileListView view(*registry, columns);
    view.resize(800, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.RebuildColumns();
    EXPECT_EQ(view.columnWidth(0), 100);

    Add(view, "a.jpg", "EOS");
    // Short names keep the default width.
    EXPECT_EQ(view.columnWidth(0), 100);
    EXPECT_EQ(view.columnWidth(1), 100);
    Add(view, "IMG_20240501_102030 panorama of the old town from the bell tower.jpg",
        "Canon EOS 5D Mark IV with a long model name");
    const int room = view.viewport()->width();
    EXPECT_GE(view.columnWidth(0), Needed(view));
    EXPECT_GT(view.columnWidth(0), 100);
    EXPECT_LE(view.columnWidth(0), room);
    EXPECT_EQ(view.columnWidth(1), 100);
    EXPECT_EQ(view.columnWidth(2), 70);
    // None of that is stored.
    EXPECT_EQ(columns[0].width, 100);
    EXPECT_EQ(columns[2].width, 70);

    // A name longer than the view gets the whole view and no more.
    Add(view, std::string(180, 'x') + ".jpg", "EOS");
    EXPECT_EQ(view.columnWidth(0), view.viewport()->width());
    // A wider window gives the name more room.
    view.resize(1600, 300);
    QTest::qWait(10);
    EXPECT_GE(view.columnWidth(0), std::min(view.viewport()->width(), Needed(view)));
    EXPECT_LE(view.columnWidth(0), view.viewport()->width());
    EXPECT_GT(view.columnWidth(0), room);

    // The user's width wins over the contents and is stored; later rows and
    // a new folder leave it alone.
    view.horizontalHeader()->resizeSection(0, 90);
    EXPECT_EQ(columns[0].width, 90);
    Add(view, "another rather long file name of a picture.jpg", "EOS");
    EXPECT_EQ(view.columnWidth(0), 90);
    view.DeleteAllRows();
    Add(view, "yet another rather long file name of a picture.jpg", "EOS");
    EXPECT_EQ(view.columnWidth(0), 90);
    view.RebuildColumns();
    EXPECT_EQ(view.columnWidth(0), 90);
    EXPECT_EQ(columns[0].width, 90);
}

} // namespace

// The file list's model and view: columns from the column list, the first
// row current, sorting with missing values, widths stored in the right
// entry, cells from real files.
#include <algorithm>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/folders/FileListView.h"
#include "ui/model/OpenFileMetadata.h"

using namespace ZEVUza;

namespace {

// A key the registry is expected not to know: RebuildColumns gives it no column, but its entry
// keeps its place, so the entries after it keep their indices.
constexpr TagKey kUnknownKey = 0x7F010001;

class FileListTest : public ::testing::Test {
protected:
    // A path the registry lacks fails the test through EXPECT_NE, yet 0 is still returned so the
    // test runs on.
    TagKey Key(const char* path) const
    {
        const TagKey key = registry->GetTagKey(path);
        EXPECT_NE(key, 0u) << path;
        return key;
    }

    // Every row lies in "/tmp/", so the tests take the name back with substr(5).
    CFileListRow Row(const std::string& name, std::vector<CImiVarPtr> values)
    {
        CFileListRow row;
        row.folder = "/tmp";
        row.path = "/tmp/" + name;
        row.values = std::move(values);
        return row;
    }

    CStandardRegistry registry;
    // The entries the model reads its columns from; a header resize in the view writes widths back
    // into them.
    std::vector<CColumnInfo> columns;
};

TEST_F(FileListTest, RebuildColumnsMakesAColumnPerKnownKey)
{
    // The unknown key sits second, so view columns 0, 1 and 2 map to entries 0, 2 and 3.
    columns = {{Key("/Exif/Image/Orientation"), 80},
               {kUnknownKey, 90},
               {Key("/Exif/Photo/ExposureTime"), -1},
               {Key("/Exif/Image/Make"), 120}};
    CFileListModel model(*registry, columns);
    // The tester is attached before RebuildColumns, so it also checks the signals of the column
    // rebuild.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.RebuildColumns();

    const struct {
        int entry;
        Qt::Alignment horizontal;
        const char* path;
    } expected[] = {
        {0, Qt::AlignLeft, "/Exif/Image/Orientation"}, // an enumeration: left, though a number
        {2, Qt::AlignRight, "/Exif/Photo/ExposureTime"},
        {3, Qt::AlignLeft, "/Exif/Image/Make"},
    };
    // Four entries, one of them unknown: three columns.
    ASSERT_EQ(model.columnCount(), 3);
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(expected[column].path);
        EXPECT_EQ(model.ColumnEntry(column), expected[column].entry);
        const auto alignment = model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, expected[column].horizontal);
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString().toStdString(),
                  registry->GetTagTitle(Key(expected[column].path)));
    }
    // StoredWidth takes a view column, so column 1 reads the -1 of entry 2.
    EXPECT_EQ(model.StoredWidth(0), 80);
    EXPECT_EQ(model.StoredWidth(1), -1);
    EXPECT_EQ(model.StoredWidth(2), 120);
}

TEST_F(FileListTest, SortOrdersByValueWithMissingValuesFirstThenLast)
{
    columns = {{Key("/Exif/Image/Make"), 100}, {Key("/Exif/Image/ImageWidth"), 100}};
    CFileListModel model(*registry, columns);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.RebuildColumns();
    auto text = [](const char* t) { return CImiVarPtr(new CImiVarAscii(t, 0)); };
    auto number = [](std::uint32_t n) {
        auto* value = new CImiVarLong;
        value->SetItems({n});
        return CImiVarPtr(value);
    };
    // Rows named by their place before the sort; values of both columns.
    auto fill = [&] {
        model.DeleteAllRows();
        // Rows come in pairs with equal values (r1 and r4 both miss Make and both hold 10), so
        // stability shows in the order of each pair.
        model.AddRow(Row("r0", {text("Nikon"), number(30)}));
        model.AddRow(Row("r1", {nullptr, number(10)}));
        model.AddRow(Row("r2", {text("Canon"), nullptr}));
        model.AddRow(Row("r3", {text("Nikon"), number(20)}));
        model.AddRow(Row("r4", {nullptr, number(10)}));
        model.AddRow(Row("r5", {text("Canon"), nullptr}));
    };
    fill();

    auto names = [&] {
        std::string out;
        for (int row = 0; row < model.rowCount(); ++row) {
            out += model.GetRow(row)->path.substr(5) + " ";
        }
        return out;
    };
    const struct {
        int column;
        Qt::SortOrder order;
        const char* rows;
    } cases[] = {
        // Equal values keep their order (stable); missing values first, then last.
        {0, Qt::AscendingOrder, "r1 r4 r2 r5 r0 r3 "},
        {0, Qt::DescendingOrder, "r0 r3 r2 r5 r1 r4 "},
        {1, Qt::AscendingOrder, "r2 r5 r1 r4 r3 r0 "},
        {1, Qt::DescendingOrder, "r0 r3 r1 r4 r2 r5 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // Each case starts from the order of insertion, not from the previous sort, so stability
        // is measured against r0..r5.
        fill();
        // For column 1 descending: 30 (r0), 20 (r3), 10 (r1 r4), then the missing r2 r5; the pair
        // r1 r4 keeps its order, so this is no reversed ascending sort.
        model.sort(c.column, c.order);
        EXPECT_EQ(names(), c.rows);
    }
    // While a command run addresses rows by index, nothing moves.
    model.SetSortLocked(true);
    const std::string before = names();
    // With the lock on, sort changes no row.
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(names(), before);
}

TEST_F(FileListTest, ThousandRowsWithoutValueSortAsAnOrder)
{
    columns = {{Key("/Exif/Image/Make"), 100}};
    CFileListModel model(*registry, columns);
    model.RebuildColumns();
    for (int i = 0; i < 1000; ++i) {
        // Only every hundredth row (0, 100, ..., 900) has a value: 10 of 1000.
        model.AddRow(Row(std::to_string(i), {i % 100 == 0 ? CImiVarPtr(new CImiVarAscii("Canon", 0)) : nullptr}));
    }
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        model.sort(0, order);
        // Empties first ascending, last descending, each group in its old order.
        std::vector<int> empties;
        std::vector<int> values;
        for (int row = 0; row < 1000; ++row) {
            const int name = std::stoi(model.GetRow(row)->path.substr(5));
            const bool empty = model.GetRow(row)->values[0] == nullptr;
            // Ascending, the 990 empty rows fill rows 0 to 989; descending, the 10 values take
            // rows 0 to 9.
            const bool emptyPlace = order == Qt::AscendingOrder ? row < 990 : row >= 10;
            ASSERT_EQ(empty, emptyPlace) << "row " << row;
            (empty ? empties : values).push_back(name);
        }
        // Names were added in rising order, so each group sorted by name shows that the sort kept
        // the old order.
        EXPECT_TRUE(std::is_sorted(empties.begin(), empties.end()));
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
    // Two missing values compare equal, which lets the stable sort leave empty rows in place.
    EXPECT_EQ(CFileListModel::CompareValues(nullptr, nullptr), 0);
}

TEST_F(FileListTest, ViewFirstRowCurrentResizeStoresItsOwnEntry)
{
    // The unknown entry gets no column, so view column 0 is Make (width 110) and column 1 is Model
    // (width 70).
    columns = {{kUnknownKey, 50}, {Key("/Exif/Image/Make"), 110}, {Key("/Exif/Image/Model"), 70}};
    CFileListView view(*registry, columns);
    QAbstractItemModelTester tester(view.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The view is shown before RebuildColumns, so the stored widths are applied to a visible
    // header.
    view.resize(600, 300);
    view.show();
    view.RebuildColumns();
    EXPECT_EQ(view.columnWidth(0), 110);
    EXPECT_EQ(view.columnWidth(1), 70);

    // A resize of view column 1 (Model) goes to entry 2, not entry 1.
    view.horizontalHeader()->resizeSection(1, 140);
    // Entries 0 and 1 keep their widths; only the entry behind view column 1 changes.
    EXPECT_EQ(columns[0].width, 50);
    EXPECT_EQ(columns[1].width, 110);
    EXPECT_EQ(columns[2].width, 140);

    const std::string dir = guitest::ScratchDir("filelist-view");
    std::vector<std::string> seen;
    // Connected before any file is added, so the signal for the first row is caught.
    QObject::connect(&view, &CFileListView::focusedRowChanged, [&](const std::string& path) { seen.push_back(path); });
    CEflList cameras;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(guitest::MakeJpeg(path, 8, 8, {{"Exif.Image.Make", name[0] == 'a' ? "Canon" : "Nikon"}}));
        CItemIDList id;
        id.Attach(PidlFromName(name));
        ASSERT_TRUE(view.AddFile(dir, id, OpenFileMetadata(*registry, cameras, path)));
    }
    ASSERT_EQ(view.Model()->rowCount(), 2);
    // The first row added becomes current and selected, and the signal fires once, with a.jpg.
    EXPECT_EQ(view.currentIndex().row(), 0);
    EXPECT_EQ(view.SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(seen, std::vector<std::string>{dir + "/a.jpg"});
    EXPECT_EQ(view.Model()->index(0, 0).data().toString(), QStringLiteral("Canon"));
    EXPECT_EQ(view.Model()->index(1, 0).data().toString(), QStringLiteral("Nikon"));
    // No Model tag was written, so that cell is empty.
    EXPECT_EQ(view.Model()->index(1, 1).data().toString(), QString());
    EXPECT_FALSE(view.Model()->index(0, 0).data(Qt::DecorationRole).isNull());
    ASSERT_NE(view.GetFocusedRow(), nullptr);
    EXPECT_EQ(view.GetFocusedRow()->path, dir + "/a.jpg");

    // A header click sorts; a new row clears the sort mark.
    view.horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    // Setting the indicator sorts by Make descending, which puts Nikon first.
    EXPECT_EQ(view.Model()->index(0, 0).data().toString(), QStringLiteral("Nikon"));
    CItemIDList id;
    const std::string third = dir + "/c.jpg";
    ASSERT_TRUE(guitest::MakeJpeg(third, 8, 8));
    id.Attach(PidlFromName("c.jpg"));
    ASSERT_TRUE(view.AddFile(dir, id, OpenFileMetadata(*registry, cameras, third)));
    // Adding a row clears the indicator and appends the row at the end, index 2, without a sort.
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), -1);
    EXPECT_EQ(view.Model()->GetRow(2)->path, third);
    // A file that did not open gets no row.
    EXPECT_FALSE(view.AddFile(dir, id, CImiPtr<CImiImage>()));
    EXPECT_EQ(view.Model()->rowCount(), 3);
}

} // namespace

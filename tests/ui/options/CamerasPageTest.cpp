// The camera page: the copy it works on, the factor dialog, and the camera
// list files it exports and imports.
#include "OptionsTestSupport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include "metadata/ImiResults.h"
#include "ui/options/Customize35mmEquivDlg.h"
#include "ui/options/Customize35mmEquivDlgPage.h"

using namespace optionstest;
using Page = CCustomize35mmEquivDlgPage;
using Editor = CCustomize35mmEquivDlg;

namespace {

// Fixture for the cameras page; the tests fill `cameras` before opening the page, and check the
// page's table and its copy against that list before and after the dialog's buttons.
class CamerasPage : public OptionsTest {
public:
    // Opens the options dialog through the fixture's Open with index 1 and returns its cameras
    // page; call it only after `cameras` holds what the case needs, since the rows are checked
    // right after opening.
    Page& OpenPage() { return *Open(1).CamerasPage(); }

    // Reads one row as the table's model displays it, column by column, so a row compares as plain
    // text such as {"M", "X", "1.0000"}: maker, model, then the factor with four decimals.
    static std::vector<std::string> Row(Page& page, int row)
    {
        const QAbstractItemModel* model = page.Table()->model();
        std::vector<std::string> texts;
        for (int column = 0; column < model->columnCount(); ++column) {
            texts.push_back(model->index(row, column).data().toString().toStdString());
        }
        return texts;
    }
    static int Rows(Page& page) { return page.Table()->model()->rowCount(); }
};

// A last camera that the list does not hold is added to the page's copy as a row with factor
// 1.0000 and selected; `cameras.items` stays empty until button 1, the dialog's OK, copies the
// page back.
TEST_F(CamerasPage, LastCameraIsAddedSelectedAndKeptByOk)
{
    cameras.lastMaker = "M";
    cameras.lastModel = "X";
    Page& page = OpenPage();
    ASSERT_EQ(Rows(page), 1);
    EXPECT_EQ(Row(page, 0), (std::vector<std::string>{"M", "X", "1.0000"}));
    EXPECT_EQ(page.SelectedRow(), 0);
    EXPECT_TRUE(cameras.items.empty()); // the frame's list only on OK
    Click(dialog.get(), 1);
    ASSERT_EQ(cameras.items.size(), 1u);
    EXPECT_EQ(cameras.items[0].maker, "M");
    EXPECT_EQ(cameras.items[0].model, "X");
    // The factor shown as "1.0000" is stored as exactly 1.0, so the comparison can be exact.
    EXPECT_EQ(cameras.items[0].factor, 1.0);
    EXPECT_EQ(cameras.lastMaker, "M");
}

// Sixty rows make the table scroll, so selecting the last camera at row 50 must also bring that
// row into view.
TEST_F(CamerasPage, KnownLastCameraIsSelectedAndInView)
{
    for (int i = 0; i < 60; ++i) {
        // Factor 0.0 is shown as "Not Defined", as row 0 checks below; only row 50 gets a real
        // factor.
        cameras.Add("Maker", "Model " + std::to_string(i), 0.0);
    }
    cameras.items[50].factor = 1.6;
    cameras.lastMaker = "Maker";
    cameras.lastModel = "Model 50";
    Page& page = OpenPage();
    EXPECT_EQ(Rows(page), 60);
    EXPECT_EQ(page.SelectedRow(), 50);
    EXPECT_EQ(Row(page, 50), (std::vector<std::string>{"Maker", "Model 50", "1.6000"}));
    EXPECT_EQ(Row(page, 0)[2], "Not Defined");
    QTableView* table = page.Table();
    // Row 50's cell rectangle meeting the viewport shows that the page scrolled to the selected
    // row, not just selected it.
    EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(table->model()->index(50, 0))));
    // No sorting, no editing; only whole rows, one at a time.
    EXPECT_FALSE(table->isSortingEnabled());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
    // The first two widths are fixed. The third only has to be at least 110 and no narrower than
    // its header text needs.
    EXPECT_EQ(table->columnWidth(0), 165);
    EXPECT_EQ(table->columnWidth(1), 175);
    EXPECT_GE(table->columnWidth(2), 110);
    EXPECT_GE(table->columnWidth(2), table->horizontalHeader()->sectionSizeHint(2));
    // A double-click changes nothing and opens nothing.
    const QRect cell = table->visualRect(table->model()->index(50, 2));
    // A double-click on the factor cell must neither create an editor child nor change the shown
    // value.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(page.findChild<Editor*>(), nullptr);
    EXPECT_EQ(Row(page, 50)[2], "1.6000");
}

// Each text is typed into the factor field and sent with the editor's button 1. Blanks and a tab
// are trimmed, a comma counts as the decimal point ("1,5" gives 1.5), and "0" and "-1.5" pass.
// "-0", "nan", "1,5,0" and the empty text are each refused with one warning.
TEST_F(CamerasPage, FactorTexts)
{
    const struct {
        const char* text;
        bool accepted;
        double factor;
    } cases[] = {
        {" 1.5 ", true, 1.5}, {"2", true, 2.0},   {"0", true, 0.0},    {"0.0", true, 0.0}, {"\t1.25", true, 1.25},
        {"-1.5", true, -1.5}, {"abc", false, 0},  {"1.5x", false, 0},  {"", false, 0},     {"nan", false, 0},
        {"-0", false, 0},     {"1,5", true, 1.5}, {"1,5,0", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // The list and the warnings are reset for each case, so one case's edit or warning cannot
        // show up in the next.
        cameras = {};
        cameras.Add("Canon", "EOS 20D", 1.6);
        prompts.warnings.clear();
        Page& page = OpenPage();
        // Edit opens the editor only for a selected row; without one nothing opens, as the next
        // test shows.
        page.Table()->selectRow(0);
        Click(&page, Page::IDC_EDIT);
        Editor* editor = page.findChild<Editor*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Настройка 35-мм эквивалента"));
        auto* maker = Control<QLineEdit>(editor, Editor::IDC_MAKER);
        auto* field = Control<QLineEdit>(editor, Editor::IDC_FACTOR);
        EXPECT_EQ(maker->text(), "Canon");
        EXPECT_TRUE(maker->isReadOnly());
        EXPECT_EQ(Control<QLineEdit>(editor, Editor::IDC_MODEL)->text(), "EOS 20D");
        EXPECT_TRUE(Control<QLineEdit>(editor, Editor::IDC_MODEL)->isReadOnly());
        // The field starts with the stored factor written as "1.6", not in the table's
        // four-decimal form.
        EXPECT_EQ(field->text(), "1.6");
        field->setText(QString::fromUtf8(c.text));
        Click(editor, 1);
        if (c.accepted) {
            EXPECT_TRUE(prompts.warnings.empty());
            EXPECT_FALSE(editor->isVisible());
            // An accepted factor reaches only the page's copy while the editor hides; `cameras`
            // changes only when the dialog's OK follows.
            EXPECT_EQ(page.Copy().items[0].factor, c.factor);
            Click(dialog.get(), 1);
            EXPECT_EQ(cameras.items[0].factor, c.factor);
        } else {
            ASSERT_EQ(prompts.warnings.size(), 1u);
            EXPECT_EQ(prompts.warnings[0], QStringLiteral("Ошибка вещественного типа "));
            EXPECT_TRUE(editor->isVisible());
            // A refused text leaves the editor open with focus back on the factor field, and the
            // copy keeps 1.6 both then and after the editor's button 2.
            EXPECT_EQ(editor->focusWidget(), field);
            EXPECT_EQ(page.Copy().items[0].factor, 1.6);
            Click(editor, 2);
            EXPECT_EQ(page.Copy().items[0].factor, 1.6);
        }
    }
}

// With no row selected, Edit opens nothing and Delete removes nothing. Once row 0 is selected,
// Delete empties the page's copy while `cameras` keeps its camera until OK.
TEST_F(CamerasPage, EditAndDeleteWithoutSelection)
{
    cameras.Add("Canon", "EOS 20D", 1.6);
    Page& page = OpenPage();
    ASSERT_EQ(page.SelectedRow(), -1);
    Click(&page, Page::IDC_EDIT);
    EXPECT_EQ(page.findChild<Editor*>(), nullptr);
    Click(&page, Page::IDC_DELETE);
    EXPECT_EQ(Rows(page), 1);

    page.Table()->selectRow(0);
    Click(&page, Page::IDC_DELETE);
    EXPECT_EQ(Rows(page), 0);
    EXPECT_EQ(cameras.items.size(), 1u);
    Click(dialog.get(), 1);
    EXPECT_TRUE(cameras.items.empty());
}

// The export holds the page's copy, not `cameras`: three entries, because opening the page added
// the last camera Pentax K10D. The program's own reader then loads the file back.
TEST_F(CamerasPage, ExportWritesTheCopyAndImportReadsIt)
{
    const std::string folder = guitest::ScratchDir("cameras");
    cameras.Add("Canon", "EOS 20D", 1.6);
    cameras.Add("NIKON", "D70", 0.0);
    cameras.lastMaker = "Pentax";
    cameras.lastModel = "K10D";
    Page& page = OpenPage();
    // Setting `savePath` answers the fake save dialog with this path; an empty path stands for a
    // cancelled dialog.
    dialogs.savePath = folder + "/Export_Customize.xml";
    Click(&page, Page::IDC_EXPORT);
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    const FileDialogRequest& request = dialogs.saveRequests[0];
    EXPECT_EQ(request.defaultSuffix, "xml");
    EXPECT_EQ(request.defaultName, "Export_Customize");
    EXPECT_TRUE(request.askBeforeOverwrite);
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0], (std::pair<QString, QString>{"XML Files (*.xml)", "*.xml"}));
    EXPECT_EQ(request.filters[1], (std::pair<QString, QString>{"All Files (*.*)", "*.*"}));
    EXPECT_TRUE(prompts.messages.empty());

    // The program's own reader finds the page's copy, the added camera included.
    CEflList read;
    ASSERT_EQ(read.LoadCameraFactors(dialogs.savePath), S_OK);
    ASSERT_EQ(read.items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.items[i].maker, page.Copy().items[i].maker);
        EXPECT_EQ(read.items[i].model, page.Copy().items[i].model);
        EXPECT_EQ(read.items[i].factor, page.Copy().items[i].factor);
    }

    // Delete one, then import the export: the three are back.
    page.Table()->selectRow(0);
    // With row 0 deleted, two rows remain. Three rows after the import, with Pentax in row 2 as
    // the file's last entry, show that the import replaced the copy in file order instead of
    // adding to it.
    Click(&page, Page::IDC_DELETE);
    dialogs.openPath = dialogs.savePath;
    Click(&page, Page::IDC_IMPORT);
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].defaultSuffix, "xml");
    // The open dialog suggests no file name, unlike the export's "Export_Customize".
    EXPECT_TRUE(dialogs.openRequests[0].defaultName.isEmpty());
    EXPECT_EQ(Rows(page), 3);
    EXPECT_EQ(Row(page, 2), (std::vector<std::string>{"Pentax", "K10D", "1.0000"}));
    EXPECT_EQ(page.Copy().lastMaker, "Pentax");
}

// A file saved from an empty list is a valid file with no cameras. Importing it empties the table
// without any message, and OK then empties `cameras` too.
TEST_F(CamerasPage, ImportOfAFileWithoutCamerasEmptiesTheList)
{
    const std::string path = guitest::ScratchDir("cameras") + "/none.xml";
    ASSERT_EQ(CEflList{}.SaveCameraFactors(path), S_OK);
    cameras.Add("Canon", "EOS 20D", 1.6);
    Page& page = OpenPage();
    dialogs.openPath = path;
    Click(&page, Page::IDC_IMPORT);
    EXPECT_EQ(Rows(page), 0);
    EXPECT_TRUE(prompts.messages.empty());
    Click(dialog.get(), 1);
    EXPECT_TRUE(cameras.items.empty());
}

// Plain text, cut-off XML, a missing path and a folder each give one titled "wrong file format"
// message ending in the path, and the single row stays. Even the missing file and the folder get
// this message, not the open failure that export reports.
TEST_F(CamerasPage, ImportOfABadFileKeepsTheListAndSaysSo)
{
    const std::string folder = guitest::ScratchDir("cameras");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a text file", folder + "/notes.txt"},
        {"a broken document", folder + "/broken.xml"},
        {"a missing file", folder + "/missing.xml"},
        {"a folder", folder},
    };
    ASSERT_TRUE(testsupport::WriteFile(folder + "/notes.txt", "Canon EOS 20D 1.6\r\n"));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/broken.xml", "<efls><eflitem><maker>A</maker>"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cameras = {};
        cameras.Add("Canon", "EOS 20D", 1.6);
        prompts.messages.clear();
        Page& page = OpenPage();
        dialogs.openPath = c.path;
        Click(&page, Page::IDC_IMPORT);
        EXPECT_EQ(Rows(page), 1);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text,
                  QStringLiteral("Неправильный формат файла ") + QString::fromStdString(c.path));
        EXPECT_TRUE(prompts.messages[0].titled);
        Click(dialog.get(), 1);
        ASSERT_EQ(cameras.items.size(), 1u);
        EXPECT_EQ(cameras.items[0].factor, 1.6);
    }
}

// With `savePath` and `openPath` empty, both dialogs count as cancelled, so neither action shows a
// message or touches the one row.
TEST_F(CamerasPage, ExportThatFailsSaysSoAndCancelledDialogsDoNothing)
{
    cameras.Add("Canon", "EOS 20D", 1.6);
    Page& page = OpenPage();
    // Cancelled: nothing happens.
    Click(&page, Page::IDC_EXPORT);
    Click(&page, Page::IDC_IMPORT);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Rows(page), 1);

    // A path under folders that do not exist cannot be opened for writing. The export reports it
    // with the titled "cannot open file" message and the path, and the table is left as it was.
    const std::string path = guitest::ScratchDir("cameras") + "/no/such/folder/list.xml";
    dialogs.savePath = path;
    Click(&page, Page::IDC_EXPORT);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Не удается открыть файл ") + QString::fromStdString(path));
    EXPECT_TRUE(prompts.messages[0].titled);
    EXPECT_EQ(Rows(page), 1);
}

} // namespace

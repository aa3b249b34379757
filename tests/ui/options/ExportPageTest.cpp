// The export template page: the file path rule, the template file it saves
// and loads through the real file, and what reaches the record when.
#include "OptionsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ui/model/TagGroups.h"
#include "ui/options/CustomizeExportDlgPage.h"

using namespace optionstest;
using namespace ZEVUza;
using Page = CCustomizeExportDlgPage;

namespace {

// Fixture for the export template page (page 3). Bytes reads a saved file whole, so line endings
// are compared exactly, and `folder` is a scratch folder for template files.
class ExportPage : public OptionsTest {
public:
    Page& OpenPage() { return *Open(3).ExportPage(); }
    QComboBox* Groups(Page& page) const { return Control<QComboBox>(&page, Page::IDC_GROUP); }
    QLineEdit* Comment(Page& page) const { return Control<QLineEdit>(&page, Page::IDC_COMMENT); }
    std::string Bytes(const std::string& path) const
    {
        const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    std::string folder = guitest::ScratchDir("templates");
};

// An empty record still shows FilePath, listed under its short name "FilePath", and OK stores it
// with the template switched off.
TEST_F(ExportPage, EmptyRecordShowsFilePathAloneAndOkStoresIt)
{
    Page& page = OpenPage();
    EXPECT_EQ(Paths(page.ExportedList()), (std::vector<std::string>{"/File/Main/FilePath"}));
    EXPECT_EQ(page.ExportedList()->item(0)->text(), "FilePath");
    EXPECT_FALSE(Control<QCheckBox>(&page, Page::IDC_USE_TEMPLATE)->isChecked());
    EXPECT_EQ(Groups(page)->currentText(), "All");
    EXPECT_TRUE(SelectionMismatch(page.TagList(), page.ExportedList()).empty());
    Click(dialog.get(), 1);
    EXPECT_EQ(Paths(exportTemplate.keys), (std::vector<std::string>{"/File/Main/FilePath"}));
    EXPECT_EQ(exportTemplate.useTemplate, 0);
}

// A record with FilePath second and Make twice is shown with FilePath first and each tag once.
// That order reaches the record on OK, along with the comment and the box unticked by the click.
TEST_F(ExportPage, RecordIsShownWithFilePathFirstAndEachTagOnce)
{
    exportTemplate = {Keys({"/Exif/Image/Make", "/File/Main/FilePath", "/Exif/Image/Make", "/Exif/Image/Model"}),
                      "Отпуск", 1};
    Page& page = OpenPage();
    EXPECT_EQ(Paths(page.ExportedList()),
              (std::vector<std::string>{"/File/Main/FilePath", "/Exif/Image/Make", "/Exif/Image/Model"}));
    EXPECT_EQ(Comment(page)->text(), QStringLiteral("Отпуск"));
    EXPECT_TRUE(Control<QCheckBox>(&page, Page::IDC_USE_TEMPLATE)->isChecked());
    Control<QCheckBox>(&page, Page::IDC_USE_TEMPLATE)->click();
    Click(dialog.get(), 1);
    EXPECT_EQ(Paths(exportTemplate.keys),
              (std::vector<std::string>{"/File/Main/FilePath", "/Exif/Image/Make", "/Exif/Image/Model"}));
    EXPECT_EQ(exportTemplate.comment, "Отпуск");
    EXPECT_EQ(exportTemplate.useTemplate, 0);
}

// Clicking FilePath in the tag list does not remove it, and it stays selected. Remove All in
// /File/Main drops FileName but keeps FilePath and also Make, which belongs to another group.
TEST_F(ExportPage, FilePathStaysWhateverIsDeselected)
{
    exportTemplate.keys = Keys({"/File/Main/FilePath", "/File/Main/FileName", "/Exif/Image/Make"});
    Page& page = OpenPage();
    ChooseGroup(Groups(page), "/File/Main");
    ClickItem(page.TagList(), Key("/File/Main/FilePath"));
    EXPECT_EQ(Paths(page.ExportedList()),
              (std::vector<std::string>{"/File/Main/FilePath", "/File/Main/FileName", "/Exif/Image/Make"}));
    EXPECT_TRUE(SelectionMismatch(page.TagList(), page.ExportedList()).empty());
    Click(&page, Page::IDC_REMOVE_ALL);
    EXPECT_EQ(Paths(page.ExportedList()), (std::vector<std::string>{"/File/Main/FilePath", "/Exif/Image/Make"}));
    EXPECT_TRUE(SelectionMismatch(page.TagList(), page.ExportedList()).empty());
    // Other tags come and go as on the columns page.
    ChooseGroup(Groups(page), "/Exif/Image");
    ClickItem(page.TagList(), Key("/Exif/Image/Model"));
    ClickItem(page.TagList(), Key("/Exif/Image/Make"));
    EXPECT_EQ(Paths(page.ExportedList()), (std::vector<std::string>{"/File/Main/FilePath", "/Exif/Image/Model"}));
    Click(&page, Page::IDC_SELECT_ALL);
    // The list held FilePath and Model, so Select All adds the missing /Exif/Image tags, giving
    // exactly one more than that group's size.
    EXPECT_EQ(static_cast<std::size_t>(page.ExportedList()->count()),
              1 + TagsOfGroup(*registry, Key("/Exif/Image")).size());
    EXPECT_TRUE(SelectionMismatch(page.TagList(), page.ExportedList()).empty());
}

// Save writes the file and the record at the same moment, so the Cancel that follows cannot undo
// either.
TEST_F(ExportPage, SaveWritesTheFileAndTheRecordAtOnce)
{
    Page& page = OpenPage();
    ChooseGroup(Groups(page), "/Exif/Image");
    ClickItem(page.TagList(), Key("/Exif/Image/Make"));
    Comment(page)->setText("word");
    Control<QCheckBox>(&page, Page::IDC_USE_TEMPLATE)->click();
    dialogs.savePath = folder + "/template.txt";
    Click(&page, Page::IDC_SAVE);

    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    const FileDialogRequest& request = dialogs.saveRequests[0];
    EXPECT_EQ(request.defaultSuffix, "txt");
    EXPECT_EQ(request.defaultName, "template");
    EXPECT_TRUE(request.askBeforeOverwrite);
    EXPECT_EQ(request.filters, (std::vector<std::pair<QString, QString>>{{"Text Files (*.txt)", "*.txt"}}));
    EXPECT_TRUE(prompts.messages.empty());
    // The file is "//" plus the comment, then one tag path per line with CRLF endings, FilePath
    // first.
    EXPECT_EQ(Bytes(dialogs.savePath), "//word\r\n/File/Main/FilePath\r\n/Exif/Image/Make\r\n");
    const CExportTemplate saved{Keys({"/File/Main/FilePath", "/Exif/Image/Make"}), "word", 1};
    EXPECT_EQ(exportTemplate, saved);
    // Cancel keeps what the save applied.
    Click(dialog.get(), 2);
    EXPECT_EQ(exportTemplate, saved);
}

// A save under a missing folder shows the titled "cannot open file" message with the path. The
// record keeps "old" and the field keeps the typed "new"; a cancelled save then adds no message
// and leaves the existing file's bytes as they were.
TEST_F(ExportPage, SaveThatFailsSaysSoAndChangesNothing)
{
    exportTemplate = {Keys({"/File/Main/FilePath"}), "old", 0};
    const std::string existing = folder + "/existing.txt";
    ASSERT_TRUE(testsupport::WriteFile(existing, "//kept\r\n"));
    Page& page = OpenPage();
    Comment(page)->setText("new");
    const std::string path = folder + "/no/such/folder/template.txt";
    dialogs.savePath = path;
    Click(&page, Page::IDC_SAVE);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Не удается открыть файл ") + QString::fromStdString(path));
    EXPECT_TRUE(prompts.messages[0].titled);
    EXPECT_EQ(exportTemplate, (CExportTemplate{Keys({"/File/Main/FilePath"}), "old", 0}));
    EXPECT_EQ(Comment(page)->text(), "new");
    // A cancelled save dialog writes nothing.
    dialogs.savePath.clear();
    Click(&page, Page::IDC_SAVE);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(Bytes(existing), "//kept\r\n");
}

// A load replaces the page's list and comment, sets the combo back to "All", and keeps the two
// lists in line, but the record changes only on OK. The comment is the text after "//" with its
// blank kept. FilePath always comes first, unknown, over-long and repeated lines are skipped,
// LF-only lines are read, and "_Exif_Image_Make" is read as /Exif/Image/Make.
TEST_F(ExportPage, LoadTable)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string comment;
        std::vector<std::string> exported;
    } cases[] = {
        {"comment keeps its blank", "// word\r\n/File/Main/FilePath\r\n", " word", {"/File/Main/FilePath"}},
        {"Make then FilePath",
         "//w\r\n/Exif/Image/Make\r\n/File/Main/FilePath\r\n",
         "w",
         {"/File/Main/FilePath", "/Exif/Image/Make"}},
        {"an unknown line",
         "//w\r\n/Exif/Image/NoSuchTag\r\n/Exif/Image/Model\r\n",
         "w",
         {"/File/Main/FilePath", "/Exif/Image/Model"}},
        {"a duplicate",
         "//w\r\n/Exif/Image/Make\r\n/Exif/Image/Make\r\n",
         "w",
         {"/File/Main/FilePath", "/Exif/Image/Make"}},
        {"LF-only lines",
         "//w\n/Exif/Image/Make\n/Exif/Image/Model\n",
         "w",
         {"/File/Main/FilePath", "/Exif/Image/Make", "/Exif/Image/Model"}},
        {"a 5 KB file",
         "//w\r\n" + std::string(5000, '#') + "\r\n/Exif/Image/Model\r\n",
         "w",
         {"/File/Main/FilePath", "/Exif/Image/Model"}},
        {"a column name", "//w\r\n_Exif_Image_Make\r\n", "w", {"/File/Main/FilePath", "/Exif/Image/Make"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The seeded City and "record" differ from every case's result, so a load that merged
        // instead of replacing, or wrote the record early, would show.
        exportTemplate = {Keys({"/File/Main/FilePath", "/Iptc/Application/City"}), "record", 1};
        Page& page = OpenPage();
        ChooseGroup(Groups(page), "/Exif/Image");
        dialogs.openPath = folder + "/load.txt";
        ASSERT_TRUE(testsupport::WriteFile(dialogs.openPath, c.bytes));
        Click(&page, Page::IDC_LOAD);
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(Comment(page)->text().toStdString(), c.comment);
        EXPECT_EQ(Paths(page.ExportedList()), c.exported);
        EXPECT_EQ(Groups(page)->currentText(), "All");
        EXPECT_TRUE(SelectionMismatch(page.TagList(), page.ExportedList()).empty());
        // The record waits for OK.
        EXPECT_EQ(exportTemplate.comment, "record");
        Click(dialog.get(), 1);
        EXPECT_EQ(Paths(exportTemplate.keys), c.exported);
        EXPECT_EQ(exportTemplate.comment, c.comment);
    }
    // One open request per case, so a load asks for a file each time it is clicked.
    ASSERT_EQ(dialogs.openRequests.size(), std::size(cases));
    EXPECT_EQ(dialogs.openRequests[0].defaultSuffix, "txt");
    EXPECT_TRUE(dialogs.openRequests[0].defaultName.isEmpty());
}

// Whether the load is cancelled or fails, the page keeps its list and the typed comment. A missing
// file and a folder give "cannot open file", a non-text file gives "wrong file format", and a
// cancel gives no message.
TEST_F(ExportPage, LoadThatFailsOrIsCancelledLeavesThePage)
{
    const std::string binary = folder + "/picture.txt";
    // Bytes that are not text, so the load is refused for its format rather than failing to open.
    ASSERT_TRUE(testsupport::WriteFile(binary, std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)));
    const struct {
        const char* name;
        std::string path;
        const char* text; // empty: no message
    } cases[] = {
        {"cancelled", "", ""},
        {"missing", folder + "/missing.txt", "Не удается открыть файл "},
        {"a folder", folder, "Не удается открыть файл "},
        {"not text", binary, "Неправильный формат файла "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exportTemplate = {Keys({"/File/Main/FilePath", "/Exif/Image/Make"}), "record", 1};
        prompts.messages.clear();
        Page& page = OpenPage();
        Comment(page)->setText("typed");
        dialogs.openPath = c.path;
        Click(&page, Page::IDC_LOAD);
        // An empty message text means the case expects no message at all.
        if (*c.text == '\0') {
            EXPECT_TRUE(prompts.messages.empty());
        } else {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text, QString::fromUtf8(c.text) + QString::fromStdString(c.path));
        }
        EXPECT_EQ(Paths(page.ExportedList()), (std::vector<std::string>{"/File/Main/FilePath", "/Exif/Image/Make"}));
        EXPECT_EQ(Comment(page)->text(), "typed");
    }
}

// The first opening saves and is then cancelled, and the file still stays because saving wrote it
// at once. The record is then cleared, and a second opening loads that file, so OK must bring back
// all three keys and the Cyrillic comment with its blank.
TEST_F(ExportPage, SavedTemplateLoadsBackInAnotherRun)
{
    exportTemplate = {Keys({"/File/Main/FilePath", "/Exif/Photo/FocalLength", "/Iptc/Application/Keywords"}),
                      "Отпуск 2024", 1};
    Page& first = OpenPage();
    dialogs.savePath = folder + "/round.txt";
    Click(&first, Page::IDC_SAVE);
    Click(dialog.get(), 2);

    exportTemplate = {};
    Page& second = OpenPage();
    dialogs.openPath = dialogs.savePath;
    Click(&second, Page::IDC_LOAD);
    Click(dialog.get(), 1);
    EXPECT_EQ(Paths(exportTemplate.keys), (std::vector<std::string>{"/File/Main/FilePath", "/Exif/Photo/FocalLength",
                                                                    "/Iptc/Application/Keywords"}));
    EXPECT_EQ(exportTemplate.comment, "Отпуск 2024");
}

} // namespace

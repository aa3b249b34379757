// What the window's work says and does, judged by the files afterwards
// (their bytes, ExifTool) through the real frame: a copy into an Iptc block
// whose old Latin-1 texts would read otherwise is refused with the batch's
// reason and leaves the file byte for byte; dates copied into the Exif
// carry their own fraction and no other; dates copied into the XMP keep the
// zone the Exif lacks; the pane's tab of the column tags has its title; and
// runs that change nothing say so, line by line and at their end.
#include <filesystem>

#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

#include "WorkTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Oracles.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"
#include "ui/panes/PropertyListDialog.h"
#include "ui/widgets/PropertyListCtrl.h"

using guitest::Contains;
using namespace worktest;
using testsupport::FixturePath;
using testsupport::ReadFile;
namespace fs = std::filesystem;

namespace {

// ExifTool's change of `path` with `arguments` (each quoted for the shell).
void SetWithExifTool(const std::string& path, const std::vector<std::string>& arguments)
{
    std::string command = "exiftool -q -overwrite_original";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    const testsupport::ShellResult result = testsupport::RunShell(command + " '" + path + "'");
    ASSERT_EQ(result.status, 0) << command;
}

} // namespace

class WindowTruth : public WorkTest {
protected:
    void SetUp() override
    {
        WorkTest::SetUp();
        EmptyTrash();
    }
    // The camera JPEG `name` of the test data copied into a new folder as a.jpg.
    std::string CameraPhoto(const std::string& folder, const std::string& name)
    {
        const std::string dir = guitest::ScratchDir(folder);
        const std::string path = dir + "/a.jpg";
        fs::copy_file(FixturePath("images/jpeg/" + name), path);
        return path;
    }
    // Opens the photo's folder and runs `command` over its one file.
    void RunOver(const std::string& photo, void (CMainFrame::*command)())
    {
        if (!frame) {
            Open(fs::path(photo).parent_path().string());
            frame->Settings().options.bRecycleOriginal = 0;
        }
        if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
            progress->close();
        }
        Select({0}, 0);
        ASSERT_TRUE(Run([&] { (frame.get()->*command)(); }));
    }
    void Screenshot(const char* name)
    {
        CProgressDialog* progress = frame->GetProgressDialog(false);
        ASSERT_NE(progress, nullptr);
        progress->resize(1100, 320);
        EXPECT_FALSE(guitest::SaveScreenshot(progress, name).empty());
    }
};

// A camera JPEG whose Iptc ExifTool wrote as Latin-1 without a character set
// and whose XMP holds a Cyrillic city: the copy of the XMP into the Iptc
// would have to mark the block UTF-8, and the old texts would then read as
// other letters. The copy is refused with the batch's reason, naming them;
// the file stays byte for byte, nothing goes to the Trash, and the log says
// no success anywhere.
TEST_F(WindowTruth, LatinIptcCopyIsRefusedByteIdentical)
{
    const std::string photo = CameraPhoto("truth-latin", "canon_powershot_a80.jpg");
    SetWithExifTool(photo, {"-charset", "iptc=Latin", "-IPTC:Keywords=caf\xC3\xA9",
                            "-IPTC:Caption-Abstract=Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                            "e",
                            "-XMP-photoshop:City=\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"});
    const std::string bytes = ReadFile(photo);
    ASSERT_TRUE(Contains(bytes, "caf\xE9"));
    const ToolTags before = ExifTool(photo);
    ASSERT_EQ(Tag(before, "IPTC:CodedCharacterSet"), "<missing>");

    RunOver(photo, &CMainFrame::OnCopyXmpToIptc);

    EXPECT_EQ(ReadFile(photo), bytes);
    const ToolTags after = ExifTool(photo);
    EXPECT_EQ(Tag(after, "IPTC:Keywords"), "[\"caf\xC3\xA9\"]");
    EXPECT_EQ(Tag(after, "IPTC:Caption-Abstract"), "[\"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                                   "e\"]");
    EXPECT_EQ(Tag(after, "IPTC:City"), "<missing>");
    const std::string reason =
        FormatResString(ResId::IDS_IPTC_CHARSET, {"Iptc.Application2.Keywords, Iptc.Application2.Caption"});
    EXPECT_EQ(Log(), photo + Text(ResId::IDS_LOG_FAILURE) + photo + ": " + reason + "\n\n"
                         + "0 из 1 файла записано, 1 не записано\n");
    EXPECT_FALSE(Contains(Log(), "Успех")) << Log();
    EXPECT_FALSE(Contains(Log(), "успешно")) << Log();
    EXPECT_TRUE(TrashEntries().empty());
    EXPECT_TRUE(ImiFiles(fs::path(photo).parent_path().string()).empty());
    Screenshot("window_truth_latin_iptc_refused");

    // An ASCII city goes in, and the block stays unmarked: the old texts
    // read as before.
    SetWithExifTool(photo, {"-XMP-photoshop:City=Minsk"});
    RunOver(photo, &CMainFrame::OnCopyXmpToIptc);
    EXPECT_EQ(Log(), photo + Text(ResId::IDS_LOG_SUCCESS) + "\n\n" + Text(ResId::IDS_COPY_XMP_TO_IPTC_DONE) + "\n");
    const ToolTags ascii = ExifTool(photo);
    EXPECT_EQ(Tag(ascii, "IPTC:City"), "[\"Minsk\"]");
    EXPECT_EQ(Tag(ascii, "IPTC:Keywords"), "[\"caf\xC3\xA9\"]");
    EXPECT_EQ(Tag(ascii, "IPTC:CodedCharacterSet"), "<missing>");
}

// Exif dates copied from the XMP carry the XMP date's own fraction; a date
// the XMP gives without one leaves no SubSecTime of the old time beside the
// new one; a date the XMP gives as the Exif's own second, without a
// fraction, keeps the Exif's (the XMP says less, not otherwise). Every other
// tag, the maker note's included, stays as it was.
TEST_F(WindowTruth, XmpToExifDatesCarryTheirOwnFractionOnly)
{
    const std::string photo = CameraPhoto("truth-subsec", "canon_eos_rebel_t4i.jpg");
    SetWithExifTool(photo,
                    {"-ExifIFD:SubSecTimeOriginal=52", "-ExifIFD:SubSecTime=77", "-ExifIFD:SubSecTimeDigitized=33",
                     "-XMP-photoshop:DateCreated=2021:06:15 12:34:56.25+03:00",
                     "-XMP-xmp:ModifyDate=2021:06:15 08:30:15", "-XMP-xmp:CreateDate=2012:12:21 11:15:19"});
    const ToolTags before = ExifTool(photo);
    ASSERT_EQ(Tag(before, "ExifIFD:SubSecTimeOriginal"), "[52]");
    ASSERT_EQ(Tag(before, "ExifIFD:CreateDate"), "[\"2012:12:21 11:15:19\"]");

    RunOver(photo, &CMainFrame::OnCopyXmpToExif);
    EXPECT_EQ(Log(), photo + Text(ResId::IDS_LOG_SUCCESS) + "\n\n" + Text(ResId::IDS_COPY_XMP_TO_EXIF_DONE) + "\n");
    const ToolTags after = ExifTool(photo);
    // With a fraction: the date and that fraction.
    EXPECT_EQ(Tag(after, "ExifIFD:DateTimeOriginal"), "[\"2021:06:15 12:34:56\"]");
    EXPECT_EQ(Tag(after, "ExifIFD:SubSecTimeOriginal"), "[25]");
    // Without one: the date alone, no ".77" of the old time.
    EXPECT_EQ(Tag(after, "IFD0:ModifyDate"), "[\"2021:06:15 08:30:15\"]");
    EXPECT_EQ(Tag(after, "ExifIFD:SubSecTime"), "<missing>");
    EXPECT_FALSE(Contains(Tag(after, "Composite:SubSecModifyDate"), ".77")) << Tag(after, "Composite:SubSecModifyDate");
    // The same second without a fraction: the Exif's fraction stays.
    EXPECT_EQ(Tag(after, "ExifIFD:CreateDate"), "[\"2012:12:21 11:15:19\"]");
    EXPECT_EQ(Tag(after, "ExifIFD:SubSecTimeDigitized"), "[33]");
    EXPECT_EQ(Differences(
                  before, after,
                  {"ExifIFD:DateTimeOriginal", "ExifIFD:SubSecTimeOriginal", "IFD0:ModifyDate", "ExifIFD:SubSecTime"}),
              std::vector<std::string>{});

    // Done again: nothing left to change, and the end says so.
    const std::string bytes = ReadFile(photo);
    RunOver(photo, &CMainFrame::OnCopyXmpToExif);
    EXPECT_EQ(Log(), photo + Text(ResId::IDS_LOG_UNCHANGED) + "\n\n" + Text(ResId::IDS_RUN_NOTHING_CHANGED) + "\n");
    EXPECT_EQ(ReadFile(photo), bytes);
    Screenshot("window_truth_copy_nothing_changed");
}

// XMP dates written with a zone (by an editor, or ExifTool) whose local time
// is the Exif's keep their zone when the Exif is copied into the XMP; a
// fraction the Exif gives joins the zone; a date at another time takes the
// Exif's.
TEST_F(WindowTruth, ExifToXmpKeepsAZone)
{
    const std::string photo = CameraPhoto("truth-zone", "canon_eos_rebel_t4i.jpg");
    SetWithExifTool(photo,
                    {"-ExifIFD:SubSecTimeOriginal=", "-ExifIFD:SubSecTime=", "-ExifIFD:SubSecTimeDigitized=25",
                     "-XMP-xmp:ModifyDate=2012:12:21 11:15:19-04:00", "-XMP-xmp:CreateDate=2012:12:21 11:15:19+05:00",
                     "-XMP-photoshop:DateCreated=2001:01:01 10:00:00+01:00"});
    const ToolTags before = ExifTool(photo);
    ASSERT_EQ(Tag(before, "XMP-xmp:CreateDate"), "[\"2012:12:21 11:15:19+05:00\"]");

    RunOver(photo, &CMainFrame::OnCopyExifToXmp);
    EXPECT_EQ(Log(), photo + Text(ResId::IDS_LOG_SUCCESS) + "\n\n" + Text(ResId::IDS_COPY_EXIF_TO_XMP_DONE) + "\n");
    const ToolTags after = ExifTool(photo);
    EXPECT_EQ(Tag(after, "XMP-xmp:ModifyDate"), "[\"2012:12:21 11:15:19-04:00\"]");
    EXPECT_EQ(Tag(after, "XMP-xmp:CreateDate"), "[\"2012:12:21 11:15:19.25+05:00\"]");
    EXPECT_EQ(Tag(after, "XMP-photoshop:DateCreated"), "[\"2012:12:21 11:15:19\"]");
    // The Exif as it was.
    for (const char* key : {"IFD0:ModifyDate", "ExifIFD:CreateDate", "ExifIFD:DateTimeOriginal",
                            "ExifIFD:SubSecTimeDigitized", "Canon:TimeZone"}) {
        EXPECT_EQ(Tag(after, key), Tag(before, key)) << key;
    }
}

// A file with an XMP property of a namespace the dictionary lacks (here
// Lightroom's) has entries of no family: their tab is the tab of the
// column tags, titled from the string table as when only the column tags
// are shown, and it lists the columns.
TEST_F(WindowTruth, TheColumnTagsTabHasItsTitle)
{
    const std::string photo = CameraPhoto("truth-tab", "canon_powershot_a80.jpg");
    SetWithExifTool(photo, {"-XMP-lr:HierarchicalSubject=Places|Minsk", "-XMP-dc:Creator=Ann"});
    Open(fs::path(photo).parent_path().string());
    frame->Settings().options.bShowSelectedTagsOnly = 0;
    ASSERT_TRUE(frame->ShowFileProperties(photo));
    CPropertyListDialog* pane = frame->PropertyPane();
    QTabBar* tabs = pane->TabBar();
    std::vector<std::string> titles;
    int columns = -1;
    for (int i = 0; i < tabs->count(); ++i) {
        titles.push_back(tabs->tabText(i).toStdString());
        if (pane->GetTabValue(i) == 0) {
            columns = i;
        }
    }
    for (const std::string& title : titles) {
        EXPECT_FALSE(Contains(title, "Unknown tag")) << title;
    }
    ASSERT_GE(columns, 0) << ::testing::PrintToString(titles);
    EXPECT_EQ(titles[static_cast<std::size_t>(columns)], Text(ResId::IDS_SELECTED_TAGS_TAB));
    tabs->setCurrentIndex(columns);
    CPropertyListCtrl* list = pane->List();
    bool make = false;
    for (int i = 0; i < list->GetCount(); ++i) {
        make = make || list->GetItemData(i) == Key("/Exif/Image/Make");
    }
    EXPECT_TRUE(make);
    EXPECT_FALSE(guitest::SaveScreenshot(pane, "window_truth_pane_tabs").empty());

    // Only the column tags: the one tab, its same title.
    frame->Settings().options.bShowSelectedTagsOnly = 1;
    ASSERT_TRUE(frame->ShowFileProperties(photo));
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0).toStdString(), Text(ResId::IDS_SELECTED_TAGS_TAB));
}

// The one-file import of the files' own export changes nothing: each file's
// line says " ... Без изменений ", the end says nothing changed, and the
// files keep their bytes, with nothing in the Trash.
TEST_F(WindowTruth, OneFileImportOfTheOwnExportChangesNothing)
{
    const std::string dir = guitest::ScratchDir("truth-import");
    const std::string a = dir + "/a.jpg";
    const std::string b = dir + "/b.jpg";
    fs::copy_file(FixturePath("images/jpeg/canon_powershot_a80.jpg"), a);
    fs::copy_file(FixturePath("images/jpeg/nikon_d70s_2099.jpg"), b);
    const std::string aBytes = ReadFile(a);
    const std::string bBytes = ReadFile(b);
    const std::string exchange = guitest::ScratchDir("truth-import-out");
    Open(dir);
    frame->Settings().options.bOneFileExchange = 1;
    frame->Settings().options.bRecycleOriginal = 1;
    const struct {
        const char* name;
        HRESULT (CMainFrame::*exportTo)();
        HRESULT (CMainFrame::*importFrom)();
    } cases[] = {
        {"all.xml", &CMainFrame::ExportXmlToOneFile, &CMainFrame::ImportXmlFromOneFile},
        {"all.txt", &CMainFrame::ExportCsvToOneFile, &CMainFrame::ImportCsvFromOneFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select({0, 1}, 0);
        frame->SetExportPath(exchange + "/" + c.name);
        ASSERT_EQ((frame.get()->*c.exportTo)(), S_OK) << Log();
        frame->GetProgressDialog(false)->Log()->clear();
        Select({0, 1}, 0);
        frame->SetImportPath(exchange + "/" + c.name);
        EXPECT_EQ((frame.get()->*c.importFrom)(), S_OK) << Log();
        // The maker-note tags no import edits repeat what the files hold:
        // no value is named as not set.
        EXPECT_EQ(Log(), a + Text(ResId::IDS_LOG_UNCHANGED) + "\n" + b + Text(ResId::IDS_LOG_UNCHANGED) + "\n\n"
                             + Text(ResId::IDS_RUN_NOTHING_CHANGED) + "\n");
        EXPECT_FALSE(Contains(Log(), "Успех")) << Log();
        EXPECT_EQ(ReadFile(a), aBytes);
        EXPECT_EQ(ReadFile(b), bBytes);
        EXPECT_TRUE(TrashEntries().empty());
        if (std::string(c.name) == "all.xml") {
            Screenshot("window_truth_import_nothing_changed");
        }
        frame->GetProgressDialog(false)->Log()->clear();
    }
}

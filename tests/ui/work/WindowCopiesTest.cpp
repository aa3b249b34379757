// The copies between the blocks and the clear of the XMP through the real
// frame, ExifTool reading the files: a copy adds and replaces but never
// removes what its source lacks, changes nothing when there is nothing to
// change, refuses camera raws as the clears do, takes XMP dates as written;
// a clear removes a packet exiv2 cannot parse; a run goes on past a file it
// cannot write and ends with the count; the edit sheet and the value editors
// open during a run.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <QPushButton>
#include <QTest>

#include "WorkTestSupport.h"
#include "metadata/ImiVarText.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Oracles.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"
#include "ui/model/ValueEditing.h"
#include "ui/panes/PropertyListDialog.h"
#include "ui/widgets/PropertyListCtrl.h"

using guitest::Contains;
using namespace worktest;
using testsupport::FixturePath;
using testsupport::ReadFile;
namespace fs = std::filesystem;

namespace {

// The tags of `before` that `after` lacks (ExifTool's own and the file
// system's aside).
std::vector<std::string> Lost(const ToolTags& before, const ToolTags& after)
{
    std::vector<std::string> lost;
    for (const auto& [key, value] : before) {
        const std::string group = key.substr(0, key.find(':'));
        if (group != "System" && group != "File" && group != "Composite" && group != "ExifTool"
            && after.count(key) == 0) {
            lost.push_back(key);
        }
    }
    return lost;
}

// An XMP packet exiv2 refuses ("Duplicate property or field node") that
// ExifTool reads, with a path of the author's home in it.
const char kDuplicateNodePacket[] = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                                    "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                                    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                                    " <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
                                    "  <xmp:Rating>1</xmp:Rating>\n"
                                    "  <xmp:Rating>2</xmp:Rating>\n"
                                    "  <xmp:CreatorTool>/home/author/private</xmp:CreatorTool>\n"
                                    " </rdf:Description>\n"
                                    "</rdf:RDF>\n"
                                    "</x:xmpmeta>\n"
                                    "<?xpacket end='w'?>\n";

// Sets TZ for its lifetime.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        m_old = old != nullptr ? old : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone()
    {
        if (m_had) {
            ::setenv("TZ", m_old.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

class WindowCopies : public WorkTest {
protected:
    void SetUp() override
    {
        WorkTest::SetUp();
        EmptyTrash();
    }
    // `name` of the test data copied into a new folder `dir` as `as`.
    std::string Copy(const std::string& dir, const std::string& name, const std::string& as)
    {
        const std::string path = dir + "/" + as;
        fs::copy_file(FixturePath(name), path);
        return path;
    }
    // Runs one command over every row of the open folder.
    void RunOverAll(void (CMainFrame::*command)(), int rows)
    {
        std::vector<int> all;
        for (int i = 0; i < rows; ++i) {
            all.push_back(i);
        }
        Select(all, 0);
        ASSERT_TRUE(Run([&] { (frame.get()->*command)(); }));
    }
};

// exiv2's converters erase a comment or array target before they look for
// its source: the copy keeps what the XMP does not give. Done again, the
// copy changes nothing and says so, line by line and at its end.
TEST_F(WindowCopies, XmpToExifKeepsTheValuesTheXmpLacks)
{
    const std::string dir = guitest::ScratchDir("copies-keep");
    const std::string nikon = Copy(dir, "images/jpeg/nikon_d2h_photoshop_gps_xmp.jpg", "a.jpg");
    const std::string panasonic = Copy(dir, "images/jpeg/panasonic_gf1_comment_rot90.jpg", "b.jpg");
    // A value the XMP gives that the Exif does not hold yet.
    for (const std::string& path : {nikon, panasonic}) {
        ASSERT_EQ(
            testsupport::RunShell("exiftool -q -overwrite_original '-XMP-dc:Creator=From XMP' '" + path + "'").status,
            0);
    }
    const ToolTags nikonBefore = ExifTool(nikon);
    const ToolTags panasonicBefore = ExifTool(panasonic);
    ASSERT_TRUE(Contains(Tag(nikonBefore, "ExifIFD:UserComment"), "basilica"))
        << Tag(nikonBefore, "ExifIFD:UserComment");
    ASSERT_NE(Tag(panasonicBefore, "ExifIFD:ComponentsConfiguration"), "<missing>");
    Open(dir);
    frame->Settings().options.bRecycleOriginal = 0;
    RunOverAll(&CMainFrame::OnCopyXmpToExif, 2);

    EXPECT_EQ(Log(), nikon + Text(ResId::IDS_LOG_SUCCESS) + "\n" + panasonic + Text(ResId::IDS_LOG_SUCCESS) + "\n\n"
                         + Text(ResId::IDS_COPY_XMP_TO_EXIF_DONE) + "\n");
    const ToolTags nikonAfter = ExifTool(nikon);
    const ToolTags panasonicAfter = ExifTool(panasonic);
    EXPECT_EQ(Tag(nikonAfter, "IFD0:Artist"), "[\"From XMP\"]");
    EXPECT_EQ(Tag(panasonicAfter, "IFD0:Artist"), "[\"From XMP\"]");
    EXPECT_EQ(Tag(nikonAfter, "ExifIFD:UserComment"), Tag(nikonBefore, "ExifIFD:UserComment"));
    EXPECT_EQ(Tag(panasonicAfter, "ExifIFD:ComponentsConfiguration"),
              Tag(panasonicBefore, "ExifIFD:ComponentsConfiguration"));
    EXPECT_EQ(Tag(panasonicAfter, "ExifIFD:UserComment"), Tag(panasonicBefore, "ExifIFD:UserComment"));
    EXPECT_TRUE(Lost(nikonBefore, nikonAfter).empty()) << ::testing::PrintToString(Lost(nikonBefore, nikonAfter));
    EXPECT_TRUE(Lost(panasonicBefore, panasonicAfter).empty())
        << ::testing::PrintToString(Lost(panasonicBefore, panasonicAfter));
    CProgressDialog* progress = frame->GetProgressDialog(false);
    ASSERT_NE(progress, nullptr);
    progress->resize(900, 300);
    EXPECT_FALSE(guitest::SaveScreenshot(progress, "window_copies_xmp_to_exif").empty());

    // Again: the Exif holds what the XMP gives already.
    const std::string nikonBytes = ReadFile(nikon);
    const std::string panasonicBytes = ReadFile(panasonic);
    progress->close();
    RunOverAll(&CMainFrame::OnCopyXmpToExif, 2);
    EXPECT_EQ(Log(), nikon + Text(ResId::IDS_LOG_UNCHANGED) + "\n" + panasonic + Text(ResId::IDS_LOG_UNCHANGED) + "\n\n"
                         + Text(ResId::IDS_RUN_NOTHING_CHANGED) + "\n");
    EXPECT_EQ(ReadFile(nikon), nikonBytes);
    EXPECT_EQ(ReadFile(panasonic), panasonicBytes);
}

// The other direction over the standard photo: the XMP gains the Exif's
// values and keeps its own; a second copy changes nothing.
TEST_F(WindowCopies, ExifToXmpAddsAndKeepsAndASecondCopyChangesNothing)
{
    const std::string dir = guitest::ScratchDir("copies-exif-xmp");
    const std::string photo = dir + "/a.jpg";
    MakePhoto(photo);
    const ToolTags before = ExifTool(photo);
    Open(dir);
    frame->Settings().options.bRecycleOriginal = 0;
    RunOverAll(&CMainFrame::OnCopyExifToXmp, 1);
    const ToolTags after = ExifTool(photo);
    EXPECT_EQ(Tag(after, "XMP-tiff:Make"), "[\"Canon\"]");
    EXPECT_EQ(Tag(after, "XMP-dc:Creator"), Tag(before, "XMP-dc:Creator"));
    EXPECT_EQ(Tag(after, "XMP-photoshop:Country"), Tag(before, "XMP-photoshop:Country"));
    EXPECT_TRUE(Lost(before, after).empty()) << ::testing::PrintToString(Lost(before, after));

    const std::string bytes = ReadFile(photo);
    frame->GetProgressDialog(false)->close();
    RunOverAll(&CMainFrame::OnCopyExifToXmp, 1);
    EXPECT_EQ(Log(), photo + Text(ResId::IDS_LOG_UNCHANGED) + "\n\n" + Text(ResId::IDS_RUN_NOTHING_CHANGED) + "\n");
    EXPECT_EQ(ReadFile(photo), bytes);
}

// A copy rebuilds a raw's directories as a clear would: each copy refuses a
// CR2, a NEF and a PEF with the reason, the files byte for byte as they
// were, and the run ends with the count.
TEST_F(WindowCopies, EachCopyRefusesRawsByteIdentical)
{
    const std::string dir = guitest::ScratchDir("copies-raws");
    const std::vector<std::string> raws = {Copy(dir, "images/raw/canon_t4i_syn.cr2", "a.cr2"),
                                           Copy(dir, "images/raw/nikon_d70s_syn.nef", "b.nef"),
                                           Copy(dir, "images/raw/nikon_d70s_syn.nef", "c.pef")};
    std::vector<std::string> bytes;
    for (const std::string& raw : raws) {
        bytes.push_back(ReadFile(raw));
    }
    Open(dir);
    for (void (CMainFrame::*copy)() : {&CMainFrame::OnCopyExifToXmp, &CMainFrame::OnCopyXmpToExif,
                                       &CMainFrame::OnCopyIptcToXmp, &CMainFrame::OnCopyXmpToIptc}) {
        if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
            progress->close();
        }
        RunOverAll(copy, 3);
        const std::string log = Log();
        for (std::size_t i = 0; i < raws.size(); ++i) {
            EXPECT_EQ(ReadFile(raws[i]), bytes[i]) << raws[i];
            EXPECT_TRUE(Contains(log, raws[i] + Text(ResId::IDS_LOG_FAILURE) + raws[i] + ": файл камеры (")) << log;
        }
        EXPECT_FALSE(Contains(log, "успешно")) << log;
        EXPECT_TRUE(Contains(log, "\n\n0 из 3 файлов записано, 3 не записано\n")) << log;
        if (copy == &CMainFrame::OnCopyXmpToExif) {
            CProgressDialog* progress = frame->GetProgressDialog(false);
            progress->resize(1100, 300);
            EXPECT_FALSE(guitest::SaveScreenshot(progress, "window_copies_refused_raws").empty());
        }
    }
    EXPECT_TRUE(TrashEntries().empty());
    EXPECT_TRUE(ImiFiles(dir).empty());
}

// Exif dates are the camera's local time: an XMP date with a zone goes into
// the Exif as written, whatever the machine's zone, its fraction's digits as
// stored.
TEST_F(WindowCopies, AnXmpDateWithAZoneIsCopiedAsWritten)
{
    const ScopedZone moscow("Europe/Moscow");
    const std::string dir = guitest::ScratchDir("copies-date");
    const std::string photo = dir + "/a.jpg";
    MakePhoto(photo);
    const testsupport::ShellResult set = testsupport::RunShell(
        "exiftool -q -overwrite_original '-XMP-xmp:ModifyDate=2015:11:12 19:31:21.52-05:00' '" + photo + "'");
    ASSERT_EQ(set.status, 0);
    Open(dir);
    frame->Settings().options.bRecycleOriginal = 0;
    RunOverAll(&CMainFrame::OnCopyXmpToExif, 1);
    EXPECT_TRUE(Contains(Log(), photo + Text(ResId::IDS_LOG_SUCCESS))) << Log();
    const ToolTags after = ExifTool(photo);
    EXPECT_EQ(Tag(after, "IFD0:ModifyDate"), "[\"2015:11:12 19:31:21\"]");
    EXPECT_EQ(Tag(after, "ExifIFD:SubSecTime"), "[52]");
    EXPECT_EQ(Tag(after, "XMP-xmp:ModifyDate"), "[\"2015:11:12 19:31:21.52-05:00\"]");
}

// "Удалить XMP" removes a packet that exiv2 cannot parse (the file's bytes
// hold none afterwards); the copies from and into it are refused with the
// toolkit's reason.
TEST_F(WindowCopies, AClearOfXmpRemovesAPacketExiv2CannotParse)
{
    const std::string dir = guitest::ScratchDir("copies-bad-xmp");
    const std::string photo = dir + "/a.jpg";
    MakePhoto(photo);
    const std::string packet = dir + "/packet.xmp";
    {
        std::ofstream out(packet, std::ios::binary);
        out << kDuplicateNodePacket;
    }
    ASSERT_EQ(testsupport::RunShell("exiftool -q -overwrite_original '-xmp<=" + packet + "' '" + photo + "'").status,
              0);
    fs::remove(packet);
    ASSERT_EQ(Tag(ExifTool(photo), "XMP-xmp:CreatorTool"), "[\"/home/author/private\"]");
    const std::string bytes = ReadFile(photo);
    Open(dir);
    frame->Settings().options.bRecycleOriginal = 0;

    for (void (CMainFrame::*copy)() : {&CMainFrame::OnCopyXmpToExif, &CMainFrame::OnCopyExifToXmp}) {
        if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
            progress->close();
        }
        RunOverAll(copy, 1);
        EXPECT_TRUE(Contains(Log(), photo + Text(ResId::IDS_LOG_FAILURE) + photo
                                        + ": пакет XMP файла не читается (XMP "
                                          "Toolkit error 203"))
            << Log();
        EXPECT_EQ(ReadFile(photo), bytes);
    }

    frame->GetProgressDialog(false)->close();
    RunOverAll(&CMainFrame::OnDeleteXmp, 1);
    EXPECT_EQ(Log(), photo + Text(ResId::IDS_LOG_SUCCESS) + "\n\n" + Text(ResId::IDS_DELETE_XMP_DONE) + "\n");
    const std::string now = ReadFile(photo);
    EXPECT_FALSE(Contains(now, "x:xmpmeta"));
    EXPECT_FALSE(Contains(now, "/home/author/private"));
    const ToolTags after = ExifTool(photo);
    for (const auto& [key, value] : after) {
        EXPECT_NE(key.rfind("XMP-", 0), 0u) << key;
    }
    EXPECT_EQ(Tag(after, "IFD0:Make"), "[\"Canon\"]");
    EXPECT_EQ(Tag(after, "IPTC:City"), "[\"Minsk\"]");
}

// An edit run over three files whose middle one cannot be written goes on
// past it, by batch mode's rule, and ends with the count.
TEST_F(WindowCopies, ARunGoesOnPastAnUnwritableFileAndEndsWithTheCount)
{
    const std::string dir = guitest::ScratchDir("copies-goes-on");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        MakePhoto(dir + "/" + name);
    }
    Open(dir);
    frame->Settings().options.bRecycleOriginal = 0;
    // The middle file's new content cannot be written: a failure of that
    // file alone (the tests run as root, whom no file mode stops).
    int writes = 0;
    frame->SetRewriteFaultHook([&writes](SafeReplace::Step step) {
        return step == SafeReplace::Step::Write && ++writes == 2 ? HResultFromErrno(EACCES) : S_OK;
    });
    Select({0, 1, 2}, 0);
    EditArtist("Ann Other");
    ASSERT_TRUE(Run([&] { frame->OnEditMetadata(); }));

    EXPECT_EQ(frame->steps, 3);
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, dir + "/a.jpg" + Text(ResId::IDS_LOG_SUCCESS) + "\n")) << log;
    EXPECT_TRUE(Contains(log, dir + "/b.jpg" + Text(ResId::IDS_LOG_FAILURE))) << log;
    EXPECT_TRUE(Contains(log, dir + "/c.jpg" + Text(ResId::IDS_LOG_SUCCESS) + "\n")) << log;
    EXPECT_TRUE(Contains(log, "\n\n2 из 3 файлов записано, 1 не записано\n")) << log;
    EXPECT_FALSE(Contains(log, "Ошибка(0x")) << log;
    EXPECT_FALSE(Contains(log, Text(ResId::IDS_EDIT_DONE))) << log;
    EXPECT_EQ(Tag(ExifTool(dir + "/a.jpg"), "IFD0:Artist"), "[\"Ann Other\"]");
    EXPECT_EQ(Tag(ExifTool(dir + "/b.jpg"), "IFD0:Artist"), "<missing>");
    EXPECT_EQ(Tag(ExifTool(dir + "/c.jpg"), "IFD0:Artist"), "[\"Ann Other\"]");
    CProgressDialog* progress = frame->GetProgressDialog(false);
    ASSERT_NE(progress, nullptr);
    progress->resize(900, 300);
    EXPECT_FALSE(guitest::SaveScreenshot(progress, "window_copies_run_count").empty());
}

// During a run the edit sheet, the pane's edit button and the value editors
// answer: the sheet opens on the shown file and its OK waits its turn.
TEST_F(WindowCopies, TheEditSheetAndValueEditorsOpenDuringARun)
{
    const std::string dir = guitest::ScratchDir("copies-sheet");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        MakePhoto(dir + "/" + name);
    }
    Open(dir);
    frame->Settings().options.bRecycleOriginal = 0;
    Select({0, 1, 2}, 0);
    frame->Settings().options.nLastGroupTab = ZEVUza::kFamilyExif;
    ASSERT_TRUE(frame->ShowFileProperties(RowPath(0)));
    bool checked = false;
    int editorsOpened = 0;
    frame->beforeStep = [&](int row) {
        // (Once: the sheet's run comes over this row again.)
        if (row != 1 || checked) {
            return;
        }
        checked = true;
        // The pane's button looks enabled: it acts.
        EXPECT_TRUE(frame->PropertyPane()->EditButton()->isEnabled());
        dialogs.answer = true;
        const ZEVUza::TagKey artist = Key("/Exif/Image/Artist");
        dialogs.edit = [artist](CMainFrame& f) { ASSERT_TRUE(f.EditCopy()->SetValueFromText(artist, "Later")); };
        const int sheets = dialogs.sheets;
        frame->OnEditMetadata();
        EXPECT_EQ(dialogs.sheets, sheets + 1);
        EXPECT_EQ(frame->QueuedRunCount(), 1u);
        // A value editor of the pane opens too (answered Cancel here).
        dialogs.valueEditor = [&editorsOpened](CMainFrame&, std::uint32_t, int) {
            ++editorsOpened;
            return false;
        };
        CPropertyListCtrl* list = frame->PropertyPane()->List();
        const ZEVUza::TagKey make = Key("/Exif/Image/Make");
        int index = -1;
        for (int i = 0; i < list->GetCount() && index < 0; ++i) {
            if (list->GetItemData(i) == make) {
                index = i;
            }
        }
        ASSERT_GE(index, 0);
        list->SetCurSel(index);
        frame->OnPropertyDblClk();
    };
    ASSERT_TRUE(Run([&] { frame->OnDeleteIptc(); }));
    ASSERT_TRUE(WaitFor([&] { return frame->QueuedRunCount() == 0 && !frame->CommandWorker().IsRunning(); }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(editorsOpened, 1);
    // The sheet's run came after the clear, over the rows selected then.
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, Text(ResId::IDS_DELETE_IPTC_DONE))) << log;
    EXPECT_TRUE(Contains(log, Text(ResId::IDS_EDIT_DONE))) << log;
    EXPECT_EQ(Tag(ExifTool(dir + "/a.jpg"), "IFD0:Artist"), "[\"Later\"]");
}

// The window's work as safe as the batch's, through the real frame: camera
// raws refused by every clear and XMP sidecars cleared really or refused (the
// rule of metadata/BlockWork.h), runs that keep their own inputs while the
// user opens the edit sheet or asks for another run, the start folder of the
// batch's StartUpFolder, F5 over a folder that became empty, one value of a
// repeated tag, and a run over no file. ExifTool reads the results.
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include "WorkTestSupport.h"
#include "metadata/ImiVarText.h"
#include "platform/Settings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Oracles.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/editsheet/EditMetadataPropertyDlg.h"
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

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) {
        ++n;
    }
    return n;
}

// ExifTool's text of one tag (-s3), the values of a list joined by "|".
std::string ToolTag(const std::string& path, const std::string& tag)
{
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/exiftool"), {QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral("|"),
                                                     QString::fromStdString("-" + tag), QString::fromStdString(path)});
    EXPECT_TRUE(tool.waitForFinished(60000));
    return tool.readAllStandardOutput().trimmed().toStdString();
}

// ExifTool's Artist of every file of a folder, by file name.
std::map<std::string, std::string> ArtistsOf(const std::string& folder)
{
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/exiftool"), {QStringLiteral("-T"), QStringLiteral("-FileName"),
                                                     QStringLiteral("-Artist"), QString::fromStdString(folder)});
    EXPECT_TRUE(tool.waitForFinished(120000));
    std::map<std::string, std::string> artists;
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() == 2) {
            artists[cells[0].toStdString()] = cells[1].trimmed().toStdString();
        }
    }
    return artists;
}

void RunTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/exiftool"), arguments);
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

// An XMP sidecar of the standard photo, its ModifyDate with a zone.
void MakeSidecar(const std::string& path, const std::string& scratch)
{
    const std::string photo = scratch + "/sidecar-source.jpg";
    MakePhoto(photo);
    RunTool({QStringLiteral("-q"), QStringLiteral("-o"), QString::fromStdString(path), QString::fromStdString(photo)});
    RunTool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-XMP-xmp:ModifyDate=2015:11:12 19:31:21-05:00"), QStringLiteral("-XMP-dc:Subject=sea"),
             QString::fromStdString(path)});
    fs::remove(photo);
}

void AddKeywords(const std::string& path, const std::vector<std::string>& words)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::IptcData iptc = image->iptcData();
    for (const std::string& word : words) {
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::string);
        value->read(word);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), value.get());
    }
    image->setIptcData(iptc);
    image->writeMetadata();
}

QAction* Command(CMainFrame& frame, unsigned id)
{
    return frame.findChild<QAction*>(QStringLiteral("command%1").arg(id));
}

struct ClearCase {
    const char* name;
    void (CMainFrame::*command)();
    // What a JPEG keeps of its Exif, IPTC and XMP afterwards.
    bool exif, iptc, xmp;
    // A sidecar is emptied (else refused).
    bool sidecarCleared;
};

const ClearCase kClears[] = {
    {"ClearExif", &CMainFrame::OnDeleteExif, false, true, true, false},
    {"ClearIptc", &CMainFrame::OnDeleteIptc, true, false, true, false},
    {"ClearXmp", &CMainFrame::OnDeleteXmp, true, true, false, true},
    {"ClearAll", &CMainFrame::OnDeleteAllMetadata, false, false, false, true},
};

} // namespace

class WindowSafety : public WorkTest {
protected:
    // Double-clicks the (n+1)-th Keywords item of the file shown; its
    // editor's OK stores `text` into that value, as the string editor does.
    void EditKeyword(int n, const char* text)
    {
        const ZEVUza::TagKey keywords = Key("/Iptc/Application/Keywords");
        CPropertyListCtrl* list = frame->PropertyPane()->List();
        int index = -1;
        for (int i = 0, seen = 0; i < list->GetCount() && index < 0; ++i) {
            if (list->GetItemData(i) == keywords && seen++ == n) {
                index = i;
            }
        }
        ASSERT_GE(index, 0);
        dialogs.valueEditor = [text](CMainFrame& f, std::uint32_t key, int repeat) {
            return ValueEditing::StoreEditedValue(*f.EditCopy(), key, repeat,
                                                  *ZEVUza::CImiVarPtr(new ZEVUza::CImiVarAscii(text, 0)));
        };
        list->SetCurSel(index);
        ASSERT_TRUE(Run([&] { frame->OnPropertyDblClk(); }));
    }
};

TEST_F(WindowSafety, EveryClearRefusesRawsUntouchedAndClearsTheJpeg)
{
    for (const ClearCase& c : kClears) {
        SCOPED_TRACE(c.name);
        const std::string dir = guitest::ScratchDir(std::string("raws-") + c.name);
        fs::copy_file(FixturePath("images/raw/canon_t4i_syn.cr2"), dir + "/a.cr2");
        // A TIFF-based raw known by its extension, as Pentax's are.
        fs::copy_file(FixturePath("images/raw/nikon_d70s_syn.nef"), dir + "/b.pef");
        MakePhoto(dir + "/c.jpg");
        const std::string cr2 = ReadFile(dir + "/a.cr2");
        const std::string pef = ReadFile(dir + "/b.pef");
        EmptyTrash();
        Open(dir);
        Select({0, 1, 2}, 2);
        ASSERT_TRUE(Run([&] { (frame.get()->*c.command)(); }));

        // The raws are as they were, and said to be refused, with the reason.
        EXPECT_EQ(ReadFile(dir + "/a.cr2"), cr2);
        EXPECT_EQ(ReadFile(dir + "/b.pef"), pef);
        const std::string log = Log();
        const std::string refused = Text(ResId::IDS_LOG_FAILURE);
        EXPECT_TRUE(Contains(log, dir + "/a.cr2" + refused + dir + "/a.cr2: файл камеры (CR2)")) << log;
        EXPECT_TRUE(Contains(log, dir + "/b.pef" + refused + dir + "/b.pef: файл камеры (PEF)")) << log;
        EXPECT_TRUE(Contains(log, dir + "/c.jpg" + Text(ResId::IDS_LOG_SUCCESS) + "\n")) << log;
        EXPECT_EQ(Count(log, Text(ResId::IDS_LOG_SUCCESS)), 1u) << log;
        // The run says how many files it wrote, never that the blocks were
        // removed.
        EXPECT_FALSE(Contains(log, "успешно")) << log;
        EXPECT_TRUE(Contains(log, "\n\n1 из 3 файлов записано, 2 не записано\n")) << log;
        // Only the JPEG's old file went into the Trash.
        EXPECT_EQ(TrashEntries(), std::vector<std::string>{"c.jpg"});

        const ToolTags jpeg = ExifTool(dir + "/c.jpg");
        EXPECT_EQ(HasGroup(jpeg, "IFD0:") || HasGroup(jpeg, "ExifIFD:"), c.exif);
        EXPECT_EQ(HasGroup(jpeg, "IPTC:"), c.iptc);
        EXPECT_EQ(HasGroup(jpeg, "XMP-"), c.xmp);
        if (c.command == &CMainFrame::OnDeleteExif) {
            CProgressDialog* progress = frame->GetProgressDialog(false);
            ASSERT_NE(progress, nullptr);
            progress->resize(900, 360);
            EXPECT_FALSE(guitest::SaveScreenshot(progress, "window_safety_refused_raws").empty());
        }
        frame->close();
        frame.reset();
    }
}

TEST_F(WindowSafety, EachClearOfAnXmpSidecarDoesWhatItsLogSays)
{
    for (const ClearCase& c : kClears) {
        SCOPED_TRACE(c.name);
        const std::string dir = guitest::ScratchDir(std::string("sidecar-") + c.name);
        const std::string sidecar = dir + "/photo.xmp";
        MakeSidecar(sidecar, guitest::ScratchDir("sidecar-source"));
        const std::string bytes = ReadFile(sidecar);
        const ToolTags before = ExifTool(sidecar);
        ASSERT_TRUE(HasGroup(before, "XMP-"));
        EmptyTrash();
        Open(dir);
        Select({0}, 0);
        ASSERT_TRUE(Run([&] { (frame.get()->*c.command)(); }));
        const std::string log = Log();
        const ToolTags after = ExifTool(sidecar);
        if (c.sidecarCleared) {
            // Said and done: not one property is left, and it is still a sidecar.
            EXPECT_TRUE(Contains(log, sidecar + Text(ResId::IDS_LOG_SUCCESS))) << log;
            EXPECT_FALSE(HasGroup(after, "XMP-")) << testing::PrintToString(after);
            EXPECT_EQ(after.at("File:FileType"), "[\"XMP\"]");
            EXPECT_EQ(TrashEntries(), std::vector<std::string>{"photo.xmp"});
            const std::string now = ReadFile(sidecar);
            EXPECT_EQ(Count(now, "<?xpacket begin"), 1u) << now;
        } else {
            // Said to be refused, and the sidecar is byte for byte as it was:
            // its ModifyDate keeps its zone.
            EXPECT_TRUE(Contains(log, sidecar + Text(ResId::IDS_LOG_FAILURE) + sidecar + ": файл XMP-спутник")) << log;
            EXPECT_FALSE(Contains(log, "успешно")) << log;
            EXPECT_EQ(ReadFile(sidecar), bytes);
            EXPECT_EQ(after.at("XMP-xmp:ModifyDate"), "[\"2015:11:12 19:31:21-05:00\"]");
            EXPECT_TRUE(TrashEntries().empty());
        }
        frame->close();
        frame.reset();
    }

    // The copies would rewrite a sidecar's properties from their converted
    // forms: refused, the file as it was.
    const std::string dir = guitest::ScratchDir("sidecar-copies");
    const std::string sidecar = dir + "/photo.xmp";
    MakeSidecar(sidecar, guitest::ScratchDir("sidecar-source"));
    const std::string bytes = ReadFile(sidecar);
    Open(dir);
    for (void (CMainFrame::*copy)() : {&CMainFrame::OnCopyExifToXmp, &CMainFrame::OnCopyXmpToExif,
                                       &CMainFrame::OnCopyIptcToXmp, &CMainFrame::OnCopyXmpToIptc}) {
        Select({0}, 0);
        ASSERT_TRUE(Run([&] { (frame.get()->*copy)(); }));
        EXPECT_EQ(ReadFile(sidecar), bytes);
    }
    EXPECT_EQ(Count(Log(), ": файл XMP-спутник; копирование переписало бы"), 4u) << Log();
    EXPECT_EQ(Count(Log(), Text(ResId::IDS_LOG_SUCCESS)), 0u) << Log();
}

TEST_F(WindowSafety, TheEditSheetOpenedMidRunChangesNothingOfTheRun)
{
    const std::string dir = guitest::ScratchDir("midrun");
    MakePhoto(dir + "/template.jpg", 16, 12);
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%03d.jpg", i);
        fs::copy_file(dir + "/template.jpg", dir + name);
    }
    fs::remove(dir + "/template.jpg");
    frame.reset();
    Open(dir);
    frame->Settings().options.bRecycleOriginal = 0;
    std::vector<int> all(300);
    for (int i = 0; i < 300; ++i) {
        all[static_cast<std::size_t>(i)] = i;
    }
    Select(all, 0);
    EditArtist("RUN1");

    // At the 100th file the user focuses another file, opens the sheet,
    // changes Artist there and cancels; at the 150th the same with OK, over
    // rows 0 to 9 selected anew.
    bool sheetShot = false;
    frame->beforeStep = [&](int row) {
        if (row != 100 && row != 150) {
            return;
        }
        dialogs.edit = [&](CMainFrame& f) {
            ASSERT_TRUE(f.EditCopy()->SetValueFromText(Key("/Exif/Image/Artist"), "RUN2"));
            if (!sheetShot) {
                // The real sheet over the frame's edit copy, as the user sees it.
                CEditMetadataPropertyDlg sheet(*f.EditCopy(), f.EditSheetTab(), f.Prompts(), f.Dialogs(), &f);
                sheet.show();
                QTest::qWait(50);
                EXPECT_FALSE(guitest::SaveScreenshot(&sheet, "window_safety_midrun_sheet").empty());
                sheetShot = true;
            }
        };
        if (row == 100) {
            frame->ShowFileProperties(RowPath(200));
            dialogs.answer = false;
        } else {
            Select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0);
            frame->ShowFileProperties(RowPath(0));
            dialogs.answer = true;
        }
        frame->OnEditMetadata();
        EXPECT_EQ(frame->QueuedRunCount(), row == 100 ? 0u : 1u);
    };
    ASSERT_TRUE(Run([&] { frame->OnEditMetadata(); }));
    // The second run waited for the first one and has now run too.
    ASSERT_TRUE(WaitFor([&] { return frame->QueuedRunCount() == 0 && !frame->CommandWorker().IsRunning(); }));
    EXPECT_TRUE(sheetShot);

    const std::map<std::string, std::string> artists = ArtistsOf(dir);
    ASSERT_EQ(artists.size(), 300u);
    for (const auto& [name, artist] : artists) {
        const int index = std::stoi(name.substr(1, 3));
        EXPECT_EQ(artist, index < 10 ? "RUN2" : "RUN1") << name;
    }
    // Two runs, one after the other in the log: 300 files and the first end
    // text, then 10 files and the second.
    const std::string log = Log();
    const std::string done = Text(ResId::IDS_EDIT_DONE);
    ASSERT_EQ(Count(log, done), 2u) << log;
    const std::size_t firstEnd = log.find(done);
    EXPECT_EQ(Count(log.substr(0, firstEnd), Text(ResId::IDS_LOG_SUCCESS)), 300u);
    EXPECT_EQ(Count(log.substr(firstEnd), Text(ResId::IDS_LOG_SUCCESS)), 10u);
    EXPECT_EQ(Count(log, Text(ResId::IDS_LOG_FAILURE)), 0u);
}

TEST_F(WindowSafety, AnExportAskedForDuringARunWaitsOrIsRefused)
{
    const std::string dir = guitest::ScratchDir("exportduring");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        MakePhoto(dir + "/" + name);
    }
    Open(dir);
    frame->Settings().options.bRecycleOriginal = 0;

    // One file for all images: refused while the clear goes; its commands
    // are disabled meanwhile and back afterwards.
    frame->Settings().options.bOneFileExchange = 1;
    QAction* exportXml = Command(*frame, ResId::ID_EXPORT_XML);
    ASSERT_NE(exportXml, nullptr);
    bool disabledMidRun = false;
    frame->beforeStep = [&](int row) {
        if (row == 1) {
            disabledMidRun = !exportXml->isEnabled() && !Command(*frame, ResId::ID_DELETE_EXIF)->isEnabled()
                             && Command(*frame, ResId::ID_EDIT_METADATA)->isEnabled();
            frame->OnExportXml();
            frame->OnImportCsv();
        }
    };
    Select({0, 1, 2, 3}, 0);
    ASSERT_TRUE(Run([&] { frame->OnDeleteIptc(); }));
    EXPECT_TRUE(disabledMidRun);
    EXPECT_TRUE(exportXml->isEnabled());
    std::string log = Log();
    EXPECT_EQ(dialogs.fileDialogs, 0);
    EXPECT_EQ(Count(log, Text(ResId::IDS_LOG_SUCCESS)), 4u) << log;
    EXPECT_TRUE(frame->ExportPath().empty());

    // One file beside each image: the export waits for the clear to end.
    frame->Settings().options.bOneFileExchange = 0;
    frame->GetProgressDialog(false)->close();
    QTest::qWait(20);
    bool asked = false;
    frame->beforeStep = [&](int row) {
        if (row == 1 && !asked) {
            asked = true;
            frame->OnExportXml();
            EXPECT_EQ(frame->QueuedRunCount(), 1u);
        }
    };
    Select({0, 1, 2, 3}, 0);
    ASSERT_TRUE(Run([&] { frame->OnDeleteXmp(); }));
    ASSERT_TRUE(WaitFor([&] { return frame->QueuedRunCount() == 0 && !frame->CommandWorker().IsRunning(); }));
    log = Log();
    const std::size_t clearEnd = log.find(Text(ResId::IDS_DELETE_XMP_DONE));
    ASSERT_NE(clearEnd, std::string::npos) << log;
    // Every line of the export comes after the clear's end, and the export
    // was over the rows as selected when it was asked for.
    EXPECT_EQ(Count(log.substr(0, clearEnd), Text(ResId::IDS_LOG_SUCCESS)), 4u) << log;
    EXPECT_EQ(Count(log.substr(clearEnd), Text(ResId::IDS_LOG_SUCCESS)), 4u) << log;
    EXPECT_TRUE(Contains(log.substr(clearEnd), Text(ResId::IDS_EXPORT_DONE_SEPARATE))) << log;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        EXPECT_TRUE(fs::exists(dir + "/" + name + ".xml")) << name;
    }
}

TEST_F(WindowSafety, StartUpFolderOnAFreshHomeShowsThatFolder)
{
    const std::string dir = guitest::ScratchDir("startup folder");
    MakePhoto(dir + "/one.jpg");
    MakePhoto(dir + "/two.jpg");
    const std::string settings = CSettingsKey::DefaultPath();
    fs::remove(settings);

    // The verb stores the folder, then opens the window (offscreen here); the
    // stored folder is what this test needs of it.
    QProcess program;
    program.start(QStringLiteral(ZANDREL_BIN_DIR "/zandrel"),
                  {QStringLiteral("StartUpFolder"), QString::fromStdString(dir)});
    ASSERT_TRUE(program.waitForStarted());
    const bool stored = WaitFor([&] {
        CSettingsKey key;
        std::string folder;
        return SUCCEEDED(key.Open(settings)) && SUCCEEDED(key.QueryStringValue("cwd", folder)) && folder == dir;
    });
    // The settings file as the verb left it, whatever the window does as
    // it ends.
    const std::string left = ReadFile(settings);
    program.terminate();
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished(20000);
    }
    ASSERT_TRUE(stored);
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << left;

    // The frame as the program makes it: its settings from the file.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        auto window = std::make_unique<WorkFrame>(&prompts, &dialogs);
        EXPECT_EQ(window->Settings().startFolder, dir);
        window->show();
        ASSERT_TRUE(WaitFor(
            [&] { return window->FileList()->Model()->rowCount() == 2 && !window->FolderReader().IsRunning(); }));
        EXPECT_EQ(fs::path(window->FileList()->Model()->GetRow(0)->path).parent_path(), fs::path(dir));
        window->close();
        window.reset();
        // Closing keeps the folder for the next start.
        CSettingsKey key;
        ASSERT_EQ(key.Open(settings), S_OK);
        std::string saved;
        EXPECT_EQ(key.QueryStringValue("cwd", saved), S_OK);
        EXPECT_EQ(saved, dir);
    }
}

TEST_F(WindowSafety, F5OverAFolderThatBecameEmptyDisablesTheEditButton)
{
    const std::string dir = guitest::ScratchDir("f5");
    MakePhoto(dir + "/only.jpg");
    Open(dir);
    Select({0}, 0);
    ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(frame->CurrentImage()); }));
    CPropertyListDialog* pane = frame->PropertyPane();
    ASSERT_TRUE(pane->EditButton()->isEnabled());
    ASSERT_GT(pane->List()->GetCount(), 0);

    fs::remove(dir + "/only.jpg");
    frame->OnRefreshFolder();
    ASSERT_TRUE(WaitFor([&] { return !frame->FolderReader().IsRunning(); }));
    EXPECT_EQ(frame->FileList()->Model()->rowCount(), 0);
    EXPECT_FALSE(pane->EditButton()->isEnabled());
    EXPECT_EQ(pane->List()->GetCount(), 0);
    EXPECT_FALSE(frame->CurrentImage());
    // The sheet does not open on the vanished file.
    frame->OnEditMetadata();
    EXPECT_EQ(dialogs.sheets, 0);

    // Work over no row does nothing and says that no file was selected; the
    // bar stands full, not busy.
    ASSERT_TRUE(Run([&] { frame->OnDeleteExif(); }));
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, Text(ResId::IDS_WORK_NO_FILES))) << log;
    EXPECT_FALSE(Contains(log, "успешно")) << log;
    QProgressBar* bar = frame->GetProgressDialog(false)->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(WindowSafety, OneValueOfARepeatedTagChangesOnlyThatValueInEachFile)
{
    const std::string dir = guitest::ScratchDir("repeated");
    MakePhoto(dir + "/a.jpg");
    MakePhoto(dir + "/b.jpg");
    MakePhoto(dir + "/c.jpg");
    AddKeywords(dir + "/a.jpg", {"sea", "sun", "sand"});
    AddKeywords(dir + "/b.jpg", {"rain", "sun"});
    AddKeywords(dir + "/c.jpg", {"sea", "wind"});
    Open(dir);
    frame->Settings().options.nLastGroupTab = ZEVUza::kFamilyIptc;
    frame->Settings().options.bRecycleOriginal = 0;
    Select({0, 1, 2}, 0);
    frame->ShowFileProperties(RowPath(0));
    ASSERT_TRUE(static_cast<bool>(frame->CurrentImage()));

    // The second Keywords item of a.jpg: "sun".
    const ToolTags before = ExifTool(dir + "/b.jpg");
    EditKeyword(1, "SUN2");
    const std::string log = Log();
    EXPECT_EQ(Count(log, Text(ResId::IDS_LOG_SUCCESS)), 2u) << log;
    EXPECT_TRUE(Contains(log, dir + "/c.jpg" + Text(ResId::IDS_LOG_UNCHANGED))) << log;

    // The value edited, where each file holds it; every other value in its
    // place, and the file without it untouched.
    EXPECT_EQ(ToolTag(dir + "/a.jpg", "IPTC:Keywords"), "sea|SUN2|sand");
    EXPECT_EQ(ToolTag(dir + "/b.jpg", "IPTC:Keywords"), "rain|SUN2");
    EXPECT_EQ(ToolTag(dir + "/c.jpg", "IPTC:Keywords"), "sea|wind");
    EXPECT_EQ(Differences(before, ExifTool(dir + "/b.jpg"), {"IPTC:Keywords"}), std::vector<std::string>{});

    // In the file the editor showed, the value is found by its place: the
    // second of two equal values changes, the first stays.
    Select({0, 1}, 1);
    AddKeywords(dir + "/b.jpg", {"rain"});
    frame->ShowFileProperties(dir + "/b.jpg");
    EditKeyword(2, "drizzle");
    EXPECT_EQ(ToolTag(dir + "/b.jpg", "IPTC:Keywords"), "rain|SUN2|drizzle");
    // a.jpg holds no "rain": left as it was.
    EXPECT_EQ(ToolTag(dir + "/a.jpg", "IPTC:Keywords"), "sea|SUN2|sand");
}

// The imports from one file: round trips of every form checked by ExifTool,
// an unchanged export that rewrites nothing, bad import and export files,
// and a write that fails in the middle of a run.
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>

#include "OneFileTestSupport.h"
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiResults.h"
#include "metadata/odbc/Odbc.h"
#include "metadata/XmlFile.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"

using namespace exchangetest;
using worktest::Differences;
using worktest::ExifTool;

namespace {

// Shorthand for a resource string by id.
std::string S(unsigned id)
{
    return LoadResString(id);
}
std::string Ok(const std::string& path)
{
    return path + S(ResId::IDS_LOG_SUCCESS) + "\n";
}
// The closing text of an import run, with a blank line before it.
const std::string kImported = "\n" + S(ResId::IDS_IMPORT_DONE) + "\n";

// Replaces only the first match. If `from` is missing, the fatal assertion returns from this
// helper and fails the test with `from` as the message, so an edit that changes nothing is never
// mistaken for a passing round trip.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Skips the two-byte mark and reads the rest as UTF-16 units; the division drops an odd last byte.
// The input must hold at least the two mark bytes.
std::string Utf8FromUtf16File(const std::string& bytes)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                                            static_cast<qsizetype>((bytes.size() - 2) / 2));
    return text.toStdString();
}

// Writes FF FE, then the QString's UTF-16 units copied as they lie in memory; on a little-endian
// host that is the byte order the mark announces.
std::string Utf16File(const std::string& utf8)
{
    const QString text = QString::fromStdString(utf8);
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
    return bytes;
}

} // namespace

// Adds snapshots of the three images' tags and file stamps, so a test can show that a run changed
// only what it should.
class OneFileImport : public OneFileTest {
protected:
    // One snapshot per image, indexed as in Name.
    struct Before {
        worktest::ToolTags tags[3];
        FileStamp stamps[3];
    };
    // Maps 0, 1 and 2 to the fixture images; any other index gives c's name.
    const char* Name(int i) const { return i == 0 ? "a.jpg" : i == 1 ? "b.jpg" : "c 100%.jpg"; }
    // Reads each image's tags with ExifTool and its stamp; the stamps are later compared with ==
    // to show an image was not rewritten.
    Before Take()
    {
        Before before;
        for (int i = 0; i < 3; ++i) {
            before.tags[i] = ExifTool(Path(Name(i)));
            before.stamps[i] = Stamp(Path(Name(i)));
        }
        return before;
    }
    // Each image changed only in Make, to `makes`; Keywords as they were.
    void ExpectOnlyMakeChanged(const Before& before, const std::vector<std::string>& makes)
    {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(Name(i));
            const worktest::ToolTags after = ExifTool(Path(Name(i)));
            // ExifTool's value for one tag is a bracketed, quoted list, so "Canon 2" is checked as
            // ["Canon 2"].
            EXPECT_EQ(after.at("IFD0:Make"), "[\"" + makes[static_cast<std::size_t>(i)] + "\"]");
            // Leaving IFD0:Make out, the tags before and after must not differ.
            EXPECT_EQ(Differences(before.tags[i], after, {"IFD0:Make"}), std::vector<std::string>{});
        }
        // b's three keywords survive as three entries; a write that joined or dropped them shows
        // up here.
        EXPECT_EQ(ExifTool(Path("b.jpg")).at("IPTC:Keywords"), "[[\"a\",\"b\",\"c\"]]");
    }
    // The list's Make cell of row `row`.
    std::string ListMake(int row) const
    {
        // Reads the display text of column 0 in the list model for this row.
        return frame->FileList()->Model()->index(row, 0).data().toString().toStdString();
    }
};

// For each form: export, import the file unchanged and see no image rewritten, then change every
// Make in the file and import again, expecting only Make to change in the images and in the list.
TEST_F(OneFileImport, RoundTripsChangeOnlyTheChangedValues)
{
    Open();
    const std::vector<std::string> makes = {"Canon 2", "Nikon 2", "Pentax 2"};
    const struct Case {
        const char* name;
        const char* file;
        HRESULT (CMainFrame::*exportTo)();
        HRESULT (CMainFrame::*importFrom)();
        // Only the wide workbook case sets option [6] and a template with Make, so the wide form
        // is also imported.
        bool wide;
    } cases[] = {
        {"xml", "/round.xml", &CMainFrame::ExportXmlToOneFile, &CMainFrame::ImportXmlFromOneFile, false},
        {"text", "/round.txt", &CMainFrame::ExportCsvToOneFile, &CMainFrame::ImportCsvFromOneFile, false},
        {"tall workbook", "/round-tall.xls", &CMainFrame::ExportExcelToOneFile, &CMainFrame::ImportExcelFromOneFile,
         false},
        {"wide workbook", "/round-wide.xls", &CMainFrame::ExportExcelToOneFile, &CMainFrame::ImportExcelFromOneFile,
         true},
    };
    // Counts rounds from 1. Round n writes "Canon n" and so on, so each case finds the previous
    // round's values in its own fresh export.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rewritten row leaves the selection, as after any run.
        SelectAll();
        const std::string suffix = std::to_string(++round);
        const std::string file = out + c.file;
        frame->Settings().options.bExcelTagNamesInFirstRow = c.wide ? 1 : 0;
        if (c.wide) {
            UseTemplate({"/File/Main/FilePath", "/Exif/Image/Make", "/Exif/Image/Artist", "/Iptc/Application/Keywords",
                         "/Iptc/Application/City"});
        } else {
            // Template off, so the tall and text exports carry every tag.
            frame->Settings().exportTemplate.useTemplate = 0;
        }
        frame->SetExportPath(file);
        // The export must succeed before the import parts mean anything.
        ASSERT_EQ((frame.get()->*c.exportTo)(), S_OK);

        // An unchanged export imported again rewrites no image.
        Before before = Take();
        frame->SetImportPath(file);
        EXPECT_EQ((frame.get()->*c.importFrom)(), S_OK) << Log();
        for (int i = 0; i < 3; ++i) {
            // Equal stamps show the import passed over images whose values already matched.
            EXPECT_TRUE(Stamp(Path(Name(i))) == before.stamps[i]) << Name(i);
        }

        // One value changed per image.
        const std::string old[3] = {round == 1 ? "Canon" : "Canon " + std::to_string(round - 1),
                                    round == 1 ? "Nikon" : "Nikon " + std::to_string(round - 1),
                                    round == 1 ? "Pentax" : "Pentax " + std::to_string(round - 1)};
        // The new value is the first word of the old one plus the round. Round 1: "Canon" has no
        // space, find gives npos, substr keeps it all, giving "Canon 1"; round 2: "Canon 1" gives
        // "Canon 2".
        std::vector<std::string> now;
        for (int i = 0; i < 3; ++i) {
            now.push_back(old[i].substr(0, old[i].find(' ')) + " " + std::to_string(round));
        }
        // Each form is edited in its own encoding: XML decoded from UTF-16 and encoded again, text
        // as bytes, the workbook through the driver.
        if (std::string(c.file).ends_with(".xml")) {
            std::string text = Utf8FromUtf16File(ReadFile(file));
            for (int i = 0; i < 3; ++i) {
                // Matching the whole <value> element ties the edit to a value element rather than
                // any other text that contains the word.
                Replace(text, "<value>" + old[i] + "</value>", "<value>" + now[i] + "</value>");
            }
            ASSERT_TRUE(testsupport::WriteFile(file, Utf16File(text)));
        } else if (std::string(c.file).ends_with(".txt")) {
            std::string text = ReadFile(file);
            for (int i = 0; i < 3; ++i) {
                // Matching the Make tag path with the value edits only the Make line of each
                // image.
                Replace(text, "\"/Exif/Image/Make\", \"" + old[i] + "\"", "\"/Exif/Image/Make\", \"" + now[i] + "\"");
            }
            ASSERT_TRUE(testsupport::WriteFile(file, text));
        } else {
            // Through our driver: the sheet as read, with the new values.
            SheetRead sheet = ReadSheet(file);
            // Every cell equal to an old value gets the new one, which covers the tall
            // Tag/ValueOfTag rows and the wide Make column.
            for (auto& row : sheet.rows) {
                for (auto& cell : row) {
                    for (int i = 0; i < 3; ++i) {
                        if (cell == old[i]) {
                            cell = now[i];
                        }
                    }
                }
            }
            ::unlink(file.c_str());
            // The old file was removed first, so the workbook is written fresh with the edited
            // rows.
            WriteWorkbook(file, sheet.rows);
        }
        // Retaken so the comparison is with the state just before the edited import.
        before = Take();
        // Clears the log so Log() holds only this run's lines.
        if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
            progress->Log()->clear();
        }
        EXPECT_EQ((frame.get()->*c.importFrom)(), S_OK);
        // a, b and c each succeed, in list order, then the closing text.
        EXPECT_EQ(Log(), Ok(Path("a.jpg")) + Ok(Path("b.jpg")) + Ok(Path("c 100%.jpg")) + kImported);
        ExpectOnlyMakeChanged(before, now);
        // The rows show the files as written.
        for (int i = 0; i < 3; ++i) {
            // The rows, read after the run, show the values now in the files.
            EXPECT_EQ(ListMake(i), now[static_cast<std::size_t>(i)]);
        }
    }
}

// Import files that name unusable images must fail with a logged reason, within a time limit and
// with every image unchanged; the test then covers a workbook without the expected sheet, a tall
// workbook with option [6], and a large text file.
TEST_F(OneFileImport, BadFilesGiveAClearErrorAndLoseNothing)
{
    // A FIFO with a .jpg name; opening it to read would block with no writer, which the timer
    // below guards against.
    ASSERT_EQ(::mkfifo(Path("fifo.jpg").c_str(), 0600), 0);
    // broken.jpg is a real JPEG at listing time and is overwritten with junk after Open.
    ASSERT_TRUE(guitest::MakeJpeg(Path("broken.jpg"), 16, 16, {{"Exif.Image.Make", "Broken"}}));
    Open();
    // Four rows: a, b, c and broken.jpg.
    ASSERT_EQ(frame->FileList()->Model()->rowCount(), 4); // the FIFO is not listed
    // Listed, then spoilt.
    ASSERT_TRUE(testsupport::WriteFile(Path("broken.jpg"), "not a picture at all"));
    // An image outside the opened folder, named by path in an import file.
    const std::string outside = guitest::ScratchDir("outside") + "/x.jpg";
    ASSERT_TRUE(guitest::MakeJpeg(outside, 16, 16, {{"Exif.Image.Make", "Far"}}));
    const std::string broken = Path("broken.jpg");

    // The table's imports: what the log says at the end, images untouched.
    struct Case {
        std::string name;
        std::string file;
        std::string bytes;
        HRESULT (CMainFrame::*import)();
        std::string log;
    };
    const std::string notFound = S(ResId::IDS_FILE_NOT_FOUND) + "\n";
    // Each case holds the import file's name, its exact bytes, the import command and the expected
    // end of the log; an empty log means the bad-format line with the file's name.
    const std::vector<Case> cases = {
        {"a FIFO and a file outside the list", out + "/names.txt",
         "\"/File/Main/FilePath\", \"" + Path("fifo.jpg") + "\"\r\n\"/Exif/Image/Make\", \"X\"\r\n\r\n"
             + "\"/File/Main/FilePath\", \"" + outside + "\"\r\n\"/Exif/Image/Make\", \"X\"\r\n",
         &CMainFrame::ImportCsvFromOneFile,
         notFound + Path("fifo.jpg") + S(ResId::IDS_FILE_NOT_FOUND_END) + "\n" + notFound + outside
             + S(ResId::IDS_FILE_NOT_FOUND_END) + "\n\n" + "Ошибка(0x80040904): " + S(ResId::IDS_CANNOT_BE_OPENED)
             + "\n0 из 2 файлов записано, 2 не записано\n"},
        {"a listed file that does not open", out + "/broken.txt",
         "\"/File/Main/FilePath\", \"" + broken + "\"\r\n\"/Exif/Image/Make\", \"X\"\r\n",
         &CMainFrame::ImportCsvFromOneFile,
         broken + S(ResId::IDS_LOG_FAILURE) + ResultText(E_IMI_IMAGE_NOT_OPEN) + "\n\nОшибка(0x80040250): " + broken
             + ": " + ResultText(E_IMI_IMAGE_NOT_OPEN) + "\n0 из 1 файла записано, 1 не записано\n"},
        {"XML without Info elements", out + "/empty.xml",
         Utf16File("<?xml version=\"1.0\"?>\r\n<Export>\r\n</Export>\r\n"), &CMainFrame::ImportXmlFromOneFile, ""},
        {"a text file that names no image", out + "/noimage.txt", "\"/Exif/Image/Make\", \"X\"\r\n",
         &CMainFrame::ImportCsvFromOneFile, ""},
    };
    // Stamps of every image a case names or could reach.
    const FileStamp before[3] = {Stamp(Path("a.jpg")), Stamp(Path("b.jpg")), Stamp(outside)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::WriteFile(c.file, c.bytes));
        if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
            progress->Log()->clear();
        }
        frame->SetImportPath(c.file);
        QElapsedTimer timer;
        timer.start();
        // Every case must fail.
        EXPECT_TRUE(FAILED((frame.get()->*c.import)()));
        // Under a minute: blocking on the FIFO or hanging on the broken file would go over it.
        EXPECT_LT(timer.elapsed(), 60000);
        if (!c.log.empty()) {
            EXPECT_TRUE(Log().ends_with(c.log)) << Log();
        } else {
            // A file that yields no image entry ends with the bad-format line naming the import
            // file.
            EXPECT_TRUE(Log().ends_with("Ошибка(0x80040903): " + S(ResId::IDS_BAD_FILE_FORMAT) + c.file + "\n"))
                << Log();
        }
    }
    EXPECT_TRUE(Stamp(Path("a.jpg")) == before[0]);
    EXPECT_TRUE(Stamp(Path("b.jpg")) == before[1]);
    EXPECT_TRUE(Stamp(outside) == before[2]);

    // A workbook without the sheet: a message with the driver's reason, no run.
    if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
        // Closes the dialog and waits until it is gone, so the null check after the workbook
        // import really shows that no run started.
        progress->close();
    }
    ASSERT_TRUE(worktest::WaitFor([this] { return frame->GetProgressDialog(false) == nullptr; }));
    {
        // Builds a workbook whose only sheet is Other, so the sheet the import expects is missing.
        ZEVUza::PrepareOdbcDrivers();
        COdbcSystem system;
        ASSERT_TRUE(system.Init());
        COdbcDatabase database(&system);
        ASSERT_TRUE(database.Open(nullptr, ZEVUza::ExcelConnectString(out + "/other.xls", true), "", "", 0));
        ASSERT_TRUE(database.Execute("CREATE TABLE Other (A TEXT)", dbcForwardReadOnly, 0, nullptr));
        database.Close();
    }
    frame->SetImportPath(out + "/other.xls");
    prompts.messages.clear();
    // The import returns E_IMI_BAD_FORMAT at once, with one message and no progress dialog.
    EXPECT_EQ(frame->ImportExcelFromOneFile(), E_IMI_BAD_FORMAT);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].starts_with(S(ResId::IDS_BAD_FILE_FORMAT) + out + "/other.xls "))
        << prompts.messages[0];
    // The driver's reason, inside the message, names the sheet the import asked for.
    EXPECT_TRUE(guitest::Contains(prompts.messages[0], "Zandrel$")) << prompts.messages[0];
    EXPECT_EQ(frame->GetProgressDialog(false), nullptr);

    // A tall workbook with option [6] on is read as tall.
    frame->Settings().options.bExcelTagNamesInFirstRow = 1;
    // A tall layout with a header row and an empty closing row, imported with option [6] on.
    WriteWorkbook(
        out + "/tall.xls",
        {{"Tag", "ValueOfTag"}, {"/File/Main/FilePath", Path("a.jpg")}, {"/Exif/Image/Make", "Tall"}, {"", ""}});
    frame->SetImportPath(out + "/tall.xls");
    EXPECT_EQ(frame->ImportExcelFromOneFile(), S_OK) << Log();
    // The Make from the tall sheet reached a.jpg.
    EXPECT_EQ(ExifTool(Path("a.jpg")).at("IFD0:Make"), "[\"Tall\"]");

    // A text file over 64 KB: lines across every block boundary stay whole
    // (File lines, which describe the exported file, fill it).
    std::string big = "\"/File/Main/FilePath\", \"" + Path("b.jpg") + "\"\r\n";
    // Each filler line is exactly 1024 bytes (24 before the x's, 997 x's, then a quote and CR LF).
    // Lines are added until the text reaches 70000 bytes, so the Make line comes after the
    // 65536-byte mark.
    while (big.size() < 70000) {
        big += "\"/File/Main/FileName\", \"" + std::string(997, 'x') + "\"\r\n";
    }
    // A comma and doubled quotes inside the value must be read back as one value.
    big += "\"/Exif/Image/Make\", \"Big, \"\"quoted\"\"\"\r\n";
    ASSERT_TRUE(testsupport::WriteFile(out + "/big.txt", big));
    frame->SetImportPath(out + "/big.txt");
    EXPECT_EQ(frame->ImportCsvFromOneFile(), S_OK) << Log();
    // ExifTool escapes the inner quotes, so this is the value Big, "quoted".
    EXPECT_EQ(ExifTool(Path("b.jpg")).at("IFD0:Make"), "[\"Big, \\\"quoted\\\"\"]");
}

// Export targets that cannot be written, the 257-column limit of the wide workbook, and an image
// that cannot be read during an export.
TEST_F(OneFileImport, ExportTargetsThatCannotBeWritten)
{
    Open();
    const std::string lockedLine = "Ошибка(0x80040905): " + S(ResId::IDS_FILE_LOCKED);
    // A folder in the target's place: XML and text end as failed, the
    // workbook gives the locked-file line and starts no run.
    const std::string dir = out + "/target";
    // A directory takes the target's place for all three exports.
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    frame->SetExportPath(dir);
    EXPECT_TRUE(FAILED(frame->ExportXmlToOneFile()));
    // XML and text fail with the same line naming the directory.
    EXPECT_TRUE(Log().ends_with("Ошибка(0x80040a01): Не удаётся записать " + dir + ": это папка\n")) << Log();
    EXPECT_TRUE(FAILED(frame->ExportCsvToOneFile()));
    EXPECT_TRUE(Log().ends_with("Ошибка(0x80040a01): Не удаётся записать " + dir + ": это папка\n")) << Log();
    // The workbook returns E_IMI_FILE_LOCKED and logs the locked-file line.
    EXPECT_EQ(frame->ExportExcelToOneFile(), E_IMI_FILE_LOCKED);
    EXPECT_TRUE(Log().ends_with(lockedLine + dir + S(ResId::IDS_FILE_LOCKED_END) + "\n")) << Log();

    // 257 columns are refused before the dialog, 256 are written.
    std::vector<ZEVUza::TagKey> keys = {Key("/File/Main/FilePath")};
    // Walks the registry's tag nodes and collects exchanged tags outside /File/, each key once,
    // until there are 257 with the file path first.
    ZEVUza::CTagsRegNodeIterator it(frame->Registry().GetRoot(), &ZEVUza::CTagsRegNodeTag::s_classInfo);
    for (ZEVUza::CTagsRegNode* node = it.Current(); node != nullptr && keys.size() < 257; node = it.Next()) {
        const auto* tag = static_cast<const ZEVUza::CTagsRegNodeTag*>(node);
        const ZEVUza::TagKey key = ZEVUza::CTagsRegistryServer::GetNodeKey(tag);
        const std::string path = ZEVUza::CTagsRegistryServer::GetNodePath(tag);
        if (tag->IsExchanged() && path.rfind("/File/", 0) != 0
            && std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    }
    // The registry must offer enough such tags for the limit to be reached.
    ASSERT_EQ(keys.size(), 257u);
    frame->Settings().exportTemplate.keys = keys;
    frame->Settings().exportTemplate.useTemplate = 1;
    frame->Settings().options.bExcelTagNamesInFirstRow = 1;
    dialogs.answer = QString::fromStdString(out + "/wide257.xls");
    dialogs.requests.clear();
    frame->OnExportExcel();
    // With 257 keys, one prompt appears, no dialog is requested and no file is written.
    EXPECT_EQ(prompts.messages, std::vector<std::string>{S(ResId::IDS_TOO_MANY_TAGS)});
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(::access((out + "/wide257.xls").c_str(), F_OK) == 0);

    // 256, with duplicates that a loaded template may hold: each once.
    keys.pop_back();
    // Drops the 257th key, then adds back an existing key and the file path; with each written
    // once the sheet has 256 columns.
    keys.push_back(keys[3]);
    keys.push_back(Key("/File/Main/FilePath"));
    frame->Settings().exportTemplate.keys = keys;
    prompts.messages.clear();
    dialogs.answer = QString::fromStdString(out + "/wide256.xls");
    frame->OnExportExcel();
    EXPECT_TRUE(prompts.messages.empty());
    const SheetRead sheet = ReadSheet(out + "/wide256.xls");
    // A header row plus one row per image.
    ASSERT_EQ(sheet.rows.size(), 4u) << Log();
    EXPECT_EQ(sheet.rows[0].size(), 256u);
    // The file path column stays first even though the key was added again at the end.
    EXPECT_EQ(sheet.rows[0][0], "_File_Main_FilePath");
    EXPECT_EQ(sheet.rows[1][0], Path("a.jpg"));

    // A listed image that cannot be read is logged and passed over; the
    // others are exported and the run ends as failed.
    ASSERT_TRUE(testsupport::WriteFile(Path("b.jpg"), "spoilt"));
    // Template off, plain text form for all three selected images.
    frame->Settings().exportTemplate.useTemplate = 0;
    SelectAll();
    frame->SetExportPath(out + "/skipped.txt");
    // The run returns the image's error even though the file is written.
    EXPECT_EQ(frame->ExportCsvToOneFile(), E_IMI_IMAGE_NOT_OPEN);
    const std::string text = ReadFile(out + "/skipped.txt");
    EXPECT_NE(text.find("\"" + Path("a.jpg") + "\""), std::string::npos);
    // b is left out of the output while a and c are present.
    EXPECT_EQ(text.find("\"" + Path("b.jpg") + "\""), std::string::npos);
    EXPECT_NE(text.find("\"" + Path("c 100%.jpg") + "\""), std::string::npos);
    // The log shows b's failure, then c's success, then after a blank line the closing error line.
    EXPECT_NE(Log().find(Path("b.jpg") + S(ResId::IDS_LOG_FAILURE) + ResultText(E_IMI_IMAGE_NOT_OPEN) + "\n"
                         + Ok(Path("c 100%.jpg")) + "\nОшибка(0x80040250): "),
              std::string::npos)
        << Log();
}

// The second image write fails with ENOSPC; a and c must still be written, b left as it was, and
// the run must return that error.
TEST_F(OneFileImport, AFailingWriteInTheMiddleLeavesTheOthersWritten)
{
    Open();
    frame->SetExportPath(out + "/all.txt");
    ASSERT_EQ(frame->ExportCsvToOneFile(), S_OK);
    std::string text = ReadFile(out + "/all.txt");
    // All three Make values are changed, so every image has a write to do.
    Replace(text, "\"/Exif/Image/Make\", \"Canon\"", "\"/Exif/Image/Make\", \"Canon 9\"");
    Replace(text, "\"/Exif/Image/Make\", \"Nikon\"", "\"/Exif/Image/Make\", \"Nikon 9\"");
    Replace(text, "\"/Exif/Image/Make\", \"Pentax\"", "\"/Exif/Image/Make\", \"Pentax 9\"");
    // A row the import may not apply is listed at the end.
    Replace(text, "\"/Exif/Image/Make\", \"Nikon 9\"",
            "\"/Exif/Image/Make\", \"Nikon 9\"\r\n\"/Exif/Image/NoSuchTag\", \"1\"");
    // b's block also carries an unknown tag, NoSuchTag.
    ASSERT_TRUE(testsupport::WriteFile(out + "/all.txt", text));
    const FileStamp b = Stamp(Path("b.jpg"));
    // Counts Write steps in list order a, b, c; the second, b's, gets the ENOSPC error and every
    // other step succeeds.
    int writes = 0;
    frame->SetRewriteFaultHook([&writes](SafeReplace::Step step) -> HRESULT {
        if (step == SafeReplace::Step::Write && ++writes == 2) {
            return HResultFromErrno(ENOSPC);
        }
        return S_OK;
    });
    if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
        progress->Log()->clear();
    }
    frame->SetImportPath(out + "/all.txt");
    // The run's result is the hook's error.
    EXPECT_EQ(frame->ImportCsvFromOneFile(), HResultFromErrno(ENOSPC));
    EXPECT_EQ(ExifTool(Path("a.jpg")).at("IFD0:Make"), "[\"Canon 9\"]");
    // b's stamp is unchanged, so the failed write left its file as it was.
    EXPECT_TRUE(Stamp(Path("b.jpg")) == b);
    EXPECT_EQ(ExifTool(Path("c 100%.jpg")).at("IFD0:Make"), "[\"Pentax 9\"]");
    // No files that ImiFiles looks for remain in the folder after the failed write.
    EXPECT_TRUE(worktest::ImiFiles(folder).empty());
    const std::string log = Log();
    // The log begins with a's success and then b's failure.
    EXPECT_TRUE(log.starts_with(Ok(Path("a.jpg")) + Path("b.jpg") + S(ResId::IDS_LOG_FAILURE))) << log;
    // c's success is followed, after a blank line, by the closing error line with the hook's code.
    EXPECT_NE(log.find(Ok(Path("c 100%.jpg")) + "\n" + "Ошибка(0x8007001c): "), std::string::npos) << log;
    // The unknown tag from b's block is listed even though b's write failed.
    EXPECT_EQ(frame->UneditableTags(), std::vector<std::string>{"/Exif/Image/NoSuchTag"});
    // Saves a picture of the progress dialog after the mixed run.
    guitest::SaveScreenshot(frame->GetProgressDialog(false), "one-file-import-mixed-run");
}

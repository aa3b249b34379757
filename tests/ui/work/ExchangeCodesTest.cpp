// The per-file exports and imports (work codes 10 to 15): files beside the
// images, the template form, imports into every selected file, refused rows
// and the failure of a file of the wrong layout.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QProcess>
#include <QTest>

#include "WorkTestSupport.h"
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiImage.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/model/FileWork.h"

using namespace worktest;
using namespace ZEVUza;

namespace {

// True when part occurs anywhere in text.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Two paths that imports refuse: one with a read-only reason and one with an unknown-tag reason.
// The cases pair them with the line they sit on.
const std::string kRefusedReadOnly = "/Exif/Image/SamplesPerPixel";
const std::string kRefusedUnknown = "/Exif/Image/NoSuchTag";

// A value an import file gives but could not set: its line, path and why.
struct NotSet {
    int line;
    std::string path;
    // A string resource id. NotSetLine loads its text into the log line.
    unsigned reason;
};

// The log line of a file an import could not set every value of: a
// failure, how many, then each value with its line and reason.
std::string NotSetLine(const std::string& file, const std::vector<NotSet>& rows)
{
    std::string text = file + " ... Неудача не записано значений: " + std::to_string(rows.size());
    for (const NotSet& row : rows) {
        text += "\n  строка " + std::to_string(row.line) + ": " + row.path + ": " + LoadResString(row.reason);
    }
    return text + "\n";
}

} // namespace

// TwoPhotos sets dir before anything else uses it, so every test calls it first.
class ExchangeCodesTest : public WorkTest {
protected:
    std::string TwoPhotos(const char* name)
    {
        dir = guitest::ScratchDir(name);
        MakePhoto(dir + "/a.jpg");
        MakePhoto(dir + "/b.jpg");
        return dir;
    }
    std::string dir;
};

TEST_F(ExchangeCodesTest, ExportsWriteAFileBesideEachImage)
{
    TwoPhotos("exports");
    // The images' bytes are kept so the end can show that exports leave the images untouched.
    const auto a = testsupport::ReadBytes(dir + "/a.jpg");
    const auto b = testsupport::ReadBytes(dir + "/b.jpg");
    Open(dir);
    const struct {
        int code;
        const char* extension;
    } cases[] = {{FileWork::kExportXml, ".xml"}, {FileWork::kExportExcel, ".xls"}, {FileWork::kExportCsv, ".txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        // The first round has no dialog yet. Later rounds close the previous one, since each round
        // expects a log holding only its own run.
        if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
            progress->close();
        }
        Select({0, 1}, 0);
        ASSERT_TRUE(Run([&] { frame->StartWork(c.code); }));
        EXPECT_EQ(Log(), dir + "/a.jpg ... Успех \n" + dir + "/b.jpg ... Успех \n\n"
                             + LoadResString(ResId::IDS_EXPORT_DONE_SEPARATE) + "\n"
                             + LoadResString(ResId::IDS_EXPORT_DONE_SEPARATE_2));
        for (const char* name : {"/a.jpg", "/b.jpg"}) {
            const std::string exported = dir + name + c.extension;
            ASSERT_TRUE(std::filesystem::exists(exported)) << exported;
            // More than 100 bytes rules out an empty or stub file.
            EXPECT_GT(std::filesystem::file_size(exported), 100u);
        }
        // ExportPath names b.jpg's export, the last file in list order, even though row 0 is
        // current.
        EXPECT_EQ(frame->ExportPath(), dir + "/b.jpg" + c.extension);
    }
    // The plain export lists tags by path, so the Model tag appears in it. The template run below
    // must leave Model out.
    EXPECT_TRUE(Contains(testsupport::ReadFile(dir + "/a.jpg.txt"), "/Exif/Image/Model"));
    EXPECT_EQ(testsupport::ReadBytes(dir + "/a.jpg"), a);
    EXPECT_EQ(testsupport::ReadBytes(dir + "/b.jpg"), b);
    EXPECT_TRUE(TrashEntries().empty());

    // The template form: only the template's tags; the one-file option's text.
    frame->Settings().exportTemplate.keys = {Key("/File/Main/FilePath"), Key("/Exif/Image/Make")};
    frame->Settings().exportTemplate.useTemplate = 1;
    frame->Settings().options.bOneFileExchange = 1;
    // No null check is needed here: the loop's last run left its dialog open.
    frame->GetProgressDialog(false)->close();
    Select({0, 1}, 0);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kExportCsv); }));
    // This run writes b.jpg.txt again, over the earlier plain export.
    const std::string text = testsupport::ReadFile(dir + "/b.jpg.txt");
    EXPECT_TRUE(Contains(text, "/Exif/Image/Make")) << text;
    EXPECT_FALSE(Contains(text, "/Exif/Image/Model")) << text;
    EXPECT_FALSE(Contains(text, "/Iptc/")) << text;
    EXPECT_TRUE(Contains(Log(), "\n\n" + LoadResString(ResId::IDS_EXPORT_DONE_ONE_FILE) + "\n")) << Log();
}

TEST_F(ExchangeCodesTest, ImportsWriteTheirValuesAndNameEveryValueNotSet)
{
    TwoPhotos("imports");
    const std::string exchange = guitest::ScratchDir("imports-files");
    // The three forms of one change: Artist, plus a ReadOnly tag that no
    // import may set.
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    const std::string xml = exchange + "/in.xml";
    const std::string xls = exchange + "/in.xls";
    const std::string txt = exchange + "/in.txt";
    Open(dir);
    ASSERT_TRUE(set->SetValueFromText(Key("/Exif/Image/Artist"), "From Exchange"));
    // Setting the read-only tag on this standalone set succeeds, so the exported files carry a
    // value that the import must then refuse.
    ASSERT_TRUE(set->SetValueFromText(Key(kRefusedReadOnly.c_str()), "3"));
    ASSERT_TRUE(SUCCEEDED(ExportXmlFile(set.Get(), xml, nullptr)));
    std::string message;
    ASSERT_TRUE(SUCCEEDED(ExportExcelFile(set.Get(), xls, false, nullptr, &message))) << message;
    ASSERT_TRUE(testsupport::WriteFile(txt, "\"/Exif/Image/Artist\", \"From Exchange\"\r\n\"" + kRefusedReadOnly
                                                + "\", \"3\"\r\n\"" + kRefusedUnknown + "\", \"x\"\r\n"));

    const struct {
        int code;
        std::string file;
        std::vector<NotSet> notSet; // named on each file's line
    } cases[] = {
        {FileWork::kImportCsv,
         txt,
         {{2, kRefusedReadOnly, ResId::IDS_IMPORT_SKIP_READ_ONLY},
          {3, kRefusedUnknown, ResId::IDS_IMPORT_SKIP_UNKNOWN_TAG}}},
        {FileWork::kImportXml, xml, {{11, kRefusedReadOnly, ResId::IDS_IMPORT_SKIP_READ_ONLY}}},
        {FileWork::kImportExcel, xls, {{3, kRefusedReadOnly, ResId::IDS_IMPORT_SKIP_READ_ONLY}}},
    };
    // The rounds write "Artist 1", "Artist 2" and "Artist 3", so a value left by an earlier round
    // cannot pass a later round's check.
    int artist = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string value = "Artist " + std::to_string(++artist);
        // Each round writes its own value.
        ASSERT_TRUE(set->SetValueFromText(Key("/Exif/Image/Artist"), value.c_str()));
        // Excel and XML files are exported again from the set. The text file is edited in place
        // instead; it is the first case, so it still holds "From Exchange".
        if (c.code == FileWork::kImportExcel) {
            ASSERT_TRUE(SUCCEEDED(ExportExcelFile(set.Get(), xls, false, nullptr, &message))) << message;
        } else if (c.code == FileWork::kImportXml) {
            ASSERT_TRUE(SUCCEEDED(ExportXmlFile(set.Get(), xml, nullptr)));
        } else {
            std::string content = testsupport::ReadFile(c.file);
            const std::size_t at = content.find("From Exchange");
            ASSERT_NE(at, std::string::npos);
            // 13 is the length of "From Exchange", so the whole old value is replaced by this
            // round's value.
            ASSERT_TRUE(testsupport::WriteFile(c.file, content.replace(at, 13, value)));
        }
        if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
            progress->close();
        }
        frame->SetImportPath(c.file);
        Select({0, 1}, 1);
        // Row 1 is current here. The log still lists a.jpg first, in list order.
        ASSERT_TRUE(Run([&] { frame->StartWork(c.code); }));
        // The values it could set are written, but no file did all that
        // was asked: neither its line nor the end says success. Both files
        // are written; the count says so, and how many values were not.
        EXPECT_EQ(Log(), NotSetLine(dir + "/a.jpg", c.notSet) + NotSetLine(dir + "/b.jpg", c.notSet)
                             + "\n2 из 2 файлов записано, не записано значений: " + std::to_string(2 * c.notSet.size())
                             + "\n");
        for (const char* name : {"/a.jpg", "/b.jpg"}) {
            const ToolTags tags = ExifTool(dir + name);
            EXPECT_EQ(tags.at("IFD0:Artist"), "[\"" + value + "\"]") << name;
            // The read-only tag never reaches either image.
            EXPECT_EQ(tags.count("IFD0:SamplesPerPixel"), 0u) << name;
        }
    }
}

TEST_F(ExchangeCodesTest, AFileOfTheWrongLayoutEndsTheRunAndNamesTheFile)
{
    TwoPhotos("import-layout");
    const auto a = testsupport::ReadBytes(dir + "/a.jpg");
    const auto b = testsupport::ReadBytes(dir + "/b.jpg");
    const std::string txt = guitest::ScratchDir("import-layout-files") + "/wrong.txt";
    ASSERT_TRUE(testsupport::WriteFile(txt, "these are not\r\nthe lines of an exchange file\r\n"));
    Open(dir);
    frame->SetImportPath(txt);
    Select({0, 1}, 0);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportCsv); }));
    const std::string log = Log();
    // rfind at position 0 checks that the log starts with a.jpg's failure line.
    EXPECT_EQ(log.rfind(dir + "/a.jpg ... Неудача ", 0), 0u) << log;
    // The run ends at the first file, so b.jpg never gets a line.
    EXPECT_FALSE(Contains(log, dir + "/b.jpg")) << log;
    // The failure that ended the run, then the count of its files.
    const std::string end = "\n\nОшибка(0x80040903): Неправильный формат файла " + txt
                            + "\n0 из 2 файлов записано, 1 не обработано, 1 не записано\n";
    ASSERT_GE(log.size(), end.size());
    EXPECT_EQ(log.substr(log.size() - end.size()), end) << log;
    // Only one step ran, and both images keep their bytes.
    EXPECT_EQ(frame->steps, 1);
    EXPECT_EQ(testsupport::ReadBytes(dir + "/a.jpg"), a);
    EXPECT_EQ(testsupport::ReadBytes(dir + "/b.jpg"), b);
    EXPECT_TRUE(TrashEntries().empty());
}

TEST_F(ExchangeCodesTest, APerFileImportNamesOnlyItsOwnRefusals)
{
    TwoPhotos("import-own");
    const std::string txt = guitest::ScratchDir("import-own-files") + "/in.txt";
    ASSERT_TRUE(
        testsupport::WriteFile(txt, "\"/Exif/Image/Artist\", \"Own\"\r\n\"" + kRefusedUnknown + "\", \"x\"\r\n"));
    Open(dir);
    // What a one-file import left behind.
    frame->SetUneditableTags({"/Exif/Image/FromAnEarlierImport"});
    frame->SetImportPath(txt);
    Select({0, 1}, 0);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportCsv); }));
    const std::vector<NotSet> notSet = {{2, kRefusedUnknown, ResId::IDS_IMPORT_SKIP_UNKNOWN_TAG}};
    EXPECT_EQ(Log(), NotSetLine(dir + "/a.jpg", notSet) + NotSetLine(dir + "/b.jpg", notSet)
                         + "\n2 из 2 файлов записано, не записано значений: 2\n");
    EXPECT_EQ(frame->UneditableTags(), std::vector<std::string>{kRefusedUnknown});
}

TEST_F(ExchangeCodesTest, AWorkbookNamesEveryRowItCannotSetAndWritesTheRest)
{
    // A workbook made by LibreOffice, as a user would make one: good rows,
    // and an Xmp row, a path without its leading slash and one in lower case.
    TwoPhotos("import-workbook");
    const std::string files = guitest::ScratchDir("import-workbook-files");
    ASSERT_TRUE(testsupport::WriteFile(files + "/Zandrel.csv", "Tag,ValueOfTag\n"
                                                               "/Exif/Image/Artist,Window Workbook\n"
                                                               "/Xmp/DublinCoreSchema/Title,x\n"
                                                               "Exif/Image/Copyright,y\n"
                                                               "/exif/image/make,z\n"
                                                               "/Iptc/Application/City,Tallinn\n"));
    QProcess office;
    // LibreOffice converts the CSV into an .xls in the same folder. The test needs
    // /usr/bin/soffice and waits up to 120 seconds for it.
    office.start("/usr/bin/soffice", {"--headless", "--convert-to", "xls", "--outdir", QString::fromStdString(files),
                                      QString::fromStdString(files + "/Zandrel.csv")});
    ASSERT_TRUE(office.waitForFinished(120000));
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
    const std::string xls = files + "/Zandrel.xls";
    ASSERT_TRUE(std::filesystem::exists(xls));
    const ToolTags before = ExifTool(dir + "/a.jpg");

    Open(dir);
    frame->SetImportPath(xls);
    Select({0, 1}, 0);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportExcel); }));
    // Rows are counted with the header as row 1, so the Xmp row is 3. The path without its leading
    // slash and the lower-case path both get the unknown-tag reason.
    const std::vector<NotSet> notSet = {
        {3, "/Xmp/DublinCoreSchema/Title", ResId::IDS_IMPORT_SKIP_READ_ONLY_FAMILY},
        {4, "Exif/Image/Copyright", ResId::IDS_IMPORT_SKIP_UNKNOWN_TAG},
        {5, "/exif/image/make", ResId::IDS_IMPORT_SKIP_UNKNOWN_TAG},
    };
    EXPECT_EQ(Log(), NotSetLine(dir + "/a.jpg", notSet) + NotSetLine(dir + "/b.jpg", notSet)
                         + "\n2 из 2 файлов записано, не записано значений: 6\n");
    for (const char* name : {"/a.jpg", "/b.jpg"}) {
        SCOPED_TRACE(name);
        const ToolTags tags = ExifTool(dir + name);
        EXPECT_EQ(tags.at("IFD0:Artist"), "[\"Window Workbook\"]");
        EXPECT_EQ(tags.at("IPTC:City"), "[\"Tallinn\"]");
        // The lower-case path set nothing: Make still equals a.jpg's value from before the run.
        EXPECT_EQ(tags.at("IFD0:Make"), before.at("IFD0:Make"));
        EXPECT_EQ(tags.count("IFD0:Copyright"), 0u);
        EXPECT_EQ(tags.count("XMP-dc:Title"), 0u);
    }
}

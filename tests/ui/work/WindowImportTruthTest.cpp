// What the window's imports say and do, judged by the files afterwards
// (ExifTool, their bytes) through the real frame: the import of one file
// for many images names every value it cannot set under its image with its
// line and reason, counts that image as written and ends with the count
// line, in each of its forms; the own wide export of an image without
// Exif, Iptc and Xmp imports as nothing to change; and every Exif and Iptc
// group of an XML document is read, in the per-file import and the one-file
// import alike.
#include <filesystem>

#include <QPlainTextEdit>
#include <QString>

#include "WorkTestSupport.h"
#include "metadata/exchange/ImiExchange.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Oracles.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/model/FileWork.h"

using guitest::Contains;
using namespace worktest;
using namespace ZEVUza;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

std::string Utf8Of(const std::string& utf16File)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16File.data() + 2),
                              static_cast<qsizetype>((utf16File.size() - 2) / 2))
        .toStdString();
}

std::string Utf16File(const std::string& utf8)
{
    const QString text = QString::fromStdString(utf8);
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
    return bytes;
}

// The line `at` stands on.
std::size_t LineOf(const std::string& text, std::size_t at)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

std::string XmlProperty(const char* path, const char* type, const char* value)
{
    return std::string("<Properties><tag>") + path + "</tag><type>" + type + "</type><count>1</count><value>" + value
           + "</value></Properties>";
}

// A workbook of the sheet "Zandrel" with `columns` (TEXT) and `rows`, made
// by our driver.
void WriteSheet(const std::string& path, const std::vector<std::string>& columns,
                const std::vector<std::vector<std::string>>& rows)
{
    CExcelWorkbookWriter workbook;
    std::string message;
    ASSERT_EQ(workbook.Open(path, &message), S_OK) << message;
    ASSERT_TRUE(workbook.Execute("CREATE TABLE Zandrel (" + SqlName(columns[0]) + " TEXT)", &message)) << message;
    for (std::size_t i = 1; i < columns.size(); ++i) {
        ASSERT_TRUE(workbook.Execute("ALTER TABLE Zandrel ADD " + SqlName(columns[i]) + " TEXT", &message)) << message;
    }
    for (const std::vector<std::string>& row : rows) {
        std::string values;
        for (const std::string& cell : row) {
            values += (values.empty() ? "'" : ", '") + SqlText(cell) + "'";
        }
        ASSERT_TRUE(workbook.Execute("INSERT INTO Zandrel VALUES (" + values + ")", &message)) << message;
    }
    ASSERT_EQ(workbook.Commit(&message), S_OK) << message;
}

// A value not set as the log names it: its line, path and why.
struct NotSet {
    std::size_t line;
    std::string path;
    std::string reason;
};

} // namespace

// Two photos exported to one file; a's part edited: its Make changed, an
// FNumber that does not parse and a tag no dictionary knows added. The
// import writes a's Make and names the two values under a, with their lines
// and the true reasons; a is a failure, b is unchanged, and the run ends with
// the count line, never with a success.
TEST_F(WindowImportTruth, OneFileImportsNameEveryValueNotSetUnderItsFile)
{
    // The reason names the form FNumber takes.
    const std::string badValue = "значение \"abc\" не подходит тегу: ожидается дробь n/d из целых чисел от 0 "
                                 "до 4294967295, например 300/1";
    const std::string unknown = LoadResString(ResId::IDS_IMPORT_SKIP_UNKNOWN_TAG);
    enum class Form { Csv, Xml, TallWorkbook, WideWorkbook };
    const struct {
        const char* name;
        Form form;
        HRESULT (CMainFrame::*importFrom)();
    } cases[] = {
        {"text", Form::Csv, &CMainFrame::ImportCsvFromOneFile},
        {"XML", Form::Xml, &CMainFrame::ImportXmlFromOneFile},
        {"tall workbook", Form::TallWorkbook, &CMainFrame::ImportExcelFromOneFile},
        {"wide workbook", Form::WideWorkbook, &CMainFrame::ImportExcelFromOneFile},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoPhotos("import-truth-" + std::to_string(++round));
        const std::string bBytes = ReadFile(b);
        std::string file;
        std::vector<NotSet> notSet;
        switch (c.form) {
        case Form::Csv: {
            file = Export("all.txt", &CMainFrame::ExportCsvToOneFile);
            std::string text = ReadFile(file);
            Replace(text, "\"/Exif/Image/Make\", \"Canon\"", "\"/Exif/Image/Make\", \"Imported\"");
            const std::string marker = "\"/File/Main/FilePath\", \"" + a + "\"\r\n";
            const std::size_t at = text.find(marker) + marker.size();
            text.insert(at, "\"/Exif/Photo/FNumber\", \"abc\"\r\n\"/Exif/Image/Bogus\", \"x\"\r\n");
            notSet = {{LineOf(text, at), "/Exif/Photo/FNumber", badValue},
                      {LineOf(text, at) + 1, "/Exif/Image/Bogus", unknown}};
            ASSERT_TRUE(WriteFile(file, text));
            break;
        }
        case Form::Xml: {
            file = Export("all.xml", &CMainFrame::ExportXmlToOneFile);
            std::string text = Utf8Of(ReadFile(file));
            Replace(text, "<value>Canon</value>", "<value>Imported</value>");
            const std::size_t at = text.find("<ExifInfo>") + std::string("<ExifInfo>").size();
            text.insert(at, "\r\n" + XmlProperty("/Exif/Photo/FNumber", "urational", "abc") + "\r\n"
                                + XmlProperty("/Exif/Image/Bogus", "ascii", "x"));
            notSet = {{LineOf(text, at) + 1, "/Exif/Photo/FNumber", badValue},
                      {LineOf(text, at) + 2, "/Exif/Image/Bogus", unknown}};
            ASSERT_TRUE(WriteFile(file, Utf16File(text)));
            break;
        }
        case Form::TallWorkbook: {
            // The text export's rows as a tall sheet, as a user keeps one.
            const std::string text = Export("all.txt", &CMainFrame::ExportCsvToOneFile);
            ParsedImport exported;
            std::string message;
            ASSERT_EQ(ReadTextImport(text, exported, message, ImportFor::ManyImages), S_OK) << message;
            std::vector<std::vector<std::string>> rows;
            bool made = false;
            for (const ImportedValue& value : exported.values) {
                if (value.path == kFilePathTag && !rows.empty()) {
                    rows.push_back({"", ""});
                }
                rows.push_back({value.path, value.text});
                if (value.path == "/Exif/Image/Make" && !made) {
                    rows.back()[1] = "Imported";
                    made = true;
                }
                if (value.path == kFilePathTag && value.text == a) {
                    // The header is row 1.
                    rows.push_back({"/Exif/Photo/FNumber", "abc"});
                    notSet.push_back({rows.size() + 1, "/Exif/Photo/FNumber", badValue});
                    rows.push_back({"/Exif/Image/Bogus", "x"});
                    notSet.push_back({rows.size() + 1, "/Exif/Image/Bogus", unknown});
                }
            }
            file = dir + "-files/tall.xls";
            WriteSheet(file, {"Tag", "ValueOfTag"}, rows);
            break;
        }
        case Form::WideWorkbook:
            // As the template's wide export writes one: a record per image,
            // a column per tag, empty where an image lacks the tag.
            file = dir + "-files/wide.xls";
            std::filesystem::create_directories(dir + "-files");
            WriteSheet(file, {"_File_Main_FilePath", "_Exif_Image_Make", "_Exif_Image_Bogus", "_Exif_Photo_FNumber"},
                       {{a, "Imported", "x", "abc"}, {b, "Canon", "", ""}});
            notSet = {{2, "/Exif/Image/Bogus", unknown}, {2, "/Exif/Photo/FNumber", badValue}};
            for (NotSet& row : notSet) {
                // A wide sheet names its columns.
                std::replace(row.path.begin(), row.path.end(), '/', '_');
            }
            break;
        }
        frame->SetImportPath(file);
        EXPECT_EQ((frame.get()->*c.importFrom)(), E_IMI_WRITE_NOT_SUPPORTED) << Log();

        std::string aLine = a + Text(ResId::IDS_LOG_FAILURE) + "не записано значений: 2";
        for (const NotSet& row : notSet) {
            aLine += "\n  строка " + std::to_string(row.line) + ": " + row.path + ": " + row.reason;
        }
        EXPECT_EQ(Log(), aLine + "\n" + b + Text(ResId::IDS_LOG_UNCHANGED) + "\n\n"
                             + "1 из 2 файлов записано, 1 без изменений, не записано значений: 2\n");
        EXPECT_FALSE(Contains(Log(), "Успех")) << Log();
        EXPECT_FALSE(Contains(Log(), Text(ResId::IDS_IMPORT_DONE))) << Log();
        EXPECT_FALSE(Contains(Log(), Text(ResId::IDS_TAG_NOT_EDITABLE))) << Log();
        // The value that could be set is written, and nothing else changed.
        const ToolTags tags = ExifTool(a);
        EXPECT_EQ(Tag(tags, "IFD0:Make"), "[\"Imported\"]");
        EXPECT_EQ(Tag(tags, "ExifIFD:FNumber"), "<missing>");
        EXPECT_EQ(ReadFile(b), bBytes);
        if (c.form == Form::Csv) {
            CProgressDialog* progress = frame->GetProgressDialog(false);
            ASSERT_NE(progress, nullptr);
            progress->resize(1100, 320);
            EXPECT_FALSE(guitest::SaveScreenshot(progress, "window_import_truth_values_not_set").empty());
        }
    }
}

// The wide workbook of an image without Exif, Iptc and XMP holds File
// columns alone: imported, per file and one file for many, it is a file
// with nothing to change, not a file with nothing to import.
TEST_F(WindowImportTruth, AFileOnlyWideExportImportsWithNoChange)
{
    const struct {
        const char* name;
        bool oneFile;
    } cases[] = {{"per file", false}, {"one file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir = guitest::ScratchDir(std::string("file-only-") + (c.oneFile ? "one" : "per"));
        a = dir + "/a.jpg";
        ASSERT_TRUE(guitest::MakeJpeg(a, 32, 24));
        const std::string bytes = ReadFile(a);
        Open(dir);
        frame->Settings().options.bExcelTagNamesInFirstRow = 1;
        frame->Settings().options.bOneFileExchange = c.oneFile ? 1 : 0;
        Select({0}, 0);
        std::string file;
        if (c.oneFile) {
            frame->Settings().exportTemplate.keys = {Key("/File/Main/FilePath"), Key("/File/Main/FileSize")};
            frame->Settings().exportTemplate.useTemplate = 1;
            file = dir + "-wide.xls";
            frame->SetExportPath(file);
            ASSERT_EQ(frame->ExportExcelToOneFile(), S_OK) << Log();
            ClearLog();
            frame->SetImportPath(file);
            EXPECT_EQ(frame->ImportExcelFromOneFile(), S_OK) << Log();
        } else {
            ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kExportExcel); }));
            file = a + ".xls";
            ClearLog();
            Select({0}, 0);
            frame->SetImportPath(file);
            ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportExcel); }));
        }
        ParsedImport parsed;
        std::string message;
        ASSERT_EQ(ReadExcelImport(file, parsed, message, true), S_OK) << message;
        ASSERT_TRUE(parsed.values.empty());
        EXPECT_EQ(Log(), a + Text(ResId::IDS_LOG_UNCHANGED) + "\n\n" + Text(ResId::IDS_RUN_NOTHING_CHANGED) + "\n");
        EXPECT_EQ(ReadFile(a), bytes);
        EXPECT_TRUE(TrashEntries().empty());
    }
}

// A document with two ExifInfo groups, an IptcInfo group between them: the
// per-file import applies them all in document order; the one-file import
// applies each image's groups to its image. A Properties element under an
// element of another name refuses the document with its line, on both roads.
TEST_F(WindowImportTruth, EveryExifGroupOfAnXmlDocumentIsRead)
{
    TwoPhotos("xml-groups");
    const std::string files = guitest::ScratchDir("xml-groups-files");
    const auto group = [](const char* name, const std::string& properties) {
        return std::string("<") + name + ">\r\n" + properties + "\r\n</" + name + ">\r\n";
    };
    const auto document = [](const std::string& groups) {
        return Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Export>\r\n" + groups + "</Export>\r\n");
    };
    const std::string perFile = files + "/per-file.xml";
    ASSERT_TRUE(
        WriteFile(perFile, document(group("ExifInfo", XmlProperty("/Exif/Image/Artist", "ascii", "First"))
                                    + group("IptcInfo", XmlProperty("/Iptc/Application/City", "ascii", "Riga"))
                                    + group("ExifInfo", XmlProperty("/Exif/Image/Copyright", "ascii", "Second")))));
    const std::string oneFile = files + "/one-file.xml";
    ASSERT_TRUE(
        WriteFile(oneFile, document(group("FileInfo", XmlProperty("/File/Main/FilePath", "ascii", b.c_str()))
                                    + group("ExifInfo", XmlProperty("/Exif/Image/Artist", "ascii", "B first"))
                                    + group("ExifInfo", XmlProperty("/Exif/Image/Copyright", "ascii", "B second"))
                                    + group("FileInfo", XmlProperty("/File/Main/FilePath", "ascii", a.c_str()))
                                    + group("IptcInfo", XmlProperty("/Iptc/Application/City", "ascii", "Vilnius"))
                                    + group("ExifInfo", XmlProperty("/Exif/Image/Copyright", "ascii", "A second")))));

    // Per file, into both photos.
    frame->Settings().options.bOneFileExchange = 0;
    frame->SetImportPath(perFile);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportXml); }));
    EXPECT_EQ(Log(), a + Text(ResId::IDS_LOG_SUCCESS) + "\n" + b + Text(ResId::IDS_LOG_SUCCESS) + "\n\n"
                         + Text(ResId::IDS_IMPORT_DONE) + "\n");
    for (const std::string& photo : {a, b}) {
        const ToolTags tags = ExifTool(photo);
        EXPECT_EQ(Tag(tags, "IFD0:Artist"), "[\"First\"]") << photo;
        EXPECT_EQ(Tag(tags, "IPTC:City"), "[\"Riga\"]") << photo;
        EXPECT_EQ(Tag(tags, "IFD0:Copyright"), "[\"Second\"]") << photo;
    }

    // One file for both: each image its own groups.
    ClearLog();
    frame->Settings().options.bOneFileExchange = 1;
    Select({0, 1}, 0);
    frame->SetImportPath(oneFile);
    EXPECT_EQ(frame->ImportXmlFromOneFile(), S_OK) << Log();
    EXPECT_EQ(Log(), b + Text(ResId::IDS_LOG_SUCCESS) + "\n" + a + Text(ResId::IDS_LOG_SUCCESS) + "\n\n"
                         + Text(ResId::IDS_IMPORT_DONE) + "\n");
    const ToolTags aTags = ExifTool(a);
    EXPECT_EQ(Tag(aTags, "IFD0:Artist"), "[\"First\"]");
    EXPECT_EQ(Tag(aTags, "IPTC:City"), "[\"Vilnius\"]");
    EXPECT_EQ(Tag(aTags, "IFD0:Copyright"), "[\"A second\"]");
    const ToolTags bTags = ExifTool(b);
    EXPECT_EQ(Tag(bTags, "IFD0:Artist"), "[\"B first\"]");
    EXPECT_EQ(Tag(bTags, "IPTC:City"), "[\"Riga\"]");
    EXPECT_EQ(Tag(bTags, "IFD0:Copyright"), "[\"B second\"]");

    // Markup of its own out of its place: refused on both roads, naming
    // its line (the fourth: declaration, root, the other element).
    const std::string misplaced = files + "/misplaced.xml";
    ASSERT_TRUE(WriteFile(misplaced, document(group("Other", XmlProperty("/Exif/Image/Artist", "ascii", "Lost"))
                                              + group("ExifInfo", XmlProperty("/Exif/Image/Make", "ascii", "X")))));
    const std::string aBytes = ReadFile(a);
    const std::string why = FormatResString(ResId::IDS_IMPORT_XML_MARKUP, {misplaced, "4", "<Properties>"});
    frame->SetImportPath(misplaced);
    ClearLog();
    EXPECT_EQ(frame->ImportXmlFromOneFile(), E_IMI_BAD_FORMAT);
    EXPECT_TRUE(Contains(Log(), misplaced + Text(ResId::IDS_LOG_FAILURE) + why + "\n")) << Log();
    frame->Settings().options.bOneFileExchange = 0;
    ClearLog();
    Select({0, 1}, 0);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportXml); }));
    EXPECT_TRUE(Contains(Log(), a + Text(ResId::IDS_LOG_FAILURE) + misplaced + ": " + why + "\n")) << Log();
    EXPECT_EQ(ReadFile(a), aBytes);
}

// A value is the whole text of its element, on the per-file and the
// one-file import alike: a CDATA section joins the text around it and a
// comment is left out; an element inside a value refuses the document,
// naming its line, with every photo as it was.
TEST_F(WindowImportTruth, AnXmlValueIsTheWholeTextOfItsElement)
{
    TwoPhotos("xml-whole-text");
    const std::string files = guitest::ScratchDir("xml-whole-text-files");
    const auto document = [](const std::string& groups) {
        return Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Export>\r\n" + groups + "</Export>\r\n");
    };
    const std::string texts = "<ExifInfo>\r\n" + XmlProperty("/Exif/Image/Artist", "ascii", "A<![CDATA[ & B]]>")
                              + "\r\n" + XmlProperty("/Exif/Image/Copyright", "ascii", "C<!--x-->1")
                              + "\r\n</ExifInfo>\r\n";
    const std::string perFile = files + "/per-file.xml";
    ASSERT_TRUE(WriteFile(perFile, document(texts)));
    const std::string oneFile = files + "/one-file.xml";
    ASSERT_TRUE(WriteFile(oneFile, document("<FileInfo>\r\n" + XmlProperty("/File/Main/FilePath", "ascii", b.c_str())
                                            + "\r\n</FileInfo>\r\n" + texts)));
    // The element stands on the fifth line: declaration, root, group, the
    // Artist, the Copyright.
    const std::string child = files + "/child.xml";
    ASSERT_TRUE(WriteFile(child, document("<ExifInfo>\r\n" + XmlProperty("/Exif/Image/Artist", "ascii", "Kept") + "\r\n"
                                          + XmlProperty("/Exif/Image/Copyright", "ascii", "<b>1</b>A")
                                          + "\r\n</ExifInfo>\r\n")));

    frame->Settings().options.bOneFileExchange = 0;
    frame->SetImportPath(perFile);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportXml); }));
    EXPECT_EQ(Log(), a + Text(ResId::IDS_LOG_SUCCESS) + "\n" + b + Text(ResId::IDS_LOG_SUCCESS) + "\n\n"
                         + Text(ResId::IDS_IMPORT_DONE) + "\n");
    for (const std::string& photo : {a, b}) {
        const ToolTags tags = ExifTool(photo);
        EXPECT_EQ(Tag(tags, "IFD0:Artist"), "[\"A & B\"]") << photo;
        EXPECT_EQ(Tag(tags, "IFD0:Copyright"), "[\"C1\"]") << photo;
    }

    // The one-file import: b's part.
    std::string text = Utf8Of(ReadFile(oneFile));
    Replace(text, "A<![CDATA[ & B]]>", "D<![CDATA[ <&> ]]>E");
    ASSERT_TRUE(WriteFile(oneFile, Utf16File(text)));
    frame->Settings().options.bOneFileExchange = 1;
    Select({0, 1}, 0);
    frame->SetImportPath(oneFile);
    ClearLog();
    EXPECT_EQ(frame->ImportXmlFromOneFile(), S_OK) << Log();
    const ToolTags bTags = ExifTool(b);
    EXPECT_EQ(Tag(bTags, "IFD0:Artist"), "[\"D <&> E\"]");
    EXPECT_EQ(Tag(bTags, "IFD0:Copyright"), "[\"C1\"]");

    // An element inside a value: refused on both roads, the photos as they were.
    const std::string aBytes = ReadFile(a);
    const std::string bBytes = ReadFile(b);
    const std::size_t trashed = TrashEntries().size();
    const std::string why = FormatResString(ResId::IDS_IMPORT_XML_IN_VALUE, {child, "5", "<b>", "<value>"});
    frame->SetImportPath(child);
    ClearLog();
    EXPECT_EQ(frame->ImportXmlFromOneFile(), E_IMI_BAD_FORMAT);
    EXPECT_TRUE(Contains(Log(), child + Text(ResId::IDS_LOG_FAILURE) + why + "\n")) << Log();
    frame->Settings().options.bOneFileExchange = 0;
    ClearLog();
    Select({0, 1}, 0);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportXml); }));
    EXPECT_TRUE(Contains(Log(), a + Text(ResId::IDS_LOG_FAILURE) + child + ": " + why + "\n")) << Log();
    EXPECT_EQ(ReadFile(a), aBytes);
    EXPECT_EQ(ReadFile(b), bBytes);
    EXPECT_EQ(TrashEntries().size(), trashed);
}

// A document nested far deeper than any export is refused before it is
// parsed, on the per-file and the one-file import alike, naming the line
// of the first element past the bound; every photo as it was.
TEST_F(WindowImportTruth, ADeeplyNestedXmlIsRefusedOnBothRoads)
{
    TwoPhotos("xml-nested");
    const std::string files = guitest::ScratchDir("xml-nested-files");
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Export>\r\n<FileInfo>\r\n"
                       + XmlProperty("/File/Main/FilePath", "ascii", b.c_str()) + "\r\n</FileInfo>\r\n<ExifInfo>\r\n";
    for (int i = 0; i < 50000; ++i) {
        text += "<a>";
    }
    const std::string nested = files + "/nested.xml";
    ASSERT_TRUE(WriteFile(nested, Utf16File(text)));
    const std::string aBytes = ReadFile(a);
    const std::string bBytes = ReadFile(b);
    const std::size_t trashed = TrashEntries().size();
    // Export and ExifInfo are the first two levels: the 63rd "a" is the
    // 65th, on the seventh line.
    const std::string why = FormatResString(ResId::IDS_IMPORT_XML_TOO_DEEP, {nested, "7", "64"});

    frame->Settings().options.bOneFileExchange = 1;
    Select({0, 1}, 0);
    frame->SetImportPath(nested);
    ClearLog();
    EXPECT_EQ(frame->ImportXmlFromOneFile(), E_IMI_BAD_FORMAT);
    EXPECT_TRUE(Contains(Log(), nested + Text(ResId::IDS_LOG_FAILURE) + why + "\n")) << Log();
    frame->Settings().options.bOneFileExchange = 0;
    ClearLog();
    Select({0, 1}, 0);
    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportXml); }));
    EXPECT_TRUE(Contains(Log(), a + Text(ResId::IDS_LOG_FAILURE) + nested + ": " + why + "\n")) << Log();
    EXPECT_EQ(ReadFile(a), aBytes);
    EXPECT_EQ(ReadFile(b), bBytes);
    EXPECT_EQ(TrashEntries().size(), trashed);
}

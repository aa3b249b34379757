// The export and import commands and the exports into one file: the file
// dialogs, the routes with option [5] off, and every form of export read
// back by an independent reader.
#include <sys/stat.h>

#include <QTest>

#include "OneFileTestSupport.h"
#include "metadata/XmlFile.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/model/FileWork.h"

using namespace exchangetest;

namespace {

// Builds the log line a run writes for one image that went through: the path, the success resource
// string, then a newline. Tests concatenate these in list order to match a whole log.
std::string Ok(const std::string& path)
{
    return path + LoadResString(ResId::IDS_LOG_SUCCESS) + "\n";
}
// The closing text of a one-file export run, with a blank line before it; a full log is the
// per-image lines followed by this.
const std::string kExported = "\n" + LoadResString(ResId::IDS_EXPORT_DONE_ONE_FILE) + "\n";

} // namespace

// Each export and import command must either open its file dialog (option [5] on) or start the
// worker run (option [5] off), and a cancelled dialog must leave both stored paths alone.
TEST_F(OneFileTest, CommandsAskForTheirFileOrStartTheWorkerRun)
{
    // Opens the fixture folder; every dialog request below is expected to start in it.
    Open();
    using Command = void (CMainFrame::*)();
    // One row per command: whether it asks for a save or an open dialog, the dialog's expected
    // suffix, default name, first filter and overwrite flag, and the code the frame records in
    // started when its worker run begins.
    const struct Case {
        const char* name;
        Command command;
        bool save;
        const char* suffix;
        const char* defaultName;
        const char* filter;
        const char* pattern;
        // Only checked for save dialogs; the import rows carry false just to fill the field.
        bool askBeforeOverwrite;
        // Compared as the single element of frame->started in the option [5] off half of the loop.
        int code;
    } cases[] = {
        {"xml export", &CMainFrame::OnExportXml, true, "xml", "Export_XML", "XML Files (*.xml)", "*.xml", true, 10},
        {"excel export", &CMainFrame::OnExportExcel, true, "xls", "Export_Excel", "Microsoft Office Excel (*.xls)",
         "*.xls", false, 12},
        {"text export", &CMainFrame::OnExportCsv, true, "txt", "Export_CSV", "Text Files (*.txt)", "*.txt", true, 14},
        {"xml import", &CMainFrame::OnImportXml, false, "xml", "", "XML Files (*.xml)", "*.xml", false, 11},
        {"excel import", &CMainFrame::OnImportExcel, false, "xls", "", "Microsoft Office Excel (*.xls)", "*.xls", false,
         13},
        {"text import", &CMainFrame::OnImportCsv, false, "txt", "", "Text Files (*.txt)", "*.txt", false, 15},
    };
    // Each pass resets both paths, the recorded requests and the answer, so one command's
    // leftovers cannot satisfy the next command's checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Option [5] on, Cancel: the request, nothing else.
        frame->Settings().options.bOneFileExchange = 1;
        // The "unchanged" markers show that a cancelled dialog wrote neither path.
        frame->SetExportPath("unchanged");
        frame->SetImportPath("unchanged");
        dialogs.requests.clear();
        // With no answer the dialog stub gives nothing back, which is the Cancel case.
        dialogs.answer.clear();
        (frame.get()->*c.command)();
        // Exactly one request: the command asks once and does not ask again after Cancel.
        ASSERT_EQ(dialogs.requests.size(), 1u);
        const FileDialogRequest& r = dialogs.requests[0].request;
        EXPECT_EQ(dialogs.requests[0].save, c.save);
        EXPECT_EQ(r.defaultSuffix.toStdString(), c.suffix);
        EXPECT_EQ(r.defaultName.toStdString(), c.defaultName);
        // Two filters in this order: the form's own, then the all-files fallback.
        ASSERT_EQ(r.filters.size(), 2u);
        EXPECT_EQ(r.filters[0].first.toStdString(), c.filter);
        EXPECT_EQ(r.filters[0].second.toStdString(), c.pattern);
        EXPECT_EQ(r.filters[1].first.toStdString(), "All Files (*.*)");
        EXPECT_EQ(r.filters[1].second.toStdString(), "*.*");
        if (c.save) {
            EXPECT_EQ(r.askBeforeOverwrite, c.askBeforeOverwrite);
        }
        // folder is the opened image folder, so each dialog starts where the images are.
        EXPECT_EQ(r.startFolder.toStdString(), folder);
        EXPECT_EQ(frame->ExportPath(), "unchanged");
        EXPECT_EQ(frame->ImportPath(), "unchanged");
        // Called with false and expected to be null: after Cancel there is no progress dialog, so
        // no run began.
        EXPECT_EQ(frame->GetProgressDialog(false), nullptr);

        // Option [5] off: exports start the worker at once, imports after
        // their dialog, with the chosen file as the import path.
        frame->Settings().options.bOneFileExchange = 0;
        dialogs.requests.clear();
        // The chosen name has a space and a non-ASCII letter, so the import path check below shows
        // the name is kept exactly.
        dialogs.answer = QString::fromStdString(out + "/chosen ü.file");
        frame->started.clear();
        (frame.get()->*c.command)();
        // Exactly one worker run with this command's code; exports start it with no dialog
        // (requests stays empty), imports only after their dialog.
        EXPECT_EQ(frame->started, std::vector<int>{c.code});
        EXPECT_EQ(dialogs.requests.size(), c.save ? 0u : 1u);
        if (!c.save) {
            EXPECT_EQ(frame->ImportPath(), out + "/chosen ü.file");
        }
    }

    // Option [5] on, OK: the chosen name is the export path and the export runs.
    frame->Settings().options.bOneFileExchange = 1;
    // With option [5] on and a name given, the export runs in the call itself: started stays empty
    // and the file can be read right after.
    dialogs.answer = QString::fromStdString(out + "/chosen.xml");
    frame->started.clear();
    frame->OnExportXml();
    EXPECT_EQ(frame->ExportPath(), out + "/chosen.xml");
    EXPECT_TRUE(frame->started.empty());
    // Nine children are three images times the FileInfo/ExifInfo/IptcInfo triple that the next
    // test checks in detail.
    EXPECT_EQ(ReadXml(out + "/chosen.xml").children.size(), 9u);
}

// Exports the fixture's three images in every form (XML, text, tall and wide workbook, with and
// without a template) and reads each file back with readers that do not share the export code.
TEST_F(OneFileTest, ExportsOfEveryFormReadBack)
{
    Open();
    const std::string a = Path("a.jpg");
    const std::string b = Path("b.jpg");
    // This name has a space and a percent sign, so a path that needs quoting or escaping must
    // still reach every file intact.
    const std::string c = Path("c 100%.jpg");
    // The template: the file path, two Exif tags and the keyword list; later sections switch it on
    // with UseTemplate.
    const std::vector<const char*> templ = {"/File/Main/FilePath", "/Exif/Image/Artist", "/Exif/Image/Make",
                                            "/Iptc/Application/Keywords"};

    // XML, plain: a FileInfo/ExifInfo/IptcInfo triple per image, UTF-16LE
    // with a byte-order mark and CR LF.
    frame->SetExportPath(out + "/plain.xml");
    EXPECT_EQ(frame->ExportXmlToOneFile(), S_OK);
    // One success line per image in list order a, b, c, then the closing text.
    EXPECT_EQ(Log(), Ok(a) + Ok(b) + Ok(c) + kExported);
    const std::string xmlBytes = ReadFile(out + "/plain.xml");
    // At least four bytes, so the substr below cannot throw on a short or empty file.
    ASSERT_GE(xmlBytes.size(), 4u);
    // The byte-order mark FF FE followed by '<' as one UTF-16LE unit; the explicit length 4 keeps
    // the embedded zero byte.
    EXPECT_EQ(xmlBytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    // CR LF as two UTF-16LE units.
    EXPECT_NE(xmlBytes.find(std::string("\r\0\n\0", 4)), std::string::npos);
    XmlRead xml = ReadXml(out + "/plain.xml");
    EXPECT_EQ(xml.root, "Export");
    EXPECT_EQ(xml.children, (std::vector<std::string>{"FileInfo", "ExifInfo", "IptcInfo", "FileInfo", "ExifInfo",
                                                      "IptcInfo", "FileInfo", "ExifInfo", "IptcInfo"}));
    // groups holds one list of tag/value pairs per child element, in the same order as children.
    ASSERT_EQ(xml.groups.size(), 9u);
    // Every third group, at index 0, 3 and 6, is a FileInfo; its first pair must be the path of
    // image i.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_FALSE(xml.groups[3 * i].empty());
        EXPECT_EQ(xml.groups[3 * i][0], (std::pair<std::string, std::string>{"/File/Main/FilePath", (i == 0   ? a
                                                                                                     : i == 1 ? b
                                                                                                              : c)}));
    }
    // groups[1] is a's ExifInfo; it must hold the artist value kArtist, which contains quotes, an
    // apostrophe and a newline.
    EXPECT_NE(std::find(xml.groups[1].begin(), xml.groups[1].end(),
                        std::pair<std::string, std::string>{"/Exif/Image/Artist", kArtist}),
              xml.groups[1].end());
    // groups[5] is b's IptcInfo: three separate Keywords pairs, not one joined value.
    EXPECT_EQ(std::count_if(xml.groups[5].begin(), xml.groups[5].end(),
                            [](const auto& p) { return p.first == "/Iptc/Application/Keywords"; }),
              3);
    // groups[8] is c's IptcInfo, empty in the plain form, which writes no placeholders for tags an
    // image lacks.
    EXPECT_TRUE(xml.groups[8].empty());

    // XML, template: the template's tags only, the file path first.
    UseTemplate(templ);
    frame->SetExportPath(out + "/template.xml");
    EXPECT_EQ(frame->ExportXmlToOneFile(), S_OK);
    xml = ReadXml(out + "/template.xml");
    ASSERT_EQ(xml.groups.size(), 9u);
    // groups[6] is c's FileInfo: the template keeps only its one File tag.
    EXPECT_EQ(xml.groups[6], (std::vector<std::pair<std::string, std::string>>{{"/File/Main/FilePath", c}}));
    // A template tag that the image lacks is written as "<undefined>" rather than left out; c has
    // no Artist.
    EXPECT_EQ(xml.groups[7], (std::vector<std::pair<std::string, std::string>>{{"/Exif/Image/Artist", "<undefined>"},
                                                                               {"/Exif/Image/Make", "Pentax"}}));
    // Every keyword of b, as in the plain form (read back, fewer rows would
    // remove keywords).
    EXPECT_EQ(xml.groups[5], (std::vector<std::pair<std::string, std::string>>{{"/Iptc/Application/Keywords", "a"},
                                                                               {"/Iptc/Application/Keywords", "b"},
                                                                               {"/Iptc/Application/Keywords", "c"}}));

    // Text, template, two images: byte for byte.
    SelectRows({0, 2});
    // Only rows 0 and 2, a and c, are exported here.
    frame->SetExportPath(out + "/template.txt");
    EXPECT_EQ(frame->ExportCsvToOneFile(), S_OK);
    // Each line is the quoted tag path, a comma and a space, the quoted value, then CR LF. A
    // double quote inside a value is doubled, a newline stays inside the quotes, and every image
    // block ends with an empty line.
    const std::string expected = "\"/File/Main/FilePath\", \"" + a
                                 + "\"\r\n"
                                   "\"/Exif/Image/Artist\", \"Smith, O'Neil \"\"Q\"\"\nИванов\"\r\n"
                                   "\"/Exif/Image/Make\", \"Canon\"\r\n"
                                   "\"/Iptc/Application/Keywords\", \"<undefined>\"\r\n"
                                   "\r\n"
                                   "\"/File/Main/FilePath\", \""
                                 + c
                                 + "\"\r\n"
                                   "\"/Exif/Image/Artist\", \"<undefined>\"\r\n"
                                   "\"/Exif/Image/Make\", \"Pentax\"\r\n"
                                   "\"/Iptc/Application/Keywords\", \"<undefined>\"\r\n"
                                   "\r\n";
    // A byte-for-byte check, so the quoting, the line ends and the trailing empty line are all
    // fixed.
    EXPECT_EQ(ReadFile(out + "/template.txt"), expected);
    // Puts the selection back to all three images for the sections that follow.
    SelectAll();

    // Text, plain: each image's lines, then an empty line.
    frame->Settings().exportTemplate.useTemplate = 0;
    // Template off, so every tag of each image is written.
    frame->SetExportPath(out + "/plain.txt");
    EXPECT_EQ(frame->ExportCsvToOneFile(), S_OK);
    const std::string text = ReadFile(out + "/plain.txt");
    // rfind from position 0 only matches at the start, so the text must begin with a's file path
    // line.
    EXPECT_EQ(text.rfind("\"/File/Main/FilePath\", \"" + a + "\"\r\n", 0), 0u);
    // b's block comes straight after an empty line, so a's block and its separator come first.
    EXPECT_NE(text.find("\r\n\r\n\"/File/Main/FilePath\", \"" + b + "\"\r\n"), std::string::npos);
    // In the plain text form each keyword is a line of its own, as in the XML.
    EXPECT_NE(text.find("\"/Iptc/Application/Keywords\", \"c\"\r\n"), std::string::npos);
    // The file ends with the last image's separator; every block, the last included, is followed
    // by an empty line.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");

    // Workbook, tall and plain: Tag/ValueOfTag, an empty row after each image.
    frame->SetExportPath(out + "/tall.xls");
    // A tall sheet: one Tag/ValueOfTag row per tag under a header.
    EXPECT_EQ(frame->ExportExcelToOneFile(), S_OK);
    SheetRead sheet = ReadSheet(out + "/tall.xls");
    // The export names its sheet "Zandrel"; the import test looks for "Zandrel$" in the driver's
    // message when this sheet is missing.
    EXPECT_EQ(sheet.name, "Zandrel");
    ASSERT_FALSE(sheet.rows.empty());
    EXPECT_EQ(sheet.rows[0], (std::vector<std::string>{"Tag", "ValueOfTag"}));
    // Collects the rows of two empty cells after the header; each one closes an image.
    std::vector<std::size_t> separators;
    for (std::size_t r = 1; r < sheet.rows.size(); ++r) {
        if (sheet.rows[r] == std::vector<std::string>{"", ""}) {
            separators.push_back(r);
        }
    }
    // Three images give three separators, and the last is the final row, so each earlier separator
    // is followed by the next image's path row.
    ASSERT_EQ(separators.size(), 3u);
    EXPECT_EQ(separators.back(), sheet.rows.size() - 1);
    EXPECT_EQ(sheet.rows[1], (std::vector<std::string>{"/File/Main/FilePath", a}));
    EXPECT_EQ(sheet.rows[separators[0] + 1], (std::vector<std::string>{"/File/Main/FilePath", b}));
    EXPECT_EQ(sheet.rows[separators[1] + 1], (std::vector<std::string>{"/File/Main/FilePath", c}));

    // Workbook, tall with template; option [6] without the template is tall too.
    frame->Settings().options.bExcelTagNamesInFirstRow = 1;
    // Option [6] on but the template off: the sheet is still tall.
    frame->SetExportPath(out + "/tall-option6.xls");
    EXPECT_EQ(frame->ExportExcelToOneFile(), S_OK);
    EXPECT_EQ(ReadSheet(out + "/tall-option6.xls").rows[0], (std::vector<std::string>{"Tag", "ValueOfTag"}));
    // Off again, so this template export is tall as well; only both together give the wide form
    // further down.
    frame->Settings().options.bExcelTagNamesInFirstRow = 0;
    UseTemplate(templ);
    frame->SetExportPath(out + "/tall-template.xls");
    EXPECT_EQ(frame->ExportExcelToOneFile(), S_OK);
    sheet = ReadSheet(out + "/tall-template.xls");
    // With the template each image gives its template rows in order, a missing tag as
    // "<undefined>" and b's keywords as three rows, then an empty row.
    EXPECT_EQ(sheet.rows, (std::vector<std::vector<std::string>>{{"Tag", "ValueOfTag"},
                                                                 {"/File/Main/FilePath", a},
                                                                 {"/Exif/Image/Artist", kArtist},
                                                                 {"/Exif/Image/Make", "Canon"},
                                                                 {"/Iptc/Application/Keywords", "<undefined>"},
                                                                 {"", ""},
                                                                 {"/File/Main/FilePath", b},
                                                                 {"/Exif/Image/Artist", "<undefined>"},
                                                                 {"/Exif/Image/Make", "Nikon"},
                                                                 {"/Iptc/Application/Keywords", "a"},
                                                                 {"/Iptc/Application/Keywords", "b"},
                                                                 {"/Iptc/Application/Keywords", "c"},
                                                                 {"", ""},
                                                                 {"/File/Main/FilePath", c},
                                                                 {"/Exif/Image/Artist", "<undefined>"},
                                                                 {"/Exif/Image/Make", "Pentax"},
                                                                 {"/Iptc/Application/Keywords", "<undefined>"},
                                                                 {"", ""}}));

    // Workbook, wide: a row per image, the apostrophe single, a missing tag
    // empty, the keywords in one cell.
    frame->Settings().options.bExcelTagNamesInFirstRow = 1;
    // Template and option [6] together give the wide form.
    frame->SetExportPath(out + "/wide.xls");
    EXPECT_EQ(frame->ExportExcelToOneFile(), S_OK);
    sheet = ReadSheet(out + "/wide.xls");
    // The header is the template's paths with each slash turned into an underscore, in template
    // order; a missing tag is an empty cell, not "<undefined>", and b's keywords are joined with
    // "; ".
    EXPECT_EQ(sheet.rows, (std::vector<std::vector<std::string>>{{"_File_Main_FilePath", "_Exif_Image_Artist",
                                                                  "_Exif_Image_Make", "_Iptc_Application_Keywords"},
                                                                 {a, kArtist, "Canon", ""},
                                                                 {b, "", "Nikon", "a; b; c"},
                                                                 {c, "", "Pentax", ""}}));

    // No selection: empty files, the run still starts and ends.
    SelectNone();
    // Template off again, so the empty workbook below takes the tall form with its header.
    frame->Settings().exportTemplate.useTemplate = 0;
    frame->SetExportPath(out + "/none.xml");
    // An export with nothing selected still returns S_OK and writes an Export root with no
    // children.
    EXPECT_EQ(frame->ExportXmlToOneFile(), S_OK);
    xml = ReadXml(out + "/none.xml");
    EXPECT_EQ(xml.root, "Export");
    EXPECT_TRUE(xml.children.empty());
    frame->SetExportPath(out + "/none.txt");
    EXPECT_EQ(frame->ExportCsvToOneFile(), S_OK);
    // The text export writes zero bytes.
    EXPECT_EQ(ReadFile(out + "/none.txt"), "");
    frame->SetExportPath(out + "/none.xls");
    EXPECT_EQ(frame->ExportExcelToOneFile(), S_OK);
    // The tall workbook keeps only its header row.
    EXPECT_EQ(ReadSheet(out + "/none.xls").rows, (std::vector<std::vector<std::string>>{{"Tag", "ValueOfTag"}}));
}

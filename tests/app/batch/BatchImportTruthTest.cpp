// The imports through the real program, one table: what a backup gives back
// after an edit (blanks inside quotes, an empty text, a text file that
// starts with a byte-order mark), what an import refuses whole (a character
// reference XML forbids, a workbook that is missing, a file over the size
// bound) and names row by row in the order of the file (a workbook made by
// LibreOffice with Xmp, lower-case and slash-less rows; a folder whose files
// are written with a value not set, counted beside them), every group of an
// XML document, and the image whose
// Iptc texts are Latin-1 without a character set: its own export, and a
// value set to what it holds, leave it as it was. ExifTool and the exiv2
// tool read the results.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"
#include "tests/support/Oracles.h"

#include <unistd.h>

using namespace cmdtest;

namespace {

// Where the file to import comes from.
enum class Source {
    Export,          // the image's own export, made before the edit
    ExportWithBom,   // the same, the edited tag's line first, after a UTF-8 byte-order mark
    Text,            // `content` as it stands
    Xml,             // `content` (ASCII) as UTF-16LE with a byte-order mark
    WorkbookFromCsv, // `content`, a CSV, made a workbook by LibreOffice
    Missing,         // a name that does not exist
    OverBound,       // a sparse file of 300 MiB
};

struct Check {
    const char* exivKey; // read with exiv2 -Pv (ExifTool drops a text's trailing blanks)
    const char* bytes;   // its bytes exactly
};

struct Case {
    const char* name;
    const char* image;              // fixture under tests/data
    int copies;                     // more than 1: the job's target is a folder of copies
    std::vector<std::string> setup; // arguments after the image, run first
    const char* backup;             // "CSV", "XML", "Excel" or "": an export made after setup
    std::vector<std::string> edit;  // arguments after the image, run after the backup
    Source source;
    const char* content;
    std::vector<std::string> action; // after the target; "{import}" is the file to import
    int status;
    std::vector<std::string> stderrInOrder; // each found after the one before
    std::vector<std::pair<std::string, int>> stderrTimes;
    bool untouched; // the image keeps its bytes and nothing goes to the Trash
    std::vector<Check> checks;
    std::vector<std::pair<std::string, std::string>> exivCounts; // exiv2 key, its count
};

std::string S(unsigned id, std::initializer_list<std::string_view> values = {})
{
    return FormatResString(id, values);
}

std::string Utf16WithBom(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

const char* ExtensionOf(const std::string& format)
{
    return format == "XML" ? ".xml" : format == "CSV" ? ".txt" : ".xls";
}

const std::string kPadded = "  padded  ";
const std::string kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Export>\r\n<ExifInfo>\r\n"
                             "<Properties><tag>/Exif/Image/Artist</tag><type>ascii</type><count>4</count>"
                             "<value>";
const std::string kXmlTail = "</value></Properties>\r\n</ExifInfo>\r\n</Export>\r\n";

class BatchImportTruth : public ProgramTest {
protected:
    void RunCase(const Case& c, int index)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = work + "/case" + std::to_string(index);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        std::string target;
        std::string image;
        if (c.copies > 1) {
            target = folder + "/album";
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
            for (int i = 0; i < c.copies; ++i) {
                CopyFile(Fixture(c.image), "case" + std::to_string(index) + "/album/img" + std::to_string(i) + ".jpg");
            }
            image = target + "/img0.jpg";
        } else {
            image = CopyFile(Fixture(c.image), "case" + std::to_string(index) + "/img.jpg");
            target = image;
        }
        auto runOn = [&](const std::vector<std::string>& args) {
            std::vector<std::string> all = {image};
            all.insert(all.end(), args.begin(), args.end());
            const Outcome r = Run(all);
            EXPECT_EQ(r.status, 0) << r.err;
        };
        if (!c.setup.empty()) {
            runOn(c.setup);
        }
        std::string exported;
        if (*c.backup != '\0') {
            runOn({std::string("Export") + c.backup});
            exported = image + ExtensionOf(c.backup);
        }
        if (!c.edit.empty()) {
            runOn(c.edit);
        }

        std::string import;
        switch (c.source) {
        case Source::Export:
            import = exported;
            break;
        case Source::ExportWithBom: {
            // As a spreadsheet program saves it, with the line that matters
            // where the mark would cost it.
            import = folder + "/bom.txt";
            const std::string lines = ReadFile(exported);
            const std::string first = "\"" + c.edit[0] + "\"";
            const std::size_t begin = lines.find(first);
            ASSERT_NE(begin, std::string::npos) << lines;
            const std::size_t end = lines.find("\r\n", begin) + 2;
            WriteFile(import,
                      "\xEF\xBB\xBF" + lines.substr(begin, end - begin) + lines.substr(0, begin) + lines.substr(end));
            break;
        }
        case Source::Text:
            import = folder + "/import.txt";
            WriteFile(import, c.content);
            break;
        case Source::Xml:
            import = folder + "/import.xml";
            WriteFile(import, Utf16WithBom(c.content));
            break;
        case Source::WorkbookFromCsv:
            import = MakeLibreOfficeWorkbook(folder, c.content);
            break;
        case Source::Missing:
            import = folder + "/missing.xls";
            break;
        case Source::OverBound:
            import = folder + "/huge" + c.content;
            WriteFile(import, "");
            ASSERT_EQ(::truncate(import.c_str(), 300L << 20), 0);
            break;
        }

        const std::string before = ReadFile(image);
        const std::size_t trashBefore = TrashFiles().size();
        std::vector<std::string> args = {target};
        for (const std::string& a : c.action) {
            args.push_back(a == "{import}" ? import : a);
        }
        const Outcome r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::size_t at = 0;
        for (const std::string& part : c.stderrInOrder) {
            std::string whole = part;
            if (const std::size_t mark = whole.find("{import}"); mark != std::string::npos) {
                whole.replace(mark, 8, import);
            }
            const std::size_t found = r.err.find(whole, at);
            EXPECT_NE(found, std::string::npos) << "\"" << whole << "\" in order in:\n" << r.err;
            at = found == std::string::npos ? at : found + whole.size();
        }
        for (const auto& [part, times] : c.stderrTimes) {
            int count = 0;
            for (std::size_t pos = r.err.find(part); pos != std::string::npos; pos = r.err.find(part, pos + 1)) {
                ++count;
            }
            EXPECT_EQ(count, times) << part << " in:\n" << r.err;
        }
        if (c.untouched) {
            EXPECT_EQ(ReadFile(image), before) << "the image is rewritten";
            EXPECT_EQ(TrashFiles().size(), trashBefore);
        }
        for (const Check& check : c.checks) {
            const Outcome read =
                RunCaptured("/usr/bin/exiv2", {"-q", "-Pv", "-K", check.exivKey, image}, Environment(), root + "/run");
            EXPECT_EQ(read.out, std::string(check.bytes) + "\n") << check.exivKey;
        }
        if (!c.exivCounts.empty()) {
            const testsupport::ExivListing listing = testsupport::ExivToolListings({image})[image];
            for (const auto& [key, count] : c.exivCounts) {
                const auto it = listing.find(key);
                ASSERT_NE(it, listing.end()) << key;
                ASSERT_EQ(it->second.size(), 1u) << key;
                EXPECT_EQ(it->second[0].count, count) << key;
            }
        }
    }
};

TEST_F(BatchImportTruth, EveryValueBackAndNothingSilent)
{
    const std::string paddedArg = "\"" + kPadded + "\"";
    const char* keywords = "commands/keywords.jpg";
    const char* canon = "images/jpeg/canon_eos_rebel_t4i.jpg";
    const char* latin1 = "commands/latin1_iptc.jpg";
    const std::string xmpRow = "/Xmp/DublinCoreSchema/Title";
    const std::vector<std::string> importCsv = {"ImportCSV", "{import}"};
    const std::vector<std::string> importXml = {"ImportXML", "{import}"};
    const std::vector<std::string> importExcel = {"ImportExcel", "{import}"};
    const std::vector<std::string> artistAnn = {"/Exif/Image/Artist", "Ann"};
    const std::string badRows = "Tag,ValueOfTag\n"
                                "/Exif/Image/Artist,Workbook Artist\n"
                                "/Xmp/DublinCoreSchema/Title,x\n"
                                "Exif/Image/Copyright,y\n"
                                "/exif/image/make,z\n"
                                "/File/Main/FilePath,/elsewhere/a.jpg\n";
    const std::string onlyBadRows = "Tag,ValueOfTag\n"
                                    "/Xmp/DublinCoreSchema/Title,x\n"
                                    "Exif/Image/Copyright,y\n"
                                    "/exif/image/make,z\n";
    auto row = [](int line, const std::string& path, const std::string& why) {
        return S(ResId::IDS_IMPORT_REFUSED_LINE, {std::to_string(line), path, why});
    };
    const std::string xmpOnly = S(ResId::IDS_IMPORT_SKIP_READ_ONLY_FAMILY);
    const std::string unknown = S(ResId::IDS_IMPORT_SKIP_UNKNOWN_TAG);
    const std::string nul = kXmlHead + "a&#0;b" + kXmlTail;
    const std::string one = kXmlHead + "a&#x1;b" + kXmlTail;
    const std::string tooLarge = S(ResId::IDS_IMPORT_FILE_TOO_LARGE, {"", std::to_string(256u << 20)});
    const std::string systemTag = S(ResId::IDS_TAG_NOT_SETTABLE_SYSTEM);
    const auto property = [](const char* path, const char* value) {
        return std::string("<Properties><tag>") + path + "</tag><type>ascii</type><count>1</count><value>" + value
               + "</value></Properties>\r\n";
    };
    const std::string twoGroups =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Export>\r\n<FileInfo>\r\n</FileInfo>\r\n<ExifInfo>\r\n"
        + property("/Exif/Image/Artist", "First Group") + "</ExifInfo>\r\n<IptcInfo>\r\n"
        + property("/Iptc/Application/City", "Between") + "</IptcInfo>\r\n<ExifInfo>\r\n"
        + property("/Exif/Image/Copyright", "Second Group") + "</ExifInfo>\r\n</Export>\r\n";

    const std::vector<Case> cases = {
        // A backup restored after an edit, value for value.
        {"padded text, CSV",
         keywords,
         1,
         {"/Exif/Image/Artist", paddedArg},
         "CSV",
         artistAnn,
         Source::Export,
         "",
         importCsv,
         0,
         {},
         {},
         false,
         {{"Exif.Image.Artist", kPadded.c_str()}},
         {}},
        {"padded text, XML",
         keywords,
         1,
         {"/Exif/Image/Artist", paddedArg},
         "XML",
         artistAnn,
         Source::Export,
         "",
         importXml,
         0,
         {},
         {},
         false,
         {{"Exif.Image.Artist", kPadded.c_str()}},
         {}},
        {"padded text, Excel",
         keywords,
         1,
         {"/Exif/Image/Artist", paddedArg},
         "Excel",
         artistAnn,
         Source::Export,
         "",
         importExcel,
         0,
         {},
         {},
         false,
         {{"Exif.Image.Artist", kPadded.c_str()}},
         {}},
        {"empty Artist, CSV",
         canon,
         1,
         {},
         "CSV",
         artistAnn,
         Source::Export,
         "",
         importCsv,
         0,
         {},
         {},
         false,
         {{"Exif.Image.Artist", ""}},
         {{"Exif.Image.Artist", "1"}}},
        {"empty Artist, XML",
         canon,
         1,
         {},
         "XML",
         artistAnn,
         Source::Export,
         "",
         importXml,
         0,
         {},
         {},
         false,
         {{"Exif.Image.Artist", ""}},
         {{"Exif.Image.Artist", "1"}}},
        {"empty Artist, Excel",
         canon,
         1,
         {},
         "Excel",
         artistAnn,
         Source::Export,
         "",
         importExcel,
         0,
         {},
         {},
         false,
         {{"Exif.Image.Artist", ""}},
         {{"Exif.Image.Artist", "1"}}},
        {"byte-order mark before the first line",
         keywords,
         1,
         {},
         "CSV",
         artistAnn,
         Source::ExportWithBom,
         "",
         importCsv,
         0,
         {},
         {},
         false,
         {{"Exif.Image.Artist", "Old Artist"}},
         {}},

        // Refused whole, the image as it was.
        {"reference to NUL",
         keywords,
         1,
         {},
         "",
         {},
         Source::Xml,
         nul.c_str(),
         importXml,
         1,
         {S(ResId::IDS_CANNOT_IMPORT_XML), "{import}",
          S(ResId::IDS_IMPORT_XML_MALFORMED, {"", "4", S(ResId::IDS_IMPORT_XML_BAD_CHAR, {"&#0;"})})},
         {},
         true,
         {},
         {}},
        {"reference to U+0001",
         keywords,
         1,
         {},
         "",
         {},
         Source::Xml,
         one.c_str(),
         importXml,
         1,
         {S(ResId::IDS_IMPORT_XML_MALFORMED, {"", "4", S(ResId::IDS_IMPORT_XML_BAD_CHAR, {"&#x1;"})})},
         {},
         true,
         {},
         {}},
        {"missing workbook over a folder",
         keywords,
         3,
         {},
         "",
         {},
         Source::Missing,
         "",
         importExcel,
         1,
         {"{import}" + LoadResString(ResId::IDS_CANNOT_BE_OPENED)},
         {{LoadResString(ResId::IDS_CANNOT_BE_OPENED), 1}, {"обработано файлов", 0}},
         true,
         {},
         {}},
        {"text file over the bound",
         keywords,
         1,
         {},
         "",
         {},
         Source::OverBound,
         ".txt",
         importCsv,
         1,
         {"{import}", tooLarge},
         {},
         true,
         {},
         {}},
        {"XML file over the bound",
         keywords,
         1,
         {},
         "",
         {},
         Source::OverBound,
         ".xml",
         importXml,
         1,
         {"{import}", tooLarge},
         {},
         true,
         {},
         {}},
        {"workbook over the bound",
         keywords,
         1,
         {},
         "",
         {},
         Source::OverBound,
         ".xls",
         importExcel,
         1,
         {"{import}", tooLarge},
         {},
         true,
         {},
         {}},

        // Named row by row, in the order of the file; the other values written.
        {"workbook with rows it cannot set",
         keywords,
         1,
         {},
         "",
         {},
         Source::WorkbookFromCsv,
         badRows.c_str(),
         importExcel,
         1,
         {"{import} не записано значений: 3", row(3, xmpRow, xmpOnly), row(4, "Exif/Image/Copyright", unknown),
          row(5, "/exif/image/make", unknown)},
         {},
         false,
         {{"Exif.Image.Artist", "Workbook Artist"}},
         {}},
        {"workbook with nothing it can set",
         keywords,
         1,
         {},
         "",
         {},
         Source::WorkbookFromCsv,
         onlyBadRows.c_str(),
         importExcel,
         1,
         {row(2, xmpRow, xmpOnly), row(3, "Exif/Image/Copyright", unknown), row(4, "/exif/image/make", unknown)},
         {},
         true,
         {},
         {}},
        {"text rows refused in file order",
         keywords,
         1,
         {},
         "",
         {},
         Source::Text,
         "\"/Exif/Photo/ExposureTime\", \"abc\"\r\n\"/Exif/Image/Nope\", \"1\"\r\n\"/Exif/Photo/FNumber\", "
         "\"zz\"\r\n\"/Exif/Image/Artist\", \"In Order\"\r\n\"/Xmp/DublinCoreSchema/Title\", \"x\"\r\n",
         importCsv,
         1,
         {row(1, "/Exif/Photo/ExposureTime", S(ResId::IDS_IMPORT_SKIP_BAD_VALUE, {"abc"})),
          row(2, "/Exif/Image/Nope", unknown),
          row(3, "/Exif/Photo/FNumber", S(ResId::IDS_IMPORT_SKIP_BAD_VALUE, {"zz"})), row(5, xmpRow, xmpOnly)},
         {},
         false,
         {{"Exif.Image.Artist", "In Order"}},
         {}},

        // A folder whose every file takes the good rows and not the System
        // one: each file is written and counted done, the value not set is
        // named beside each and counted, and the job fails.
        {"folder import with a System row",
         keywords,
         4,
         {},
         "",
         {},
         Source::Text,
         "\"/Exif/Image/Artist\", \"Folder Artist\"\r\n\"/Exif/Image/ExifTag\", \"12345\"\r\n"
         "\"/Iptc/Application/City\", \"Tallinn\"\r\n",
         importCsv,
         1,
         {"img0.jpg: из {import} не записано значений: 1", row(2, "/Exif/Image/ExifTag", systemTag),
          "album: обработано файлов: 4 из 4, не записано значений: 4\n"},
         {{row(2, "/Exif/Image/ExifTag", systemTag), 4}, {"не записано значений: 1", 4}},
         false,
         {{"Exif.Image.Artist", "Folder Artist"}, {"Iptc.Application2.City", "Tallinn"}},
         {}},

        // Every Exif and Iptc group of a document, in document order.
        {"XML with two ExifInfo groups",
         keywords,
         1,
         {},
         "",
         {},
         Source::Xml,
         twoGroups.c_str(),
         importXml,
         0,
         {},
         {},
         false,
         {{"Exif.Image.Artist", "First Group"},
          {"Iptc.Application2.City", "Between"},
          {"Exif.Image.Copyright", "Second Group"}},
         {}},

        // Latin-1 Iptc texts without a character set: the own export and a
        // value set to what it holds leave the file as it was; a new text
        // beyond ASCII is refused, as the other texts would read otherwise.
        {"Latin-1 Iptc, own CSV export",
         latin1,
         1,
         {},
         "CSV",
         {},
         Source::Export,
         "",
         importCsv,
         0,
         {},
         {},
         true,
         {},
         {}},
        {"Latin-1 Iptc, own XML export",
         latin1,
         1,
         {},
         "XML",
         {},
         Source::Export,
         "",
         importXml,
         0,
         {},
         {},
         true,
         {},
         {}},
        {"Latin-1 Iptc, own Excel export",
         latin1,
         1,
         {},
         "Excel",
         {},
         Source::Export,
         "",
         importExcel,
         0,
         {},
         {},
         true,
         {},
         {}},
        {"Latin-1 Iptc, City set to what it holds",
         latin1,
         1,
         {},
         "",
         {},
         Source::Missing,
         "",
         {"/Iptc/Application/City", "café"},
         0,
         {},
         {},
         true,
         {},
         {}},
        {"Latin-1 Iptc, City changed",
         latin1,
         1,
         {},
         "",
         {},
         Source::Missing,
         "",
         {"/Iptc/Application/City", "cafés"},
         1,
         {"Iptc.Application2.Keywords"},
         {},
         true,
         {},
         {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        RunCase(cases[i], static_cast<int>(i));
    }
}

} // namespace

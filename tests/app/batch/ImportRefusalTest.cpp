// Imports through the program that cannot do what they were asked: a file
// refused whole (a DTD, an undeclared entity, an encoding the XML import
// does not read, a NUL byte, a line not of the form, nothing to import) and
// entries that cannot be set (a text that does not parse, an unknown path, a
// File or Xmp path). Each is named with its reason and line, the job ends
// with exit 1 and the image keeps its bytes. And the other way: a backup made
// before an edit restores every value afterwards, although the edit moved
// the maker note's preview (its offsets are Layout tags, which no export
// carries and no import takes).
#include "BatchTestSupport.h"

#include <map>
#include <sstream>

using namespace cmdtest;

namespace {

class ImportRefusal : public ProgramTest {};

// An XML document as the exports write it: UTF-16LE with a byte-order mark,
// CR LF line ends.
std::string Utf16Le(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        if (c == '\n') {
            bytes += std::string("\r\0", 2);
        }
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::string Utf16Be(const std::string& ascii)
{
    std::string bytes = "\xFE\xFF";
    for (const char c : ascii) {
        bytes += '\0';
        bytes += c;
    }
    return bytes;
}

// A document of one Exif value, with `prolog` between the declaration and
// the root, and `value` as the value's text.
std::string Document(const std::string& prolog, const std::string& value, const std::string& group = "ExifInfo",
                     const std::string& path = "/Exif/Image/Artist")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\n" + prolog + "<Export>\n    <" + group
           + ">\n        <Properties><tag>" + path + "</tag><type>ascii</type><count>4</count><value>" + value
           + "</value></Properties>\n    </" + group + ">\n</Export>\n";
}

TEST_F(ImportRefusal, RefusedFilesAndSkippedEntriesAreNamedAndLeaveTheImageAlone)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string before = ReadFile(image);
    struct Case {
        const char* name;
        const char* verb;
        std::string file;
        // What standard error says after the import file's path (or, for a
        // skipped entry, the lines naming it).
        std::string says;
    };
    const std::string xmlRefused = " " + Text(32853, "");
    const Case cases[] = {
        {"a DTD", "ImportXML", Utf16Le(Document("<!DOCTYPE Export [ <!ENTITY a \"aaaa\"> ]>\n", "&a;Ann")),
         ", строка 2: документ с DTD (<!DOCTYPE>) не импортируется"},
        {"a billion laughs", "ImportXML",
         Utf16Le(
             Document("<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n <!ENTITY lol2 \"&lol;&lol;&lol;\">\n]>\n", "&lol2;")),
         ", строка 2: документ с DTD (<!DOCTYPE>) не импортируется"},
        {"an external entity", "ImportXML",
         Utf16Le(Document("<!DOCTYPE Export [ <!ENTITY x SYSTEM \"file:///etc/passwd\"> ]>\n", "&x;")),
         ", строка 2: документ с DTD (<!DOCTYPE>) не импортируется"},
        {"an undeclared entity", "ImportXML", Utf16Le(Document("", "&zz;Ann")),
         ", строка 4: ссылка на необъявленную сущность &zz;: документ не является правильно построенным XML"},
        {"not well-formed", "ImportXML", Utf16Le(Document("", "Ann</tag>")),
         ", строка 4: документ не является правильно построенным XML ("},
        {"no ExifInfo", "ImportXML", Utf16Le(Document("", "x.jpg", "FileInfo", "/File/Main/FileName")),
         ": нечего импортировать: в документе нет элемента ExifInfo или IptcInfo"},
        {"Properties under another element", "ImportXML", Utf16Le(Document("", "Ann", "Other")),
         ", строка 4: разметка <Properties> недопустима в документе импорта"},
        {"UTF-8", "ImportXML", Document("", "Ann"),
         ": импорт XML читает текст в UTF-16LE с меткой порядка байтов, как его пишет экспорт, а этот файл в UTF-8"},
        {"UTF-16BE", "ImportXML", Utf16Be(Document("", "Ann")),
         ": импорт XML читает текст в UTF-16LE с меткой порядка байтов, как его пишет экспорт, а этот файл в "
         "UTF-16BE"},
        {"a NUL byte", "ImportCSV",
         std::string("\"/Exif/Image/Copyright\", \"X\0Y\"\r\n\"/Exif/Image/Software\", \"S\"\r\n", 49),
         ", строка 1: нулевой байт; в текстовом файле импорта его быть не может"},
        {"a line not of the form", "ImportCSV", "\"/Exif/Image/Software\", \"S\"\r\nSoftware S\r\n",
         ", строка 2: строка не в форме \"путь тега\", \"значение\""},
        {"no tag line", "ImportCSV", "\r\n\r\n", ": нечего импортировать: в файле нет ни одной строки тега"},
        // Entries that cannot be set, named per image.
        {"a value that does not parse", "ImportCSV", "\r\n\"/Exif/Image/DateTime\", \"garbage\"\r\n",
         " не записано значений: 1\n  строка 2: /Exif/Image/DateTime: значение \"garbage\" не подходит тегу"},
        {"an unknown path", "ImportCSV", "\"/Exif/Image/NoSuchTag\", \"x\"\r\n",
         " не записано значений: 1\n  строка 1: /Exif/Image/NoSuchTag: нет такого тега"},
        {"an Xmp path", "ImportXML", Utf16Le(Document("", "t", "ExifInfo", "/Xmp/DublinCoreSchema/Title")),
         " не записано значений: 1\n  строка 4: /Xmp/DublinCoreSchema/Title: задаются только теги Exif и Iptc; "
         "значения File и Xmp только для чтения"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string import = work + "/import " + c.name + (std::string(c.verb) == "ImportXML" ? ".xml" : ".txt");
        WriteFile(import, c.file);
        const Outcome r = Run({image, c.verb, import});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, import + c.says)) << r.err;
        EXPECT_EQ(ReadFile(image), before);
        EXPECT_TRUE(TrashFiles().empty());
    }
}

// ExifTool's tags of a file ("group:name" -> value), but those that describe
// the file on disk and the positions of data in it.
std::map<std::string, std::string> ValueTags(const std::string& json)
{
    std::map<std::string, std::string> tags;
    std::istringstream lines(json);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find("\": ");
        if (line.size() < 4 || line.compare(0, 3, "  \"") != 0 || colon == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(3, colon - 3);
        if (key.rfind("System:", 0) == 0 || key.rfind("File:", 0) == 0 || key == "SourceFile"
            || key.find("Offset") != std::string::npos || key.find("Start") != std::string::npos) {
            continue;
        }
        tags[key] = line.substr(colon + 3);
    }
    return tags;
}

TEST_F(ImportRefusal, ABackupRestoresEveryValueAfterAnEditThatMovedThePreview)
{
    // The Pentax maker note points at its preview: an edit moves it.
    for (const char* format : {"XML", "CSV"}) {
        SCOPED_TRACE(format);
        const std::string image = CopyImage("pentax_optio_s6.jpg", std::string("pentax-") + format + ".jpg");
        const std::string backup = image + (std::string(format) == "XML" ? ".xml" : ".txt");
        ASSERT_EQ(Run({image, std::string("Export") + format}).status, 0);
        // The backup carries no position of data in the file (the XML as
        // UTF-16: its zero bytes taken out).
        std::string text = ReadFile(backup);
        std::erase(text, '\0');
        for (const char* layout : {"/Exif/PentaxMakerNote/PreviewOffset", "/Exif/PentaxMakerNote/PreviewLength",
                                   "/Exif/MakerNote/Offset", "JPEGInterchangeFormat"}) {
            EXPECT_FALSE(Contains(text, layout)) << layout;
        }
        EXPECT_TRUE(Contains(text, "/Exif/PentaxMakerNote/PreviewResolution")) << text;
        const std::map<std::string, std::string> original = ValueTags(ExifTool(image));
        ASSERT_TRUE(original.count("Pentax:PreviewImageLength") == 1) << ExifTool(image);

        Outcome r = Run({image, "Exif/Image/Software", "Edited,", "Exif/Image/Model", "Another Model"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string edited = ExifTool(image);
        ASSERT_TRUE(Contains(edited, "\"IFD0:Software\": \"Edited\"")) << edited;

        r = Run({image, std::string("Import") + format, backup});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Success());
        EXPECT_EQ(ValueTags(ExifTool(image)), original);
    }
}

} // namespace

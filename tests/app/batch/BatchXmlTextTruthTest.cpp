// XML values through the real program: a value is the whole text of its
// element as XML reads it. A CDATA section joins the text around it, a
// comment is left out, white space beside them is kept, as the exiv2 tool
// reads the bytes afterwards; an element inside a value refuses the
// document, naming its line, exit 1 and the image byte for byte as it was.
// And the program's own export of texts that XML must escape or would pass
// over (markup characters, Cyrillic, blanks at the ends, a line feed alone)
// imported into another photo stores the same bytes.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"

#include <filesystem>

using namespace cmdtest;

namespace {

constexpr const char* kImage = "canon_eos_rebel_t4i.jpg";

struct XmlTextCase {
    const char* name;
    const char* value; // the element <value> holds, as the file has it
    // What the exiv2 tool reads afterwards (-Pv, the Artist); null: the
    // document is refused, and `markup` is what the refusal names.
    const char* stored;
    const char* markup;
};

// An XML import as the exports write it (UTF-16LE with a byte-order mark),
// the Artist on its fourth line and the Copyright on the fifth.
std::string XmlImport(const std::string& artist, const std::string& copyright)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Export>\r\n<ExifInfo>\r\n"
                             "<Properties><tag>/Exif/Image/Artist</tag><type>ascii</type><count>1</count><value>"
                             + artist
                             + "</value></Properties>\r\n"
                               "<Properties><tag>/Exif/Image/Copyright</tag><type>ascii</type><count>1</count><value>"
                             + copyright + "</value></Properties>\r\n</ExifInfo>\r\n</Export>\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class BatchXmlTextTruth : public ProgramTest {
protected:
    std::string Exiv2Value(const std::string& image, const char* key)
    {
        return RunCaptured("/usr/bin/exiv2", {"-q", "-Pv", "-K", key, image}, Environment(), root + "/run").out;
    }

    // The image holds an Artist of its own before each case, so that a
    // refusal is seen to keep it.
    void RunCase(const XmlTextCase& c, bool inCopyright, const std::string& folder)
    {
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        const std::string image = folder + "/img.jpg";
        std::filesystem::copy_file(ImageFixture(kImage), image);
        ASSERT_EQ(Run({image, "/Exif/Image/Artist", "Ann"}).status, 0);
        const std::string import = folder + "/import.xml";
        WriteFile(import, inCopyright ? XmlImport("Bob", c.value) : XmlImport(c.value, "Bob"));
        const std::string before = ReadFile(image);
        const std::size_t trashed = TrashFiles().size();
        const Outcome r = Run({image, "ImportXML", import});
        if (c.stored == nullptr) {
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            const std::string why =
                FormatResString(ResId::IDS_IMPORT_XML_IN_VALUE, {import, inCopyright ? "5" : "4", c.markup, "<value>"});
            EXPECT_TRUE(Contains(r.err, why)) << "\"" << why << "\" in:\n" << r.err;
            EXPECT_TRUE(ReadFile(image) == before) << "the image changed";
            EXPECT_EQ(TrashFiles().size(), trashed);
            return;
        }
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const char* key = inCopyright ? "Exif.Image.Copyright" : "Exif.Image.Artist";
        EXPECT_EQ(Exiv2Value(image, key), std::string(c.stored) + "\n") << key;
    }
};

TEST_F(BatchXmlTextTruth, AValueIsTheWholeTextOfItsElement)
{
    const XmlTextCase cases[] = {
        {"CDATA section joined", "A<![CDATA[ & B]]>", "A & B", nullptr},
        {"comment left out", "A<!--x-->1", "A1", nullptr},
        {"blanks beside a comment and a section", " A <!--x--> <![CDATA[<B>]]> ", " A  <B> ", nullptr},
        {"line feed as a reference beside a comment", "<!--x-->&#x0A;Z", "\nZ", nullptr},
        {"element first", "<b>1</b>A", nullptr, "<b>"},
        {"element after a text", "A<br/>B", nullptr, "<br>"},
    };
    int n = 0;
    for (const XmlTextCase& c : cases) {
        for (const bool inCopyright : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inCopyright ? ", second value" : ", first value"));
            RunCase(c, inCopyright, work + "/case" + std::to_string(n++));
        }
    }
}

// A document nested far deeper than any export (those nest four levels),
// as one that took the parser past its stack: refused before it is
// parsed, naming the line of the first element past the bound; exit 1, the
// image byte for byte as it was, nothing in the Trash.
TEST_F(BatchXmlTextTruth, ADeeplyNestedDocumentIsRefusedWithItsLine)
{
    const std::string folder = work + "/nested";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string image = folder + "/img.jpg";
    std::filesystem::copy_file(ImageFixture(kImage), image);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Export>\r\n<ExifInfo>\r\n";
    for (int i = 0; i < 50000; ++i) {
        text += "<a>";
    }
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    const std::string import = folder + "/nested.xml";
    WriteFile(import, bytes);
    const std::string before = ReadFile(image);
    const std::size_t trashed = TrashFiles().size();
    const Outcome r = Run({image, "ImportXML", import});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Export and ExifInfo are the first two levels: the 63rd "a" is the
    // 65th, on the fourth line.
    const std::string why = FormatResString(ResId::IDS_IMPORT_XML_TOO_DEEP, {import, "4", "64"});
    EXPECT_TRUE(Contains(r.err, why)) << "\"" << why << "\" in:\n" << r.err.substr(0, 2000);
    EXPECT_TRUE(ReadFile(image) == before) << "the image changed";
    EXPECT_EQ(TrashFiles().size(), trashed);
}

// A text set in one photo, exported to XML by the program and imported
// into another photo: the same bytes, as the exiv2 tool reads them.
TEST_F(BatchXmlTextTruth, OwnExportOfATextImportsAsTheSameBytes)
{
    const struct {
        const char* name;
        const char* csv; // the text as the text import file carries it
        const char* bytes;
    } cases[] = {
        {"ampersand and angle brackets", "a & <b> c", "a & <b> c"},
        {"end of a CDATA section", "x ]]> y", "x ]]> y"},
        {"comment's markup", "<!--x-->", "<!--x-->"},
        {"Cyrillic", "Ёжик в тумане", "Ёжик в тумане"},
        {"blanks at both ends", "  two  blanks  ", "  two  blanks  "},
        {"one blank", " ", " "},
        {"line feed alone", "\n", "\n"},
        {"blank and line feed", " \n ", " \n "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = work + "/export" + std::to_string(n++);
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        const std::string from = folder + "/from.jpg";
        const std::string to = folder + "/to.jpg";
        std::filesystem::copy_file(ImageFixture(kImage), from);
        std::filesystem::copy_file(ImageFixture(kImage), to);
        WriteFile(folder + "/set.txt", std::string("\"/Exif/Image/Artist\", \"") + c.csv + "\"\r\n");
        const Outcome set = Run({from, "ImportCSV", folder + "/set.txt"});
        ASSERT_EQ(set.status, 0) << set.err;
        ASSERT_EQ(Exiv2Value(from, "Exif.Image.Artist"), std::string(c.bytes) + "\n");
        const Outcome exported = Run({from, "ExportXML"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        const Outcome imported = Run({to, "ImportXML", from + ".xml"});
        EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
        EXPECT_EQ(Exiv2Value(to, "Exif.Image.Artist"), std::string(c.bytes) + "\n");
    }
}

} // namespace

// The UTF-16 XML file layer and the tag-dictionary file.
#include "metadata/ImiResults.h"
#include "metadata/TagsRegistry.h"
#include "metadata/XmlFile.h"
#include "platform/AtomicFile.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ZEVUza {
namespace {

namespace fs = std::filesystem;

// A temporary folder; File() names a file in it.
class TempFolder : public testsupport::TempFolder {
public:
    TempFolder() : testsupport::TempFolder("zandrel-xml") {}
    std::string File(const char* name) const { return *this / name; }
};

std::string Utf16File(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes), S_OK);
    return bytes;
}

TEST(XmlFile, WritesUtf16WithByteOrderMarkAndCrLf)
{
    TempFolder dir;
    TiXmlDocument document;
    InitXmlDocument(document);
    auto* root = new TiXmlElement("Root");
    document.LinkEndChild(root);
    AppendTextElement(*root, "v", "Пример");
    ASSERT_TRUE(SaveXmlFile(document, dir.File("a.xml")));

    const std::string expected = Utf16File(u"<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n"
                                           u"<Root>\r\n"
                                           u"    <v>Пример</v>\r\n"
                                           u"</Root>\r\n");
    EXPECT_EQ(ReadBytes(dir.File("a.xml")), expected);
}

TEST(XmlFile, TextsKeepTheirBlanksAndLineBreaks)
{
    TempFolder dir;
    TiXmlDocument document;
    InitXmlDocument(document);
    auto* root = new TiXmlElement("Root");
    document.LinkEndChild(root);
    const std::vector<std::string> values = {
        " ", "  two  blanks  ", "line one\nline two", "tab\there", "trail ", "a & <b> \"c\" 'd'",
        // Texts of white space alone, which the parser would drop.
        "\n", "\t", " \n ", "\r\n",
        // Markup characters, a private-use letter, Cyrillic.
        "]]>", "<![CDATA[x]]>", "<!--x-->", "&amp;", "\xEE\x80\x80 ", "  Ёжик в тумане  "};
    for (const auto& value : values) {
        AppendTextElement(*root, "v", value);
    }
    ASSERT_TRUE(SaveXmlFile(document, dir.File("b.xml")));

    TiXmlDocument read;
    ASSERT_TRUE(LoadXmlFile(read, dir.File("b.xml")));
    std::vector<std::string> got;
    for (auto* v = read.RootElement()->FirstChildElement(); v != nullptr; v = v->NextSiblingElement()) {
        got.push_back(XmlElementText(v).value_or("<none>"));
    }
    EXPECT_EQ(got, values);
}

// The whole text of an element as XML reads it: texts and CDATA sections
// joined, comments left out, white space between them kept; an element
// inside leaves no text and is named.
TEST(XmlFile, AnElementsTextIsItsWholeText)
{
    struct Case {
        const char* name;
        const char16_t* element; // the element "v", as the file holds it
        std::optional<std::string> text;
        const char* markup; // the child that breaks the text, if any
    };
    const Case cases[] = {
        {"CDATA section joined", u"<v>A<![CDATA[ & B]]></v>", "A & B", nullptr},
        {"comment left out", u"<v>A<!--x-->1</v>", "A1", nullptr},
        {"blanks around a comment and a section", u"<v> A <!--x--> <![CDATA[B]]> </v>", " A  B ", nullptr},
        {"line break between sections", u"<v><![CDATA[A]]>\r\n<![CDATA[B]]></v>", "A\nB", nullptr},
        {"line feed as a reference", u"<v>&#x0A;</v>", "\n", nullptr},
        {"blank as a reference beside a comment", u"<v><!--x-->&#32;</v>", " ", nullptr},
        {"'>' in a text", u"<v>a>  </v>", "a>  ", nullptr},
        {"'>' in an attribute", u"<v a=\"x> \">  </v>", "  ", nullptr},
        {"private-use letter", u"<v>\uE000 </v>", "\xEE\x80\x80 ", nullptr},
        {"private-use letter in a section", u"<v><![CDATA[\uE000]]></v>", "\xEE\x80\x80", nullptr},
        {"comment alone", u"<v><!--x--></v>", std::nullopt, nullptr},
        {"empty", u"<v></v>", std::nullopt, nullptr},
        {"element first", u"<v><b>1</b>A</v>", std::nullopt, "b"},
        {"element after a text", u"<v>A<i/></v>", std::nullopt, "i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlDocument document;
        ASSERT_TRUE(LoadXmlBytes(document, Utf16File(u"<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<R>\r\n    "
                                                     + std::u16string(c.element) + u"\r\n</R>\r\n")));
        const TiXmlNode* markup = nullptr;
        EXPECT_EQ(XmlElementText(document.RootElement()->FirstChildElement("v"), &markup), c.text);
        if (c.markup == nullptr) {
            EXPECT_EQ(markup, nullptr);
        } else {
            ASSERT_NE(markup, nullptr);
            EXPECT_EQ(markup->ValueStr(), c.markup);
            EXPECT_EQ(markup->Row(), 3);
        }
    }
}

TEST(XmlFile, ReadingEdgeCases)
{
    TiXmlDocument document;
    EXPECT_FALSE(LoadXmlBytes(document, std::string("\xFF\xFE<\0a\0", 6).substr(0, 5)));
    EXPECT_STREQ(document.ErrorDesc(), "Error document empty.");

    // Six bytes are read (and then fail to parse, not as empty).
    EXPECT_FALSE(LoadXmlBytes(document, std::string("\xFF\xFE<\0a\0", 6)));
    EXPECT_STRNE(document.ErrorDesc(), "Error document empty.");

    // A lone CR is a line end; a zero unit ends the text.
    ASSERT_TRUE(LoadXmlBytes(document, Utf16File(u"<R>\r<v>x</v>\r</R>") + std::string("\0\0garbage", 9)));
    EXPECT_EQ(XmlElementText(document.RootElement()->FirstChildElement("v")), "x");

    EXPECT_FALSE(LoadXmlFile(document, "/nonexistent/zandrel/file.xml"));
    EXPECT_STREQ(document.ErrorDesc(), "Failed to open file");
}

// `levels` elements "a", each inside the one before, every start tag on a
// line of its own below the declaration (level n on line n + 1), with
// `inside` in the deepest.
std::u16string Nested(int levels, const std::u16string& inside = u"x", const std::u16string& attributes = u"")
{
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\" ?>";
    for (int i = 0; i < levels; ++i) {
        text += u"\r\n<a" + attributes + u">";
    }
    text += inside;
    for (int i = 0; i < levels; ++i) {
        text += u"</a>";
    }
    return text + u"\r\n";
}

std::u16string Repeated(const std::u16string& piece, int times)
{
    std::u16string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Elements nest at most kMaxXmlDepth levels: a deeper document is refused
// before the parser sees it, naming the line of the first element too
// deep. Comments, CDATA sections, processing instructions and quoted
// attribute values hold no elements; a self-closing tag is one level that
// closes at once; an end tag closes one.
TEST(XmlFile, ElementsNestedDeeperThanTheBoundAreRefusedBeforeParsing)
{
    ASSERT_EQ(kMaxXmlDepth, 64);
    const std::u16string opens = Repeated(u"<a>", 100);
    struct Case {
        const char* name;
        std::u16string text;
        std::size_t tooDeepAt; // 0: the document loads
    };
    const Case cases[] = {
        {"at the bound", Nested(64), 0},
        {"one level deeper", Nested(65), 66},
        {"a self-closing element one level deeper", Nested(64, u"<b/>"), 65},
        {"self-closing elements at the bound", Nested(63, Repeated(u"<b/>\r\n", 200)), 0},
        {"a self-closing element with an attribute", Nested(64, u"<b c=\"/\" />"), 65},
        {"siblings at the bound", Nested(63, Repeated(u"<b>x</b>", 200)), 0},
        {"tags in a comment", Nested(64, u"<!--" + opens + u"-->"), 0},
        {"tags in a CDATA section", Nested(64, u"<![CDATA[" + opens + u"]]>"), 0},
        {"a processing instruction naming a tag", Nested(64, Repeated(u"<?pi <a ?>", 100)), 0},
        {"'>' and tags in attribute values", Nested(64, u"x", u" t=\"<a>\" u='>' v=\"/\""), 0},
        {"a declaration and a DTD before the root", u"<!DOCTYPE a>\r\n" + Nested(64), 0},
        {"as deep as a stack overflow", Nested(50000), 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlDocument document;
        std::size_t tooDeepAt = 12345;
        const bool loaded = LoadXmlBytes(document, Utf16File(c.text), &tooDeepAt);
        EXPECT_EQ(tooDeepAt, c.tooDeepAt);
        EXPECT_EQ(loaded, c.tooDeepAt == 0) << document.ErrorDesc();
        if (c.tooDeepAt != 0) {
            EXPECT_EQ(document.FirstChild(), nullptr);
            continue;
        }
        // The deepest element's text is read as it stands.
        const TiXmlElement* deepest = document.RootElement();
        int levels = 1;
        while (deepest != nullptr && deepest->FirstChildElement("a") != nullptr) {
            deepest = deepest->FirstChildElement("a");
            ++levels;
        }
        ASSERT_NE(deepest, nullptr);
        EXPECT_LE(levels, kMaxXmlDepth);
    }

    // Many documents of the bound one after another: the end tags bring
    // the nesting back each time.
    std::u16string many = u"<R>";
    for (int i = 0; i < 100; ++i) {
        many += Nested(63).substr(std::u16string(u"<?xml version=\"1.0\" encoding=\"UTF-16\" ?>").size());
    }
    many += u"</R>";
    TiXmlDocument document;
    std::size_t tooDeepAt = 1;
    EXPECT_TRUE(LoadXmlBytes(document, Utf16File(many), &tooDeepAt)) << document.ErrorDesc();
    EXPECT_EQ(tooDeepAt, 0u);

    // The file forms refuse it too, whatever reads them.
    TempFolder dir;
    ASSERT_EQ(WriteFileAtomically(dir.File("deep.xml"), Utf16File(Nested(50000))), S_OK);
    EXPECT_FALSE(LoadXmlFile(document, dir.File("deep.xml")));
    EXPECT_EQ(ReadXmlDocument(document, dir.File("deep.xml")), E_IMI_BAD_FORMAT);
}

class TagsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.SetCurrentContainer(server.FindNodeByPath("/"));
        server.PushContainer(server.AddContainer(2, "Exif", "EXIF metadata"));
        server.PushContainer(server.AddContainer(1, "Image", nullptr));
        make = server.AddTag(0x10f, "Make", 2, 0, 0, 0, "The manufacturer");
        flagged = server.AddTag(0x110, "Model", 2, tfReadOnly | tfSystem, 0, 0, nullptr);
        orientation = server.AddEnumTag(0x112, "Orientation", 3, 0, 1, 1, nullptr);
        orientation->AddItem(1, "top, left");
        first = server.AddTag(0x100F, "SharpnessFactor", 3, 0, 0, 0, "first description");
        second = server.AddTag(0x102A, "SharpnessFactor", 3, 0, 0, 0, "second description");
        server.PopContainer();
        server.PopContainer();
    }

    CTagsRegistryServer server;
    CTagsRegNodeTag* make = nullptr;
    CTagsRegNodeTag* flagged = nullptr;
    CTagsRegNodeEnum* orientation = nullptr;
    CTagsRegNodeTag* first = nullptr;
    CTagsRegNodeTag* second = nullptr;
    TempFolder dir;
};

TEST_F(TagsFile, WrittenLayout)
{
    make->SetTitle("Производитель");
    ASSERT_TRUE(server.SaveTagsFile(dir.File("zandrel.tags")));
    TiXmlDocument document;
    ASSERT_TRUE(LoadXmlFile(document, dir.File("zandrel.tags")));
    const TiXmlElement* root = document.RootElement();
    ASSERT_EQ(root->ValueStr(), "Tags");

    std::vector<std::string> ids;
    for (const TiXmlElement* tag = root->FirstChildElement(); tag != nullptr; tag = tag->NextSiblingElement()) {
        ids.push_back(tag->Attribute("id"));
        const std::string id = ids.back();
        const TiXmlElement* flag = tag->FirstChildElement("flag");
        if (id == "0x02010112" || id == "0x00000002" || id == "0x00000201") {
            EXPECT_EQ(flag, nullptr) << id; // enumeration tags and containers have no flags
        } else {
            ASSERT_NE(flag, nullptr) << id;
        }
        if (id == "0x0201010f") {
            EXPECT_EQ(XmlElementText(tag->FirstChildElement("name")), "/Exif/Image/Make");
            EXPECT_EQ(XmlElementText(tag->FirstChildElement("title")), "Производитель");
            EXPECT_EQ(XmlElementText(flag), std::nullopt); // empty flag text
        }
        if (id == "0x02010110") {
            EXPECT_EQ(XmlElementText(flag), "|ReadOnly|System");
        }
        EXPECT_EQ(tag->FirstChildElement("discription"), nullptr);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"0x00000002", "0x00000201", "0x0201010f", "0x02010110", "0x02010112",
                                             "0x0201100f", "0x0201102a"}));
}

TEST_F(TagsFile, TitlesComeBackOnTheirOwnTagsAndDescriptionsStay)
{
    make->SetTitle("Maker");
    first->SetTitle("Sharpness one");
    second->SetTitle("Sharpness two");
    ASSERT_TRUE(server.SaveTagsFile(dir.File("zandrel.tags")));

    for (CTagsRegNode* node :
         {static_cast<CTagsRegNode*>(make), static_cast<CTagsRegNode*>(first), static_cast<CTagsRegNode*>(second)}) {
        node->SetTitle("");
    }
    ASSERT_TRUE(server.LoadTagsFile(dir.File("zandrel.tags")));
    EXPECT_EQ(make->GetTitle(), "Maker");
    EXPECT_EQ(first->GetTitle(), "Sharpness one");
    EXPECT_EQ(second->GetTitle(), "Sharpness two");
    EXPECT_EQ(make->GetDescription(), "The manufacturer");
    EXPECT_EQ(first->GetDescription(), "first description");

    // A second save and load (the next run) still keeps them.
    ASSERT_TRUE(server.SaveTagsFile(dir.File("zandrel.tags")));
    ASSERT_TRUE(server.LoadTagsFile(dir.File("zandrel.tags")));
    EXPECT_EQ(second->GetTitle(), "Sharpness two");
    EXPECT_EQ(second->GetDescription(), "second description");
}

TEST_F(TagsFile, ReaderRules)
{
    const std::u16string text =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<AnyRoot>\r\n"
        u"<tag id=\"0x0201010f\"><title>New title</title><discription>New description</discription></tag>\r\n"
        u"<tag id=\"0x02010110\"><discription>No title, no change</discription></tag>\r\n"
        u"<tag id=\"0x00000201\"><title>Container</title></tag>\r\n"
        u"<tag id=\"nonsense\"><title>Skipped</title></tag>\r\n"
        u"<tag id=\"0x02010112\"><title>  Two  blanks  </title></tag>\r\n"
        u"<tag id=\"0x0201100f\"><title>Sharp<!-- x -->ness <![CDATA[&]]> one</title></tag>\r\n"
        u"<tag id=\"0x0201102a\"><title><b>Not a title</b></title></tag>\r\n"
        u"</AnyRoot>\r\n";
    ASSERT_EQ(WriteFileAtomically(dir.File("in.tags"), Utf16File(text)), S_OK);
    ASSERT_TRUE(server.LoadTagsFile(dir.File("in.tags")));
    EXPECT_EQ(make->GetTitle(), "New title");
    EXPECT_EQ(make->GetDescription(), "New description");
    EXPECT_EQ(flagged->GetTitle(), "");
    EXPECT_EQ(flagged->GetDescription(), "");
    EXPECT_EQ(server.FindNodeByPath("/Exif/Image")->GetTitle(), "");
    EXPECT_EQ(orientation->GetTitle(), "  Two  blanks  ");
    // A title is its whole text; one with an element inside is none.
    EXPECT_EQ(first->GetTitle(), "Sharpness & one");
    EXPECT_EQ(second->GetTitle(), "");
    EXPECT_EQ(second->GetDescription(), "second description");

    EXPECT_FALSE(server.LoadTagsFile(dir.File("missing.tags")));
    EXPECT_EQ(make->GetTitle(), "New title");

    // A file nested past the bound is not read at all: every title stays.
    const std::u16string deep = u"<Tags>" + Repeated(u"<tag id=\"0x0201010f\"><title>Deep</title>", 50000) + u"\r\n";
    ASSERT_EQ(WriteFileAtomically(dir.File("deep.tags"), Utf16File(deep)), S_OK);
    EXPECT_FALSE(server.LoadTagsFile(dir.File("deep.tags")));
    EXPECT_EQ(make->GetTitle(), "New title");
}

} // namespace
} // namespace ZEVUza

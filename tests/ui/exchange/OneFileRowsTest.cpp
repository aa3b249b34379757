// The window-free pieces of the one-file exchange: import files read for
// many images and cut into one section per image, the template's rule for
// the tags an image lacks, the template's keys, columns and row values, and
// the file list's map by path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiResults.h"
#include "metadata/XmlFile.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/FileListModel.h"
#include "ui/model/OneFileExchange.h"

using namespace ZEVUza;
using namespace OneFileExchange;

namespace {

class OneFileRows : public ::testing::Test {
protected:
    void SetUp() override { CreateStandardRegistry(registry); }
    void TearDown() override { DestroyStandardRegistry(registry); }
    TagKey Key(const char* path) const { return registry->GetTagKey(path); }

    CTagsRegistryServer* registry = nullptr;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Flattened = std::vector<std::pair<std::string, Pairs>>;

// Each section as its image and its (path, text) values.
Flattened Flat(const std::vector<ImportSection>& sections)
{
    Flattened out;
    for (const ImportSection& s : sections) {
        out.push_back({s.imagePath, {}});
        for (const ImportedValue& v : s.parsed.values) {
            out.back().second.push_back({v.path, v.text});
        }
    }
    return out;
}

} // namespace

TEST_F(OneFileRows, SectionsBeginAtTheMarkerAndTakeTheirOwnEntries)
{
    ParsedImport parsed;
    parsed.values = {
        {"/Exif/Image/Make", "before any section", 1}, // no image yet
        {"/File/Main/FilePath", " /p/a.jpg ", 2},
        {"/Exif/Image/Make", "Canon", 3},
        {"/Xmp/dc/title", "x", 4}, // given, to be named as not set
        {"/Exif/Image/Artist", "quotes /File/Main/FilePath", 5},
        {"/File/Main/FilePath", "/p/b.jpg", 7},
        {"/File/Main/FilePath", "/p/b.jpg", 8}, // one image twice: two sections
        {"/Exif/Image/Model", "D70", 9},
    };
    parsed.skipped = {{"Properties", 1, "before"}, {"Properties", 6, "of a"}, {"Tag", 10, "of b"}};
    const std::vector<ImportSection> sections = SplitSections(parsed);
    const Flattened expected = {
        {"/p/a.jpg",
         {{"/Exif/Image/Make", "Canon"}, {"/Xmp/dc/title", "x"}, {"/Exif/Image/Artist", "quotes /File/Main/FilePath"}}},
        {"/p/b.jpg", {}},
        {"/p/b.jpg", {{"/Exif/Image/Model", "D70"}}},
    };
    EXPECT_EQ(Flat(sections), expected);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].line, 2u);
    ASSERT_EQ(sections[0].parsed.skipped.size(), 1u);
    EXPECT_EQ(sections[0].parsed.skipped[0].reason, "of a");
    EXPECT_TRUE(sections[1].parsed.skipped.empty());
    ASSERT_EQ(sections[2].parsed.skipped.size(), 1u);
    EXPECT_EQ(sections[2].parsed.skipped[0].reason, "of b");
    // What stands before the first image, asked for.
    ParsedImport before;
    EXPECT_EQ(Flat(SplitSections(parsed, &before)), expected);
    ASSERT_EQ(before.values.size(), 1u);
    EXPECT_EQ(before.values[0].text, "before any section");
    ASSERT_EQ(before.skipped.size(), 1u);
    EXPECT_EQ(before.skipped[0].reason, "before");
}

TEST_F(OneFileRows, TemplateBlanksOfTagsTheImageLacksAreNoValue)
{
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    ASSERT_TRUE(set->SetValueFromText(Key("/Exif/Image/Artist"), "Ann"));
    ASSERT_TRUE(set->SetValueFromText(Key("/Iptc/Application/Keywords"), "a"));
    ASSERT_TRUE(set->SetValueFromText(Key("/Exif/Photo/Contrast"), "1"));
    ParsedImport parsed;
    parsed.values = {
        {"/Exif/Image/Model", "<undefined>"},          // lacked: no value
        {"_Iptc_Application_City", ""},                // a wide sheet's empty cell, lacked: no value
        {"/Exif/Image/NoSuchTag", " "},                // unknown and blank: no value
        {"/Exif/Photo/DigitalZoomRatio", " "},         // a number, lacked: no value
        {"/Exif/Image/Artist", ""},                    // held: set as given
        {"/Iptc/Application/Keywords", "<undefined>"}, // held: its place kept
        {"/Exif/Photo/Contrast", ""},                  // a number, held: refused by the rule of every import
        {"/Exif/Image/NoSuchTag", "x"},                // a value: named as not set
        {"/Exif/Image/Make", "Canon"},
    };
    DropTemplateBlanks(*registry, *set, parsed);
    Pairs kept;
    for (const ImportedValue& v : parsed.values) {
        kept.push_back({v.path, v.text});
    }
    EXPECT_EQ(kept, (Pairs{{"/Exif/Image/Artist", ""},
                           {"/Iptc/Application/Keywords", "<undefined>"},
                           {"/Exif/Photo/Contrast", ""},
                           {"/Exif/Image/NoSuchTag", "x"},
                           {"/Exif/Image/Make", "Canon"}}));
    // The rows left: an empty number is no 0; the image keeps its Contrast
    // and gets no DigitalZoomRatio.
    std::vector<ImportRefusal> notSet;
    EXPECT_EQ(ApplyParsedImport(*set, parsed, notSet), 2); // Artist and Make
    std::vector<std::string> refused;
    for (const ImportRefusal& r : notSet) {
        refused.push_back(r.path);
    }
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (std::vector<std::string>{"/Exif/Image/NoSuchTag", "/Exif/Photo/Contrast"}));
    std::string contrast;
    ASSERT_TRUE(set->GetValue(Key("/Exif/Photo/Contrast"))->ToString(contrast, 0));
    EXPECT_EQ(contrast, "1");
    EXPECT_EQ(set->FindItem(Key("/Exif/Photo/DigitalZoomRatio")), nullptr);
}

TEST_F(OneFileRows, TextFilesAreReadWholeWithTheQuotingOfTheTextForm)
{
    const std::string folder = guitest::ScratchDir("rows-text");
    // A caption that quotes the marker is no section; a value with commas,
    // doubled quotes and a line break stays one value, wherever the file's
    // 4096-byte blocks would have cut it.
    std::string text = "\"/File/Main/FilePath\", \"/p/a.jpg\"\r\n";
    text += "\"/Exif/Image/ImageDescription\", \"see /File/Main/FilePath, here\"\r\n";
    text += "\"/File/Main/FilePathX\", \"/p/x.jpg\"\r\n";
    text += "\"/Xmp/dc/title\", \"" + std::string(5000, 'x') + "\"\r\n";
    text += "\"/Exif/Image/Artist\", \"One, \"\"Two\"\"\nТри\"\r\n\r\n";
    ASSERT_TRUE(testsupport::WriteFile(folder + "/in.txt", text));
    ParsedImport parsed;
    std::string message;
    ASSERT_EQ(ReadTextImport(folder + "/in.txt", parsed, message, ImportFor::ManyImages), S_OK) << message;
    const Flattened sections = Flat(SplitSections(parsed));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].first, "/p/a.jpg");
    EXPECT_EQ(sections[0].second, (Pairs{{"/Exif/Image/ImageDescription", "see /File/Main/FilePath, here"},
                                         {"/Xmp/dc/title", std::string(5000, 'x')},
                                         {"/Exif/Image/Artist", "One, \"Two\"\nТри"}}));
    // Read for one image, the same file gives no marker.
    ASSERT_EQ(ReadTextImport(folder + "/in.txt", parsed, message), S_OK) << message;
    EXPECT_TRUE(SplitSections(parsed).empty());

    // A FIFO is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((folder + "/fifo.txt").c_str(), 0600), 0);
    EXPECT_EQ(ReadTextImport(folder + "/fifo.txt", parsed, message, ImportFor::ManyImages), E_NOT_REGULAR_FILE);
    EXPECT_TRUE(parsed.values.empty());
}

TEST_F(OneFileRows, XmlGroupsAreReadInDocumentOrderAndMarkupOutOfPlaceRefused)
{
    const std::string folder = guitest::ScratchDir("rows-xml");
    auto properties = [](TiXmlElement* group, const char* tag, const char* value) {
        auto* p = new TiXmlElement("Properties");
        group->LinkEndChild(p);
        if (tag != nullptr) {
            AppendTextElement(*p, "tag", tag);
        }
        AppendTextElement(*p, "type", "ascii");
        AppendTextElement(*p, "count", "1");
        AppendTextElement(*p, "value", value);
    };
    // Two images' groups; the second Exif group of the first image follows
    // its Iptc group.
    const auto document = [&](bool misplaced) {
        TiXmlDocument doc;
        InitXmlDocument(doc);
        auto* root = new TiXmlElement("AnyRoot");
        doc.LinkEndChild(root);
        const auto group = [&](const char* name) {
            auto* element = new TiXmlElement(name);
            root->LinkEndChild(element);
            return element;
        };
        properties(group("FileInfo"), "/File/Main/FilePath", "/p/a.jpg");
        properties(group("ExifInfo"), "/Exif/Image/Make", "Canon");
        properties(group("IptcInfo"), "/Iptc/Application/City", "Minsk");
        TiXmlElement* second = group("ExifInfo");
        properties(second, "/Exif/Image/Artist", "Ann");
        properties(second, nullptr, "no tag");
        if (misplaced) {
            properties(group("Other"), "/Exif/Image/Model", "out of place");
        }
        TiXmlElement* file = group("FileInfo");
        properties(file, "/File/Main/FileSize", "100");
        properties(file, "/File/Main/FilePath", "/p/b.jpg");
        properties(group("ExifInfo"), "/Exif/Image/Make", "Nikon");
        return doc;
    };
    TiXmlDocument good = document(false);
    ASSERT_TRUE(SaveXmlFile(good, folder + "/in.xml"));
    ParsedImport parsed;
    std::string message;
    ASSERT_EQ(ReadXmlImport(folder + "/in.xml", parsed, message, ImportFor::ManyImages), S_OK) << message;
    const std::vector<ImportSection> sections = SplitSections(parsed);
    EXPECT_EQ(Flat(sections),
              (Flattened{
                  {"/p/a.jpg",
                   {{"/Exif/Image/Make", "Canon"}, {"/Iptc/Application/City", "Minsk"}, {"/Exif/Image/Artist", "Ann"}}},
                  {"/p/b.jpg", {{"/Exif/Image/Make", "Nikon"}}}}));
    ASSERT_EQ(sections.size(), 2u);
    ASSERT_EQ(sections[0].parsed.skipped.size(), 1u);
    EXPECT_EQ(sections[0].parsed.skipped[0].reason, LoadResString(ResId::IDS_IMPORT_SKIP_NO_TAG));
    EXPECT_GT(sections[0].parsed.skipped[0].line, sections[0].line);
    // For one image: every Exif and Iptc group in order, no marker.
    ASSERT_EQ(ReadXmlImport(folder + "/in.xml", parsed, message), S_OK) << message;
    Pairs all;
    for (const ImportedValue& v : parsed.values) {
        all.push_back({v.path, v.text});
    }
    EXPECT_EQ(all, (Pairs{{"/Exif/Image/Make", "Canon"},
                          {"/Iptc/Application/City", "Minsk"},
                          {"/Exif/Image/Artist", "Ann"},
                          {"/Exif/Image/Make", "Nikon"}}));

    // A Properties element under an element of another name: the document
    // is refused with its line, for one image and for many.
    TiXmlDocument bad = document(true);
    ASSERT_TRUE(SaveXmlFile(bad, folder + "/other.xml"));
    for (const ImportFor use : {ImportFor::OneImage, ImportFor::ManyImages}) {
        EXPECT_EQ(ReadXmlImport(folder + "/other.xml", parsed, message, use), E_IMI_BAD_FORMAT);
        EXPECT_TRUE(parsed.values.empty());
        const std::string text = testsupport::ReadFile(folder + "/other.xml");
        EXPECT_NE(message.find(folder + "/other.xml, строка "), std::string::npos) << message;
        EXPECT_NE(message.find("<Properties>"), std::string::npos) << message;
    }

    // No FileInfo, ExifInfo or IptcInfo element, or no XML at all.
    TiXmlDocument empty;
    InitXmlDocument(empty);
    empty.LinkEndChild(new TiXmlElement("Export"));
    ASSERT_TRUE(SaveXmlFile(empty, folder + "/empty.xml"));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/text.xml", "not xml"));
    for (const char* name : {"/empty.xml", "/text.xml"}) {
        EXPECT_EQ(ReadXmlImport(folder + name, parsed, message, ImportFor::ManyImages), E_IMI_BAD_FORMAT) << name;
        EXPECT_NE(message.find(folder + name), std::string::npos) << message;
    }
}

TEST_F(OneFileRows, TemplateKeysColumnsAndRowValues)
{
    const TagKey path = Key("/File/Main/FilePath");
    const TagKey make = Key("/Exif/Image/Make");
    const TagKey artist = Key("/Exif/Image/Artist");
    const TagKey keywords = Key("/Iptc/Application/Keywords");
    const TagKey unknown = 0x02017777;
    // The file path first, every key once.
    const std::vector<TagKey> keys = ExportKeys(*registry, {make, path, make, artist, unknown, keywords, path});
    EXPECT_EQ(keys, (std::vector<TagKey>{path, make, artist, unknown, keywords}));
    EXPECT_EQ(TemplateColumns(*registry, keys),
              (std::vector<std::string>{"[_Exif_Image_Make]", "[_Exif_Image_Artist]", "[_Iptc_Application_Keywords]"}));

    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    CImiVarPtr value;
    auto add = [&](TagKey key, const char* text) {
        ASSERT_TRUE(registry->FindTagNode(key)->TextToValue(value, text));
        set->AddReadItem(key, value);
    };
    add(path, "/p/it's.jpg");
    add(make, "O'Brien");
    add(keywords, "a");
    add(keywords, "b");
    add(keywords, "c");
    EXPECT_EQ(TemplateRowValues(*registry, *set, keys), "'/p/it''s.jpg', 'O''Brien', '', 'a; b; c'");
}

TEST_F(OneFileRows, ListMapIsExactAndKeepsTheFirstRowOfAPath)
{
    std::vector<CColumnInfo> columns;
    CFileListModel model(*registry, columns);
    for (const char* path : {"/p/A.jpg", "/p/a.jpg", "/p/b.jpg", "/p/a.jpg"}) {
        CFileListRow row;
        row.path = path;
        model.AddRow(std::move(row));
    }
    const QHash<QByteArray, int> map = MapListRowsByPath(model);
    EXPECT_EQ(map.size(), 3);
    EXPECT_EQ(map.value("/p/A.jpg", -1), 0);
    EXPECT_EQ(map.value("/p/a.jpg", -1), 1);
    EXPECT_EQ(map.value("/p/b.jpg", -1), 2);
    EXPECT_FALSE(map.contains("/p/B.jpg"));
}

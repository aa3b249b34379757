// The window-free pieces of the one-file exchange: import files read into
// rows, rows cut into one section per image, the template's keys, columns
// and row values, and the file list's map by path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiResults.h"
#include "metadata/XmlFile.h"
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

using Rows = std::vector<ImportedValue>;

std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
Flat(const std::vector<ImportSection>& sections)
{
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> out;
    for (const ImportSection& s : sections) {
        out.push_back({s.imagePath, {}});
        for (const ImportedValue& v : s.values) {
            out.back().second.push_back({v.path, v.text});
        }
    }
    return out;
}

} // namespace

TEST_F(OneFileRows, SectionsBeginAtTheMarkerItselfAndKeepOnlyExifAndIptcRows)
{
    const Rows rows = {
        {"/Exif/Image/Make", "before any section"}, // no image yet: passed over
        {"/File/Main/FilePath", " /p/a.jpg "},
        {"/File/Main/FileSize", "100"}, // File rows: passed over
        {"/Exif/Image/Make", " Canon "},
        {"/Xmp/dc/title", "x"},                        // Xmp: passed over
        {"/Iptc/Application/Keywords", "<undefined>"}, // a template's missing tag
        {"/Iptc/Application/City", " "},               // a wide sheet's missing tag
        {"/Iptc/Application/Keywords", "a"},
        {"/Exif/Image/Artist", "quotes /File/Main/FilePath"}, // a value quoting the marker
        {"/File/Main/FilePath", "/p/b.jpg"},
        {"/File/Main/FilePath", "/p/b.jpg"}, // one image twice: two sections
        {"/Exif/Image/Model", "D70"},
    };
    const auto sections = Flat(SplitSections(rows, RowForm::Path));
    const decltype(sections) expected = {
        {"/p/a.jpg",
         {{"/Exif/Image/Make", "Canon"},
          {"/Iptc/Application/Keywords", "a"},
          {"/Exif/Image/Artist", "quotes /File/Main/FilePath"}}},
        {"/p/b.jpg", {}},
        {"/p/b.jpg", {{"/Exif/Image/Model", "D70"}}},
    };
    EXPECT_EQ(sections, expected);

    const Rows columns = {{"_File_Main_FilePath", "/p/c.jpg"}, {"_Exif_Image_Make", "_Pentax_"}, {"Tag", "x"}};
    EXPECT_EQ(Flat(SplitSections(columns, RowForm::Column)),
              (decltype(sections){{"/p/c.jpg", {{"_Exif_Image_Make", "_Pentax_"}}}}));
}

TEST_F(OneFileRows, TextRowsAreReadWholeWithTheQuotingOfTheTextForm)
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
    Rows rows;
    std::string message;
    ASSERT_EQ(ReadTextImportRows(folder + "/in.txt", rows, &message), S_OK) << message;
    const auto sections = Flat(SplitSections(rows, RowForm::Path));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].first, "/p/a.jpg");
    EXPECT_EQ(sections[0].second, (std::vector<std::pair<std::string, std::string>>{
                                      {"/Exif/Image/ImageDescription", "see /File/Main/FilePath, here"},
                                      {"/Exif/Image/Artist", "One, \"Two\"\nТри"}}));

    // A FIFO is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((folder + "/fifo.txt").c_str(), 0600), 0);
    rows.clear();
    EXPECT_EQ(ReadTextImportRows(folder + "/fifo.txt", rows, &message), E_NOT_REGULAR_FILE);
    EXPECT_TRUE(rows.empty());
}

TEST_F(OneFileRows, XmlRowsNeedAKnownTagAndAValue)
{
    const std::string folder = guitest::ScratchDir("rows-xml");
    TiXmlDocument document;
    InitXmlDocument(document);
    auto* root = new TiXmlElement("AnyRoot");
    document.LinkEndChild(root);
    auto properties = [](TiXmlElement* group, const char* tag, const char* value) {
        auto* p = new TiXmlElement("Properties");
        group->LinkEndChild(p);
        AppendTextElement(*p, "tag", tag);
        AppendTextElement(*p, "type", "ascii");
        if (value != nullptr) {
            AppendTextElement(*p, "value", value);
        }
    };
    auto* file = new TiXmlElement("FileInfo");
    root->LinkEndChild(file);
    properties(file, "/File/Main/FilePath", "/p/a.jpg");
    auto* other = new TiXmlElement("Other");
    root->LinkEndChild(other);
    properties(other, "/Exif/Image/Model", "not read");
    auto* exif = new TiXmlElement("ExifInfo");
    root->LinkEndChild(exif);
    properties(exif, "/Exif/Image/Make", "Canon");
    properties(exif, "/Exif/Image", "a group");
    properties(exif, "/Exif/Image/NoSuchTag", "unknown");
    properties(exif, "/Exif/Image/Artist", "");
    properties(exif, "/Exif/Image/Software", nullptr);
    ASSERT_TRUE(SaveXmlFile(document, folder + "/in.xml"));

    Rows rows;
    std::string message;
    ASSERT_EQ(ReadXmlImportRows(*registry, folder + "/in.xml", rows, &message), S_OK) << message;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, "/File/Main/FilePath");
    EXPECT_EQ(rows[1].path, "/Exif/Image/Make");
    EXPECT_EQ(rows[1].text, "Canon");

    // No FileInfo, ExifInfo or IptcInfo element, or no XML at all.
    TiXmlDocument empty;
    InitXmlDocument(empty);
    empty.LinkEndChild(new TiXmlElement("Export"));
    ASSERT_TRUE(SaveXmlFile(empty, folder + "/empty.xml"));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/text.xml", "not xml"));
    for (const char* name : {"/empty.xml", "/text.xml"}) {
        rows.clear();
        EXPECT_EQ(ReadXmlImportRows(*registry, folder + name, rows, &message), E_IMI_BAD_FORMAT) << name;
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

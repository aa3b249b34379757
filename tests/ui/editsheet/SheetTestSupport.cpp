/*
 * Sets up the edit sheet tests. One standard registry per suite sits in s_registry and every test
 * shares it, while each test gets its own scratch folder from SetUp. MakeImage writes a JPEG into
 * that folder, can add repeated IPTC entries with exiv2, then opens the file and reads its
 * metadata through the registry. Tests show a metadata set with OpenSheet and read it back with
 * Marked and Texts, which turn keys into paths and values into text via Key, PathOf and Text.
 */
#include "SheetTestSupport.h"

#include <QTest>

#include "tests/support/Oracles.h"
#include "ui/model/EditMetaItems.h"

using namespace ZEVUza;

namespace sheettest {

// The Ref tags put the position in the southern latitude and eastern longitude, and the GPS values
// use exiv2's "num/den" rational text.
const guitest::Entries kExif = {
    {"Exif.Image.Make", "Canon"},
    {"Exif.Image.Model", "EOS 5D"},
    {"Exif.Image.Artist", "Ann"},
    {"Exif.Image.DateTime", "2020:05:06 07:08:09"},
    {"Exif.Photo.DateTimeOriginal", "2020:05:06 07:08:09"},
    {"Exif.GPSInfo.GPSVersionID", "2 2 0 0"},
    {"Exif.GPSInfo.GPSLatitudeRef", "S"},
    {"Exif.GPSInfo.GPSLatitude", "53/1 54/1 30/1"},
    {"Exif.GPSInfo.GPSLongitudeRef", "E"},
    {"Exif.GPSInfo.GPSLongitude", "27/1 33/1 0/1"},
    {"Exif.GPSInfo.GPSAltitudeRef", "0"},
    {"Exif.GPSInfo.GPSAltitude", "220/1"},
    {"Exif.GPSInfo.GPSTimeStamp", "10/1 20/1 30/1"},
};

const guitest::Entries kIptc = {
    {"Iptc.Application2.ObjectName", "Harbour"},
    {"Iptc.Application2.Headline", "Boats at dawn"},
    {"Iptc.Application2.Caption", "Line one"},
};

// Stays null outside a suite, and Key, PathOf and MakeImage dereference it, so they only work
// between SetUpTestSuite and TearDownTestSuite.
CStandardRegistry* SheetTest::s_registry = nullptr;

void SheetTest::SetUpTestSuite()
{
    s_registry = new CStandardRegistry;
}

void SheetTest::TearDownTestSuite()
{
    delete s_registry;
    // Reset so that no later suite of this fixture sees a dangling pointer before its own
    // SetUpTestSuite runs.
    s_registry = nullptr;
}

void SheetTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name are both in the folder name, so no two tests share or overwrite each
    // other's files.
    m_folder = guitest::ScratchDir(std::string("sheet.") + info->test_suite_name() + "." + info->name());
}

void SheetTest::TearDown() {}

TagKey SheetTest::Key(const std::string& path)
{
    // A zero key counts as a test failure and names the path, but it is still returned so the test
    // carries on.
    const TagKey key = (*s_registry)->GetTagKey(path);
    EXPECT_NE(key, 0u) << path;
    return key;
}

std::string SheetTest::PathOf(TagKey key)
{
    return CTagsRegistryServer::GetNodePath((*s_registry)->FindNodeByKey(key));
}

CImiPtr<CImiImage> SheetTest::MakeImage(const std::string& name, const guitest::Entries& exif,
                                        const guitest::Entries& iptc, bool repeated)
{
    // Each call overwrites m_path, so only the latest image's path is kept.
    m_path = m_folder + "/" + name + ".jpg";
    std::string error;
    EXPECT_TRUE(guitest::MakeJpeg(m_path, 48, 32, exif, iptc, {}, &error)) << error;
    if (repeated) {
        // Exiv2's add appends instead of replacing, so the key ends up with several entries: three
        // Keywords and two Bylines.
        testsupport::EditWithExiv2(m_path, [](Exiv2::Image& file) {
            Exiv2::IptcData& data = file.iptcData();
            for (const char* keyword : {"sea", "boat", "dawn"}) {
                Exiv2::StringValue value(keyword);
                data.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
            }
            for (const char* byline : {"First", "Second"}) {
                Exiv2::StringValue value(byline);
                data.add(Exiv2::IptcKey("Iptc.Application2.Byline"), &value);
            }
        });
    }
    // Starts as E_FAIL and is printed in hex when no image comes back.
    HRESULT hr = E_FAIL;
    CImiPtr<CImiImage> image = (*s_registry)->OpenImage(m_path, &hr);
    EXPECT_TRUE(image) << std::hex << hr;
    if (image) {
        EXPECT_EQ(image->ReadMetadata(), S_OK);
    }
    // Returned even when null, after the failure is recorded, so the caller decides whether to go
    // on.
    return image;
}

std::unique_ptr<CEditMetadataPropertyDlg> SheetTest::OpenSheet(CImiMetadata& set, int startTab)
{
    // The sheet gets the fixture's recording prompts and fake dialogs, so tests can check what it
    // asked for.
    auto sheet = std::make_unique<CEditMetadataPropertyDlg>(set, startTab, m_prompts, m_dialogs);
    sheet->show();
    // Waiting for exposure means clicks and lookups that follow act on a mapped window.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    return sheet;
}

std::string SheetTest::Text(const std::string& path, const CImiVar* value)
{
    return value == nullptr ? "<none>" : EditMetaText::FieldText(Key(path), value);
}

std::map<std::string, std::string> SheetTest::Marked(const CImiMetadata& set)
{
    std::map<std::string, std::string> marked;
    std::map<TagKey, int> seen;
    // GetNextItem moves pos in place, which is why the loop step assigns nothing.
    for (CImiMetadata::POSITION pos = set.GetFirstItem(0); pos != nullptr; set.GetNextItem(pos, 0)) {
        const CImiMetadataEntry& entry = set.GetAt(pos);
        // Every entry is counted, modified or not, so the index is its position among all entries
        // of its key; if only the second of three Keywords is modified, its key ends in "#1".
        const int index = seen[entry.GetKey()]++;
        if (entry.IsModified()) {
            const std::string path = PathOf(entry.GetKey());
            marked[path + "#" + std::to_string(index)] = Text(path, entry.Value().Get());
        }
    }
    return marked;
}

std::vector<std::string> SheetTest::Texts(const CImiMetadata& set, const std::string& path)
{
    std::vector<std::string> texts;
    const TagKey key = Key(path);
    // FindItem with pos searches on after that position, and the loop stops at nullptr.
    for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
        texts.push_back(Text(path, set.GetAt(pos).Value().Get()));
    }
    return texts;
}

} // namespace sheettest

// The metadata XML document: its bytes, the template form and the import's
// rules for which "Properties" elements it applies.
#include "tests/metadata/exchange/ExchangeTestSupport.h"

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiResults.h"
#include "metadata/XmlFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ZEVUza;
using namespace ExchangeTest;

namespace {

// The text of a UTF-16LE file with a byte-order mark whose units are all
// ASCII; "<not ASCII UTF-16LE>" otherwise.
std::string Narrow(const std::string& bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes.compare(0, 2, "\xFF\xFE") != 0) {
        return "<not ASCII UTF-16LE>";
    }
    std::string text;
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        if (bytes[i + 1] != '\0' || (bytes[i] & 0x80) != 0) {
            return "<not ASCII UTF-16LE>";
        }
        text += bytes[i];
    }
    return text;
}

class XmlFormat : public ::testing::Test {
protected:
    // File path, Exif Make, a System tag (the Exif IFD pointer), a ReadOnly
    // tag and two Iptc keywords.
    CImiPtr<CImiMetadata> SampleSet()
    {
        CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
        AddRead(*set, "/File/Main/FilePath", "/photos/a.jpg");
        AddRead(*set, "/Exif/Image/Make", "Canon");
        AddRead(*set, "/Exif/Image/ExifTag", "26");
        AddRead(*set, "/Exif/Image/SamplesPerPixel", "3");
        AddRead(*set, "/Iptc/Application/Keywords", "alpha");
        AddRead(*set, "/Iptc/Application/Keywords", "beta & <gamma>");
        return set;
    }
    std::string Folder() { return NewFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    CStandardRegistry registry;
};

TEST_F(XmlFormat, PlainExportBytes)
{
    CImiPtr<CImiMetadata> set = SampleSet();
    const std::string path = Folder() + "/a.xml";
    ASSERT_EQ(ExportXmlFile(set, path, nullptr), S_OK);
    EXPECT_EQ(Narrow(ReadFile(path)), Golden("xml/export.xml.txt"));
}

TEST_F(XmlFormat, EmptyGroupsWithoutSetAndSaveFailureReported)
{
    const std::string folder = Folder();
    ASSERT_EQ(ExportXmlFile(nullptr, folder + "/none.xml", nullptr), S_OK);
    EXPECT_EQ(ReadFile(folder + "/none.xml"),
              Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Export>\r\n    <FileInfo />\r\n"
                        "    <ExifInfo />\r\n    <IptcInfo />\r\n</Export>\r\n"));
    // A target that cannot be written is a failure; an old file stays as it was.
    CImiPtr<CImiMetadata> set = SampleSet();
    EXPECT_EQ(ExportXmlFile(set, folder + "/missing/a.xml", nullptr), E_IMI_FILE_OPEN_FAILED);
    // A folder in the target's place cannot be replaced and keeps what it holds.
    ::mkdir((folder + "/old.xml").c_str(), 0700);
    WriteFile(folder + "/old.xml/keep", "old");
    EXPECT_EQ(ExportXmlFile(set, folder + "/old.xml", nullptr), E_IMI_FILE_OPEN_FAILED);
    EXPECT_EQ(ReadFile(folder + "/old.xml/keep"), "old");
}

TEST_F(XmlFormat, TemplateExportWritesMissingTagsUndefined)
{
    CImiPtr<CImiMetadata> set = SampleSet();
    const std::vector<TagKey> keys = {Key("/File/Main/FilePath"),          Key("/Exif/Image/Model"),
                                      Key("/Exif/Image/ProfileToneCurve"), Key("/Exif/Image/ExifTag"),
                                      Key("/Iptc/Application/Keywords"),   Key("/Exif/Image/Make")};
    const int before = set->GetItemCount(0);
    const std::string path = Folder() + "/t.xml";
    ASSERT_EQ(ExportXmlFile(set, path, &keys), S_OK);
    // Every value of a repeated tag, as in the plain form: read back, the
    // rows of a repeated tag become its values.
    EXPECT_EQ(Narrow(ReadFile(path)), Golden("xml/export_template.xml.txt"));
    // The set now holds valueless, unflagged entries for the missing tags.
    EXPECT_EQ(set->GetItemCount(0), before + 2);
    const auto model = set->FindItem(Key("/Exif/Image/Model"));
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(set->GetAt(model).Value());
    EXPECT_FALSE(set->GetAt(model).IsModified());
}

// The import's rules, one "Properties" element per case.
TEST_F(XmlFormat, ImportAppliesOnlyWritableExifAndIptcTagsThatChange)
{
    CImiPtr<CImiMetadata> set = SampleSet();
    AddRead(*set, "/Exif/Image/Model", "EOS 650D");
    set->AddItem(Key("/Exif/Photo/Aperture"), Value(Key("/Exif/Photo/Aperture"), "4/1"));
    auto properties = [](const char* tag, const char* type, const char* count, const char* value) {
        std::string text = "<Properties>";
        if (tag != nullptr) {
            text += std::string("<tag>") + tag + "</tag>";
        }
        if (type != nullptr) {
            text += std::string("<type>") + type + "</type>";
        }
        if (count != nullptr) {
            text += std::string("<count>") + count + "</count>";
        }
        if (value != nullptr) {
            text += std::string("<value>") + value + "</value>";
        }
        return text + "</Properties>";
    };
    const std::string exif = properties("/Exif/Image/SamplesPerPixel", "ushort", "1", "4") + // ReadOnly
                             properties("/Exif/Image/ExifTag", "ulong", "1", "99") +         // System
                             properties("/Exif/Image/Make", "ascii", nullptr, "NoCount") +   // no count
                             properties("/Exif/Image/Make", "ascii", "", "EmptyCount") +     // empty count
                             properties("/Exif/Image/Make", "float", "6", "BadType") +       // not a type name
                             properties("/Exif/Image/Make", "ascii", "x", "BadCount") +      // count not a number
                             properties("/Exif/../File/Main/FilePath", "ascii", "1", "/etc/passwd")
                             +                                                           // resolves to a File tag
                             properties("/Exif/Image", "ascii", "1", "group") +          // not a tag
                             properties("/Exif/Image/Model", "ascii", "9", "EOS 650D") + // unchanged
                             properties("/Exif/Image/Make", "ascii", "6", "Nikon");      // applied
    const std::string iptc = properties("/Iptc/Application/Keywords", "ascii", "5", "alpha")
                             + properties("/Iptc/Application/Keywords", "ascii", "5", "delta")
                             + properties("/Iptc/Application/Keywords", "ascii", "5", "epsilon");
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<NotExport>"
                                 "<FileInfo>"
                                 + properties("/File/Main/FilePath", "ascii", "1", "/x.jpg") + "</FileInfo><ExifInfo>"
                                 + exif + "</ExifInfo><IptcInfo>" + iptc + "</IptcInfo></NotExport>\r\n";
    const std::string path = Folder() + "/in.xml";
    WriteFile(path, Utf16File(document));
    ASSERT_EQ(ImportXmlFile(set, path), S_OK);
    EXPECT_EQ(Texts(*set, "/Exif/Image/Make"), (std::vector<std::string>{"Nikon"}));
    EXPECT_EQ(Texts(*set, "/Exif/Image/SamplesPerPixel"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(Texts(*set, "/Exif/Image/ExifTag"), (std::vector<std::string>{"26"}));
    EXPECT_EQ(Texts(*set, "/File/Main/FilePath"), (std::vector<std::string>{"/photos/a.jpg"}));
    // The first keyword is unchanged, the second replaced, the third appended.
    EXPECT_EQ(Texts(*set, "/Iptc/Application/Keywords"), (std::vector<std::string>{"alpha", "delta", "epsilon"}));
    // Only the changed entries carry the flag (the computed aperture's flag is gone); a changed
    // repeatable dataset is rewritten whole, so all its entries carry it.
    EXPECT_EQ(Flagged(*set), (std::vector<std::string>{"/Exif/Image/Make", "/Iptc/Application/Keywords",
                                                       "/Iptc/Application/Keywords", "/Iptc/Application/Keywords"}));
}

TEST_F(XmlFormat, TwoKeywordsIntoOneEntryAndFailures)
{
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    AddRead(*set, "/Iptc/Application/Keywords", "old");
    const std::string folder = Folder();
    const std::string path = folder + "/k.xml";
    WriteFile(path, Utf16File("<?xml version=\"1.0\" ?><Export><IptcInfo>"
                              "<Properties><tag>/Iptc/Application/Keywords</tag><type>ascii</type><count>1</"
                              "count><value>one</value></Properties>"
                              "<Properties><tag>/Iptc/Application/Keywords</tag><type>ascii</type><count>1</"
                              "count><value>two</value></Properties>"
                              "</IptcInfo></Export>"));
    ASSERT_EQ(ImportXmlFile(set, path), S_OK);
    EXPECT_EQ(Texts(*set, "/Iptc/Application/Keywords"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Flagged(*set).size(), 2u);

    EXPECT_EQ(ImportXmlFile(nullptr, path), E_IMI_NO_METADATA);
    EXPECT_EQ(ImportXmlFile(set, folder + "/missing.xml"), E_IMI_FILE_OPEN_FAILED);
    WriteFile(folder + "/broken.xml", Utf16File("<Export><ExifInfo>"));
    EXPECT_EQ(ImportXmlFile(set, folder + "/broken.xml"), E_IMI_BAD_FORMAT);
}

TEST_F(XmlFormat, ExportThenImportChangesNothing)
{
    CImiPtr<CImiMetadata> set = SampleSet();
    AddRead(*set, "/Exif/Photo/UserComment", "charset=Ascii Created with GIMP");
    AddRead(*set, "/Iptc/Application/Caption", "  two  blanks  ");
    const std::string path = Folder() + "/r.xml";
    ASSERT_EQ(ExportXmlFile(set, path, nullptr), S_OK);
    ASSERT_EQ(ImportXmlFile(set, path), S_OK);
    EXPECT_TRUE(Flagged(*set).empty()) << ::testing::PrintToString(Flagged(*set));
}

} // namespace

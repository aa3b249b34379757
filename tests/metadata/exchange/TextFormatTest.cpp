// The comma-separated text file: its lines, CSV quoting of values with double
// quotes or line breaks, and the import's reading of the whole file.
#include "tests/metadata/exchange/ExchangeTestSupport.h"

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiResults.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ZEVUza;
using namespace ExchangeTest;

namespace {

using Strings = std::vector<std::string>;

class TextFormat : public ::testing::Test {
protected:
    std::string Folder() { return NewFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    CImiPtr<CImiMetadata> SampleSet()
    {
        CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
        AddRead(*set, "/File/Main/FilePath", "/photos/a.jpg");
        AddRead(*set, "/Exif/Image/Make", "Canon");
        AddRead(*set, "/Exif/Image/ExifTag", "26");
        AddRead(*set, "/Iptc/Application/Keywords", "alpha");
        AddRead(*set, "/Iptc/Application/Keywords", "beta");
        AddRead(*set, "/Iptc/Application/Caption", "Line one\r\nLine two");
        AddRead(*set, "/Iptc/Application/Byline", "Ann \"the lens\" O'Neil");
        return set;
    }
    CStandardRegistry registry;
};

TEST_F(TextFormat, ExportLines)
{
    CImiPtr<CImiMetadata> set = SampleSet();
    const std::string path = Folder() + "/a.txt";
    ASSERT_EQ(ExportTextFile(set, path, nullptr), S_OK);
    EXPECT_EQ(ReadFile(path), Golden("text/export.txt"));
    // Template: listed order, missing tags "<undefined>", Xmp included.
    const std::vector<TagKey> keys = {Key("/File/Main/FilePath"), Key("/Exif/Image/Model"),
                                      Key("/Iptc/Application/Keywords"), Key("/Exif/Image/Make")};
    ASSERT_EQ(ExportTextFile(set, path, &keys), S_OK);
    EXPECT_EQ(ReadFile(path), Golden("text/export_template.txt"));
    // Read back, the template file changes nothing: the second keyword is
    // there, so the import does not remove it.
    std::vector<std::string> refused;
    ASSERT_EQ(ImportTextFile(set, path, &refused), S_OK);
    const std::vector<std::string> flagged = Flagged(*set);
    EXPECT_EQ(std::count(flagged.begin(), flagged.end(), "/Iptc/Application/Keywords"), 0)
        << ::testing::PrintToString(flagged);
    EXPECT_EQ(Texts(*set, "/Iptc/Application/Keywords"), (Strings{"alpha", "beta"}));
    EXPECT_EQ(ExportTextFile(nullptr, path, nullptr), E_IMI_NO_METADATA);
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(ExportTextFile(set, Folder() + "/missing/a.txt", nullptr), E_IMI_FILE_OPEN_FAILED);
}

// The values the export writes come back the same; nothing unchanged is flagged.
TEST_F(TextFormat, RoundTripOfQuotesAndLineBreaks)
{
    CImiPtr<CImiMetadata> source = SampleSet();
    const std::string path = Folder() + "/a.txt";
    ASSERT_EQ(ExportTextFile(source, path, nullptr), S_OK);

    std::vector<std::string> refused;
    ASSERT_EQ(ImportTextFile(source, path, &refused), S_OK);
    EXPECT_TRUE(Flagged(*source).empty()) << ::testing::PrintToString(Flagged(*source));

    CImiPtr<CImiMetadata> target = CImiMetadata::CreateInstance();
    AddRead(*target, "/Iptc/Application/Caption", "old");
    AddRead(*target, "/Iptc/Application/Byline", "old");
    ASSERT_EQ(ImportTextFile(target, path, &refused), S_OK);
    EXPECT_EQ(Texts(*target, "/Iptc/Application/Caption"), Strings{"Line one\r\nLine two"});
    EXPECT_EQ(Texts(*target, "/Iptc/Application/Byline"), Strings{"Ann \"the lens\" O'Neil"});
    EXPECT_EQ(Texts(*target, "/Exif/Image/Make"), Strings{"Canon"});
    EXPECT_EQ(Texts(*target, "/Iptc/Application/Keywords"), (Strings{"alpha", "beta"}));
    EXPECT_EQ(Texts(*target, "/File/Main/FilePath"), Strings{});
    // The System tag was never exported; nothing was refused.
    EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
}

struct ImportCase {
    const char* name;
    std::string file;
    Strings make;     // the Make entries afterwards (set starts with "Canon")
    Strings keywords; // the Keywords entries afterwards (set starts with "alpha")
    Strings refused;
};

TEST_F(TextFormat, ImportCases)
{
    const std::string longValue(5000, 'x');
    std::string crossing;
    while (crossing.size() < 4090) {
        crossing += "\"/Iptc/Application/Keywords\", \"k\"\r\n";
    }
    const std::size_t keywordLines = crossing.size() / std::string("\"/Iptc/Application/Keywords\", \"k\"\r\n").size();
    crossing += "\"/Exif/Image/Make\", \"" + longValue + "\"\r\n";
    const ImportCase cases[] = {
        {"comma inside the value",
         "\"/Exif/Image/Make\", \"Canon, Inc., Japan\"\r\n",
         {"Canon, Inc., Japan"},
         {"alpha"},
         {}},
        {"LF only and empty lines",
         "\n\"/Exif/Image/Make\", \"Nikon\"\n\n\r\n\"/Iptc/Application/Keywords\", \"k1\"\n"
         "\"/Iptc/Application/Keywords\", \"k2\"",
         {"Nikon"},
         {"k1", "k2"},
         {}},
        // The File lines describe the file the export was made from; an Xmp
        // value is read only and is named.
        {"File lines passed over, an Xmp line refused",
         "\"/File/Main/FilePath\", \"/x.jpg\"\r\n\"/Xmp/dc/title\", \"t\"\r\n"
         "\"/Exif/Image/Make\", \"Nikon\"\r\n",
         {"Nikon"},
         {"alpha"},
         {"/Xmp/dc/title"}},
        {"paths that leave Exif or name ReadOnly or System tags refused",
         "\"/Exif/../File/Main/FilePath\", \"/etc/passwd\"\r\n\"/Exif/Image/ExifTag\", \"1\"\r\n"
         "\"/Exif/Image/SamplesPerPixel\", \"4\"\r\n\"/Exif/Image/Make\", \"Nikon\"\r\n",
         {"Nikon"},
         {"alpha"},
         {"/Exif/../File/Main/FilePath", "/Exif/Image/ExifTag", "/Exif/Image/SamplesPerPixel"}},
        {"unquoted values and blanks", "  /Exif/Image/Make ,  Nikon  \r\n", {"Nikon"}, {"alpha"}, {}},
        {"blanks inside the quotes kept", "\"/Exif/Image/Make\", \"  Nikon  \"\r\n", {"  Nikon  "}, {"alpha"}, {}},
        {"an empty value", "\"/Exif/Image/Make\", \"\"\r\n", {""}, {"alpha"}, {}},
        {"a byte-order mark before the first line",
         "\xEF\xBB\xBF\"/Exif/Image/Make\", \"Nikon\"\r\n",
         {"Nikon"},
         {"alpha"},
         {}},
        {"an old file with an unescaped quote",
         "\"/Exif/Image/Make\", \"say \"hi\" now\"\r\n",
         {"say \"hi\" now"},
         {"alpha"},
         {}},
        {"a line crossing byte 4096", crossing, {longValue}, Strings(keywordLines, "k"), {}},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
        AddRead(*set, "/Exif/Image/Make", "Canon");
        AddRead(*set, "/Iptc/Application/Keywords", "alpha");
        const std::string path = Folder() + "/in.txt";
        WriteFile(path, c.file);
        std::vector<std::string> refused;
        ASSERT_EQ(ImportTextFile(set, path, &refused), S_OK);
        EXPECT_EQ(Texts(*set, "/Exif/Image/Make"), c.make);
        EXPECT_EQ(Texts(*set, "/Iptc/Application/Keywords"), c.keywords);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(TextFormat, ImportFailures)
{
    const std::string folder = Folder();
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    AddRead(*set, "/Exif/Image/Make", "Canon");
    EXPECT_EQ(ImportTextFile(set, folder + "/missing.txt", nullptr), E_IMI_FILE_OPEN_FAILED);
    // Not one tag line; File and Xmp lines alone are tag lines, the Xmp one
    // refused.
    WriteFile(folder + "/other.txt", "\r\n\r\n");
    EXPECT_EQ(ImportTextFile(set, folder + "/other.txt", nullptr), E_IMI_BAD_FORMAT);
    WriteFile(folder + "/other.txt", "\"/File/Main/FilePath\", \"/x.jpg\"\r\n\"/Xmp/dc/title\", \"t\"\r\n");
    std::vector<std::string> refusedPaths;
    EXPECT_EQ(ImportTextFile(set, folder + "/other.txt", &refusedPaths), S_OK);
    EXPECT_EQ(refusedPaths, Strings{"/Xmp/dc/title"});
    WriteFile(folder + "/ok.txt", "\"/Exif/Image/Make\", \"Nikon\"\r\n");
    EXPECT_EQ(ImportTextFile(nullptr, folder + "/ok.txt", nullptr), E_IMI_NO_METADATA);
    // A file refused whole, with the line at fault: nothing of it is applied.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } refused[] = {
        {"a NUL byte cuts no value",
         std::string("\"/Exif/Image/Make\", \"X\0Y\"\r\n\"/Exif/Image/Model\", \"M\"\r\n", 48), "in.txt, строка 1: "},
        {"a line without a comma", "\"/Exif/Image/Make\", \"Nikon\"\r\nNikon\r\n", "in.txt, строка 2: "},
        {"a quote that never closes", "\"/Exif/Image/Model\", M\r\n\"/Exif/Image/Make\", \"Nikon\r\n",
         "in.txt, строка 2: "},
        {"a value longer than any tag takes",
         "\r\n\"/Exif/Image/Make\", \"" + std::string(kMaxImportValueBytes + 1, 'x') + "\"\r\n",
         "in.txt, строка 2: значение /Exif/Image/Make длиннее 16777216 байт"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        WriteFile(folder + "/in.txt", c.text);
        std::string message;
        EXPECT_EQ(ImportTextFile(set, folder + "/in.txt", nullptr, &message), E_IMI_BAD_FORMAT);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    EXPECT_EQ(Texts(*set, "/Exif/Image/Make"), Strings{"Canon"});
}

// Only the entry whose value changes is flagged; a value the registry's own
// text form would shorten (UserComment with its charset) is left as read.
TEST_F(TextFormat, ImportFlagsOnlyChangedEntries)
{
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    AddRead(*set, "/File/Main/FilePath", "/photos/a.jpg");
    set->GetAt(set->GetFirstItem(0)).SetModified(true);
    AddRead(*set, "/Exif/Image/Make", "Canon");
    // Padded as cameras write it: the blanks come back inside the quotes.
    AddRead(*set, "/Exif/Image/Model", "  EOS 650D    ");
    AddRead(*set, "/Exif/Photo/UserComment", "charset=Ascii Created with GIMP");
    AddRead(*set, "/Exif/Image/SamplesPerPixel", "3");
    AddRead(*set, "/Iptc/Application/Keywords", "alpha");
    AddRead(*set, "/Iptc/Application/Keywords", "beta");
    const std::string path = Folder() + "/a.txt";
    ASSERT_EQ(ExportTextFile(set, path, nullptr), S_OK);
    std::string text = ReadFile(path);
    text.replace(text.find("\"beta\""), 6, "\"gamma\"");
    WriteFile(path, text);
    // The ReadOnly tag comes back as exported: not applied, and no refusal either.
    std::vector<std::string> refused;
    ASSERT_EQ(ImportTextFile(set, path, &refused), S_OK);
    EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
    // The changed dataset is rewritten whole: both its entries carry the flag.
    EXPECT_EQ(Flagged(*set), (Strings{"/Iptc/Application/Keywords", "/Iptc/Application/Keywords"}));
    EXPECT_EQ(Texts(*set, "/Iptc/Application/Keywords"), (Strings{"alpha", "gamma"}));
}

} // namespace

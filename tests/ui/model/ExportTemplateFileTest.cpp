// The export template text file: the bytes a save writes, what a load makes
// of a file, and files that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiResults.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/ExportTemplateFile.h"

using namespace ZEVUza;

namespace {

// Holds a standard registry that turns tag paths into keys, and a scratch folder for the files
// that each test writes and reads back.
class ExportTemplateFile : public ::testing::Test {
protected:
    // A path that names no tag gives key 0; that is marked as a failure but still returned, so the
    // test goes on.
    TagKey Key(const char* path) const
    {
        const TagKey key = registry->GetTagKey(path);
        EXPECT_NE(key, 0u) << path;
        return key;
    }
    // Writes over any file already at that name; LoadTable reuses one name for all of its cases.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }
    // Raw bytes, so CRLF line ends and UTF-8 text are compared byte for byte.
    static std::string Read(const std::string& path)
    {
        const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    CStandardRegistry registry;
    std::string folder = guitest::ScratchDir("template");
};

TEST_F(ExportTemplateFile, SavedBytes)
{
    // A save writes the comment after "//", then one tag path per line in the order given, each
    // line ending in CRLF.
    const std::string path = folder + "/template.txt";
    const ExportTemplateText text{"word", {Key("/File/Main/FilePath"), Key("/Exif/Image/Make")}};
    ASSERT_EQ(SaveExportTemplate(path, text, *registry), S_OK);
    EXPECT_EQ(Read(path), "//word\r\n/File/Main/FilePath\r\n/Exif/Image/Make\r\n");

    // An empty comment is two slashes; Cyrillic stays UTF-8; a key that names
    // no tag is left out.
    const ExportTemplateText other{"Отпуск 2024", {Key("/Iptc/Application/City"), 0x7F7F0001u}};
    EXPECT_EQ(FormatExportTemplate(other, *registry), "//Отпуск 2024\r\n/Iptc/Application/City\r\n");
    // A save writes only the keys it is given and adds no FilePath line, unlike a load.
    EXPECT_EQ(FormatExportTemplate({}, *registry), "//\r\n");
}

TEST_F(ExportTemplateFile, RoundTripThroughTheFile)
{
    const std::string path = folder + "/round.txt";
    // Leading, doubled and trailing blanks in the comment survive the round trip; the keys begin
    // with FilePath, so the loaded list, which puts FilePath first, matches the saved one.
    const ExportTemplateText text{" two  blanks ",
                                  {Key("/File/Main/FilePath"), Key("/Exif/Photo/FocalLength"),
                                   Key("/Iptc/Application/Keywords"), Key("/Xmp/DublinCoreSchema/Title")}};
    ASSERT_EQ(SaveExportTemplate(path, text, *registry), S_OK);
    ExportTemplateText loaded;
    ASSERT_EQ(LoadExportTemplate(path, *registry, loaded), S_OK);
    EXPECT_EQ(loaded, text);
}

TEST_F(ExportTemplateFile, LoadTable)
{
    const TagKey filePath = Key("/File/Main/FilePath");
    const TagKey make = Key("/Exif/Image/Make");
    const TagKey model = Key("/Exif/Image/Model");
    // The "//long" header, then an unknown tag line repeated until the text passes 5000 bytes,
    // then three known tags; the expected keys are FilePath plus those three.
    std::string longFile = "//long\r\n";
    std::vector<TagKey> longKeys{filePath};
    for (const char* path : {"/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/FocalLength"}) {
        longKeys.push_back(Key(path));
    }
    // More than 5 KB of lines: unknown ones first, the known ones at the end
    // (a reader by blocks would cut them).
    while (longFile.size() < 5000) {
        longFile += "/Exif/Image/NoSuchTagAtAll\r\n";
    }
    longFile += "/Exif/Image/Make\r\n/Exif/Image/Model\r\n/Exif/Photo/FocalLength\r\n";

    // A load drops the first two characters of the first line and keeps the rest as the comment;
    // each later line that names a tag, with "_" accepted for "/", is kept once in first-seen
    // order, with FilePath always first. For example,
    // "//w\r\n/Exif/Image/Make\r\n/File/Main/FilePath\r\n" gives comment "w" and keys {FilePath,
    // Make}.
    const struct {
        const char* name;
        std::string bytes;
        std::string comment;
        std::vector<TagKey> keys;
    } cases[] = {
        {"comment keeps its leading blank", "// word\r\n/File/Main/FilePath\r\n", " word", {filePath}},
        {"only two characters are dropped, whatever they are", "##note\r\n", "note", {filePath}},
        {"FilePath listed after Make comes first, once",
         "//w\r\n/Exif/Image/Make\r\n/File/Main/FilePath\r\n",
         "w",
         {filePath, make}},
        {"a line naming no tag is passed over",
         "//w\r\n/Exif/Image/Nothing\r\n/Exif/Image/Make\r\n",
         "w",
         {filePath, make}},
        {"a group is no tag", "//w\r\n/Exif\r\n/Exif/Image\r\n/Exif/Image/Model\r\n", "w", {filePath, model}},
        {"a tag listed twice is taken once",
         "//w\r\n/Exif/Image/Make\r\n/Exif/Image/Model\r\n/Exif/Image/Make\r\n",
         "w",
         {filePath, make, model}},
        {"lines ended by LF only", "//lf\n/Exif/Image/Make\n/Exif/Image/Model\n", "lf", {filePath, make, model}},
        {"last line without an end", "//w\r\n/Exif/Image/Make", "w", {filePath, make}},
        {"column names", "//w\r\n_Exif_Image_Make\r\n", "w", {filePath, make}},
        {"a UTF-8 mark before the slashes", "\xEF\xBB\xBF//w\r\n/Exif/Image/Make\r\n", "w", {filePath, make}},
        {"a file longer than one block", longFile, "long", longKeys},
        {"an empty file", "", "", {filePath}},
        {"a first line shorter than two characters", "/\r\n/Exif/Image/Make\r\n", "", {filePath, make}},
        {"blank lines", "//w\r\n\r\n\r\n/Exif/Image/Make\r\n\r\n", "w", {filePath, make}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportTemplateText loaded;
        ASSERT_EQ(LoadExportTemplate(Write("case.txt", c.bytes), *registry, loaded), S_OK);
        EXPECT_EQ(loaded.comment, c.comment);
        EXPECT_EQ(loaded.keys, c.keys);
    }
}

TEST_F(ExportTemplateFile, FilesThatDoNotReadLeaveTheResultAlone)
{
    const ExportTemplateText before{"kept", {Key("/Exif/Image/Make")}};
    // Each failing load below must leave out exactly as it was before the call.
    ExportTemplateText out = before;

    EXPECT_TRUE(FAILED(LoadExportTemplate(folder + "/missing.txt", *registry, out)));
    EXPECT_EQ(out, before);
    // A folder is no file.
    EXPECT_TRUE(FAILED(LoadExportTemplate(folder, *registry, out)));
    EXPECT_EQ(out, before);
    // Binary bytes are no template.
    const std::string binary = Write("picture.txt", std::string("//x\r\n/Exif/Image/Make\r\n\0\x01\x02", 26));
    EXPECT_EQ(LoadExportTemplate(binary, *registry, out), E_IMI_BAD_FORMAT);
    EXPECT_EQ(out, before);
    // Unreadable for this user (unless the tests run as root).
    const std::string locked = Write("locked.txt", "//x\r\n");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // Root reads the file regardless of its mode bits, so the check runs only for other users.
    if (geteuid() != 0) {
        EXPECT_TRUE(FAILED(LoadExportTemplate(locked, *registry, out)));
        EXPECT_EQ(out, before);
    }
}

TEST_F(ExportTemplateFile, SaveThatFailsLeavesTheOldFile)
{
    // No such folder.
    EXPECT_TRUE(FAILED(SaveExportTemplate(folder + "/none/t.txt", {"c", {}}, *registry)));
    // A folder in the file's place stays a folder.
    const std::string dir = folder + "/dir.txt";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    EXPECT_TRUE(FAILED(SaveExportTemplate(dir, {"c", {}}, *registry)));
    // The failed save must have left the folder in place, still a folder.
    struct stat info {};
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(ExportTemplateFile, KeysWithFilePathFirst)
{
    const TagKey filePath = Key("/File/Main/FilePath");
    const TagKey make = Key("/Exif/Image/Make");
    const TagKey model = Key("/Exif/Image/Model");
    // An empty list gives FilePath alone; duplicates keep their first place and FilePath moves to
    // the front, so {make, filePath, model, make} becomes {filePath, make, model}.
    EXPECT_EQ(TemplateKeysWithFilePath({}, *registry), (std::vector<TagKey>{filePath}));
    EXPECT_EQ(TemplateKeysWithFilePath({make, filePath, model, make}, *registry),
              (std::vector<TagKey>{filePath, make, model}));
    EXPECT_EQ(TemplateKeysWithFilePath({filePath, model}, *registry), (std::vector<TagKey>{filePath, model}));
}

} // namespace

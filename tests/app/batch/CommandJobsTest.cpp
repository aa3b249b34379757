// Every batch command through the program on fixture copies, with ExifTool
// as the independent reader: clear, tag edit, text and workbook exports and
// imports, and the jobs' results and exit statuses when a file fails.
#include "BatchTestSupport.h"
#include "resources/ResourceIds.h"

using namespace cmdtest;

namespace {

class CommandJobs : public ProgramTest {};

TEST_F(CommandJobs, ClearExifLeavesNoExifIptcOrXmp)
{
    const std::string image = Copy("images/jpeg/iptc_icc_xmp_irb.jpg", "all three.jpg");
    const std::string before = ExifTool(image);
    ASSERT_TRUE(HoldsExif(before) && HoldsIptc(before) && HoldsXmp(before)) << before;

    const Outcome r = Run({image, "ClearExif"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    EXPECT_EQ(r.err, "");
    const std::string after = ExifTool(image);
    EXPECT_FALSE(HoldsExif(after)) << after;
    EXPECT_FALSE(HoldsIptc(after)) << after;
    EXPECT_FALSE(HoldsXmp(after)) << after;
    EXPECT_TRUE(Contains(after, "\"File:ImageWidth\"")) << "still an image";
    // The old file is in the Trash, whole.
    ASSERT_EQ(TrashFiles(), std::vector<std::string>{"all three.jpg"});
    EXPECT_EQ(ReadFile(HomeTrash() + "/files/all three.jpg"), ReadFile(Fixture("images/jpeg/iptc_icc_xmp_irb.jpg")));
    EXPECT_TRUE(fstest::ImiFiles(work).empty());
}

TEST_F(CommandJobs, TagEditSetsArtistAndAppendsKeywords)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    // As a shell hands the arguments over: the quoted name is one argument.
    const Outcome r = Run({image, "Exif/Image/Artist", "John Smith,", "Iptc/Application/Keywords", "gamma"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    const std::string after = ExifTool(image);
    EXPECT_TRUE(Contains(after, "\"IFD0:Artist\": \"John Smith\"")) << after;
    EXPECT_TRUE(Contains(after, "\"IPTC:Keywords\": [\"alpha\",\"beta\",\"gamma\"]")) << after;
    // XMP is not written from the set: it stays as it was.
    EXPECT_TRUE(Contains(after, "\"XMP-dc:Subject\": \"xmpword\"")) << after;
}

TEST_F(CommandJobs, ApexValuesAreConvertedOrRefused)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    // The shutter value is the speed n/d (1/t): 250/1 is 1/250 s.
    Outcome r = Run({image, "Exif/Photo/Aperture", "28/10,", "Exif/Photo/ShutterSpeed", "250/1"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string after = ExifTool(image);
    EXPECT_TRUE(Contains(after, "\"ExifIFD:ApertureValue\": 2.8")) << after;
    EXPECT_TRUE(Contains(after, "\"ExifIFD:ShutterSpeedValue\": \"1/250\"")) << after;
    // A speed below 1 is a negative APEX value, stored with its sign: 1/250
    // is 250 s (not the 4294967xxx of an unsigned print).
    r = Run({image, "Exif/Photo/ShutterSpeed", "1/250"});
    ASSERT_EQ(r.status, 0) << r.err;
    after = ExifTool(image);
    EXPECT_TRUE(Contains(after, "\"ExifIFD:ShutterSpeedValue\": 250,")) << after;

    // Values that have no APEX form in the tag's type: the job ends with the
    // value as written, and the file is not rewritten. A value that is not of
    // the tag's form is named with that form.
    for (const std::vector<std::string>& edit : {std::vector<std::string>{"Exif/Photo/Aperture", "1/2"},
                                                 std::vector<std::string>{"Exif/Photo/Aperture", "28/-10"},
                                                 std::vector<std::string>{"Exif/Photo/MaxAperture", "5.6"},
                                                 std::vector<std::string>{"Exif/Photo/ShutterSpeed", "-1/250"},
                                                 std::vector<std::string>{"Exif/Image/Orientation", "many"}}) {
        const std::string bytes = ReadFile(image);
        r = Run({image, edit[0], edit[1]});
        EXPECT_EQ(r.status, 1) << edit[1];
        EXPECT_EQ(r.out, "");
        const std::string detail =
            edit[0] == "Exif/Image/Orientation" ? FormatResString(
                ResId::IDS_BATCH_VALUE_FORM, {edit[1], FormatResString(ResId::IDS_VALUE_FORM_INTEGER, {"0", "65535"})})
                                                : edit[1];
        EXPECT_EQ(r.err, Framed(Text(32848, detail)));
        EXPECT_EQ(ReadFile(image), bytes);
    }
    EXPECT_EQ(TrashFiles().size(), 2u);
}

TEST_F(CommandJobs, LeadingSlashNamesTheSameTag)
{
    // The form with the leading slash converts as the form without it.
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    Outcome r = Run({image, "/Exif/Photo/Aperture", "28/10,", "//Exif/Photo/MaxAperture", "28/10,",
                     "/Exif/Photo/ShutterSpeed", "250/1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = ExifTool(image);
    EXPECT_TRUE(Contains(after, "\"ExifIFD:ApertureValue\": 2.8")) << after;
    EXPECT_TRUE(Contains(after, "\"ExifIFD:MaxApertureValue\": 2.8")) << after;
    EXPECT_TRUE(Contains(after, "\"ExifIFD:ShutterSpeedValue\": \"1/250\"")) << after;
    // Messages show the path once-slashed.
    r = Run({image, "/Exif/Photo/Nothing", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(Text(32844, "/Exif/Photo/Nothing")));
}

// The registry knows File and Xmp paths, but a write stores only Exif and
// Iptc values: such an edit is refused, the file and the Trash untouched,
// never reported done with the value dropped.
TEST_F(CommandJobs, FileAndXmpValuesAreRefusedNotDropped)
{
    const std::string image = Copy("images/jpeg/exif_xmp_1x1.jpg", "img.jpg");
    const std::string bytes = ReadFile(image);
    for (const char* path : {"/Xmp/DublinCoreSchema/Title", "Xmp/DublinCoreSchema/Creator", "/File/Main/FileName"}) {
        SCOPED_TRACE(path);
        const Outcome r = Run({image, "Exif/Image/Artist", "Someone,", path, "New"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const std::string slashed = path[0] == '/' ? path : "/" + std::string(path);
        EXPECT_EQ(
            r.err,
            Framed(Text(32844,
                        slashed + ": задать можно только теги Exif и Iptc; значения File и Xmp только для чтения")));
        EXPECT_EQ(ReadFile(image), bytes);
    }
    EXPECT_TRUE(TrashFiles().empty());
}

TEST_F(CommandJobs, CommandWordsInValuesAreText)
{
    const std::string image = Copy("images/jpeg/iptc_icc_xmp_irb.jpg", "img.jpg");
    Outcome r =
        Run({image, "Exif/Image/Artist", "Studio ClearExif Ltd,", "Exif/Image/Description", "how to ImportXML files"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = ExifTool(image);
    EXPECT_TRUE(Contains(after, "\"IFD0:Artist\": \"Studio ClearExif Ltd\"")) << after;
    EXPECT_TRUE(Contains(after, "\"IFD0:ImageDescription\": \"how to ImportXML files\"")) << after;
    EXPECT_TRUE(HoldsIptc(after) && HoldsXmp(after)) << after;

    // A typo of a command is a syntax error and changes nothing.
    const std::string bytes = ReadFile(image);
    r = Run({image, "ClearExifx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(Text(32837, "ClearExifx")) + testsupport::ReadmeUsage());
    EXPECT_EQ(ReadFile(image), bytes);
}

TEST_F(CommandJobs, TextExportBesideTheImageOverwritesTheOldFile)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    WriteFile(image + ".txt", std::string(20000, '#'));
    const Outcome r = Run({image, "ExportCSV"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    const std::string text = ReadFile(image + ".txt");
    EXPECT_EQ(text.find('#'), std::string::npos);
    EXPECT_EQ(text.rfind("\"/File/Main/FilePath\", \"" + image + "\"\r\n", 0), 0u) << text;
    EXPECT_TRUE(Contains(text, "\"/Exif/Image/Artist\", \"Old Artist\"\r\n")) << text;
    EXPECT_TRUE(
        Contains(text, "\"/Iptc/Application/Keywords\", \"alpha\"\r\n\"/Iptc/Application/Keywords\", \"beta\"\r\n"))
        << text;
    EXPECT_FALSE(Contains(text, "/Xmp/")) << text;
    EXPECT_FALSE(Contains(text, "/Exif/Image/ExifTag")) << "a System tag: " << text;
    // The image itself is left alone.
    EXPECT_EQ(ReadFile(image), ReadFile(Fixture("commands/keywords.jpg")));
    EXPECT_TRUE(TrashFiles().empty());
}

TEST_F(CommandJobs, TextImportAppliesItsFile)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string import = work + "/import me.txt";
    WriteFile(import, "\"/File/Main/FileName\", \"other.jpg\"\r\n"
                      "\"/Exif/Image/Artist\", \"Anna, the \"Photographer\"\"\r\n"
                      "\"/Exif/Image/NoSuchTag\", \"x\"\r\n"
                      "\"/Exif/Image/Orientation\", \"not a number\"\r\n"
                      "\"/Iptc/Application/Keywords\", \"delta\"\r\n");
    const Outcome r = Run({image, "ImportCSV", import});
    // The values that could not be set are named with their lines and
    // reasons, and the job ends in error; the others are written. The File
    // line describes the file an export was made from: passed over.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(image + ": из " + import + " не записано значений: 2\n"
                            + "  строка 3: /Exif/Image/NoSuchTag: нет такого тега\n"
                            + "  строка 4: /Exif/Image/Orientation: значение \"not a number\" не подходит тегу: "
                            + FormatResString(ResId::IDS_VALUE_FORM_INTEGER, {"0", "65535"}))
                         + Framed(Text(32847, image + ", не записано значений: 2")));
    const std::string after = ExifTool(image);
    EXPECT_TRUE(Contains(after, "\"IFD0:Artist\": \"Anna, the \\\"Photographer\"")) << after;
    // The rows of a repeatable dataset become its values (the tag edit adds one instead).
    EXPECT_TRUE(Contains(after, "\"IPTC:Keywords\": \"delta\"")) << after;
    EXPECT_TRUE(Contains(after, "\"IFD0:Orientation\": \"Horizontal (normal)\"")) << after;
}

TEST_F(CommandJobs, WorkbookRoundTripKeepsAnApostrophe)
{
    const std::string source = Copy("commands/keywords.jpg", "source.jpg");
    ASSERT_EQ(Run({source, "Exif/Image/Artist", "Pat O'Neil"}).status, 0);
    Outcome r = Run({source, "ExportExcel"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(Exists(source + ".xls"));

    const std::string target = Copy("images/jpeg/orientation_1.jpg", "target.jpg");
    r = Run({target, "ImportExcel", source + ".xls"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    const std::string after = ExifTool(target);
    EXPECT_TRUE(Contains(after, "\"IFD0:Artist\": \"Pat O'Neil\"")) << after;
    EXPECT_TRUE(Contains(after, "\"IPTC:Keywords\": [\"alpha\",\"beta\"]")) << after;
}

// The XML file is UTF-16LE with a byte-order mark; its text as UTF-8 (for
// the characters the tests look for).
std::string Utf16ToNarrow(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned c = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text;
}

TEST_F(CommandJobs, XmlExportAndImport)
{
    const std::string source = Copy("commands/keywords.jpg", "source.jpg");
    Outcome r = Run({source, "ExportXML"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    const std::string bytes = ReadFile(source + ".xml");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string xml = Utf16ToNarrow(bytes);
    EXPECT_TRUE(Contains(xml, "<FileInfo>")) << xml;
    EXPECT_TRUE(Contains(xml, "<tag>/Exif/Image/Artist</tag>")) << xml;
    EXPECT_TRUE(Contains(xml, "<value>Old Artist</value>")) << xml;
    EXPECT_TRUE(Contains(xml, "<value>beta</value>")) << xml;
    EXPECT_FALSE(Contains(xml, "xmpword")) << xml;
    EXPECT_EQ(ReadFile(source), ReadFile(Fixture("commands/keywords.jpg")));

    const std::string target = Copy("images/jpeg/orientation_1.jpg", "target.jpg");
    r = Run({target, "ImportXML", source + ".xml"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    const std::string after = ExifTool(target);
    EXPECT_TRUE(Contains(after, "\"IFD0:Artist\": \"Old Artist\"")) << after;
    EXPECT_TRUE(Contains(after, "\"IPTC:Keywords\": [\"alpha\",\"beta\"]")) << after;

    // An XML file that is not there: the job ends with the import error.
    const std::string before = ReadFile(target);
    r = Run({target, "ImportXML", work + "/missing.xml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32853, "Не удаётся открыть " + work + "/missing.xml: No such file or directory")));
    EXPECT_EQ(ReadFile(target), before);

    // The XML file cannot be written: a folder stands at its name.
    ASSERT_EQ(::mkdir((target + ".xml").c_str(), 0755), 0);
    r = Run({target, "ExportXML"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32847, "Не удаётся записать " + target + ".xml: Is a directory")));
}

// A failure on a file never ends in the success text.
TEST_F(CommandJobs, FailuresOnFilesEndTheJobWithAnError)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string bytes = ReadFile(image);

    // The text file cannot be written: a folder stands at its name.
    ASSERT_EQ(::mkdir((image + ".txt").c_str(), 0755), 0);
    Outcome r = Run({image, "ExportCSV"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.rfind("\n" + Text(32847, "Не удаётся записать " + image + ".txt: "), 0) == 0) << r.err;

    // The text file to import does not exist: the image is not rewritten.
    r = Run({image, "ImportCSV", work + "/missing.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32846, "Не удаётся открыть " + work + "/missing.txt: No such file or directory")));

    // The workbook to import is no workbook: it is refused before any image,
    // its text on standard error.
    WriteFile(work + "/bad.xls", "no workbook");
    r = Run({image, "ImportExcel", work + "/bad.xls"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string notWorkbook = "[Zandrel][Excel Driver] Cannot open the workbook \"" + work
                                    + "/bad.xls\": the file is not an Excel 97-2003 workbook.";
    EXPECT_EQ(r.err, Framed(work + "/bad.xls" + Text(32851, notWorkbook)));

    r = Run({image, "ImportExcel", work + "/missing.xls"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(work + "/missing.xls"
                            + Text(32851, "Не удаётся открыть " + work + "/missing.xls: No such file or directory")));
    EXPECT_FALSE(Exists(work + "/missing.xls"));

    EXPECT_EQ(ReadFile(image), bytes);
    EXPECT_TRUE(TrashFiles().empty());
    EXPECT_TRUE(fstest::ImiFiles(work).empty());
}

// The workbook commands show their failure and go on with the next image.
TEST_F(CommandJobs, WorkbookFailureInAFolderJobGoesOn)
{
    const std::string folder = work + "/album";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        std::filesystem::copy_file(Fixture("commands/keywords.jpg"), folder + "/" + name);
    }
    // b.jpg.xls cannot be replaced: a folder that is not empty stands there.
    ASSERT_EQ(::mkdir((folder + "/b.jpg.xls").c_str(), 0755), 0);
    WriteFile(folder + "/b.jpg.xls/keep", "x");

    const Outcome r = Run({folder, "ExportExcel"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.rfind("\n" + Text(32847, "\"" + folder + "/b.jpg.xls\" не является файлом."), 0) == 0) << r.err;
    const std::string end = Framed(Text(32847, folder + ": обработано файлов: 2 из 3"));
    EXPECT_TRUE(r.err.size() > end.size() && r.err.substr(r.err.size() - end.size()) == end) << r.err;
    EXPECT_TRUE(Exists(folder + "/a.jpg.xls"));
    EXPECT_TRUE(Exists(folder + "/c.jpg.xls")) << "the job went on after b.jpg";
}

TEST_F(CommandJobs, StartUpFolderIsStored)
{
    const Outcome r = Run({"StartUpFolder", work});
    // The window road follows; with no display named it cannot open the
    // window, once the folder is stored.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, LoadResString(32835))) << r.err;
    std::string settings = ReadFile(configHome + "/Brenholt/Zandrel.conf");
    EXPECT_TRUE(Contains(settings, "cwd=string:" + work + "\n")) << settings;
}

} // namespace

namespace {

// In a command file, a line whose workbook command failed ends the batch
// like any failed line: its text on standard error, the next line not run.
TEST_F(CommandJobs, CommandFileStopsAfterAFailedWorkbookLine)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string commands = work + "/jobs.txt";
    WriteFile(commands, "\"" + image + "\" ExportCSV\r\n\"" + image + "\" ImportExcel " + work + "/bad.xls\r\n\""
                            + image + "\" ClearExif\r\n");
    WriteFile(work + "/bad.xls", "no workbook");
    const Outcome r = Run({commands});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(work + "/bad.xls"
                            + Text(32851, "[Zandrel][Excel Driver] Cannot open the workbook \"" + work
                                              + "/bad.xls\": the file is not an Excel 97-2003 workbook.; строка 2 "
                                                "файла "
                                              + commands)));
    EXPECT_TRUE(Exists(image + ".txt")) << "the first line ran";
    EXPECT_EQ(ReadFile(image), ReadFile(Fixture("commands/keywords.jpg"))) << "the third line did not run";
}

} // namespace

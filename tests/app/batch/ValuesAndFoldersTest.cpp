// Values that come through exactly, folders that finish past files they
// cannot read, and Iptc texts that stay readable, through the real program
// and read back by ExifTool and exiv2.
#include "BatchTestSupport.h"

#include "platform/Utf.h"
#include "resources/ResourceIds.h"

using namespace cmdtest;

namespace {

// One quoted value, as a command file writes it and as a shell hands it.
struct QuotingCase {
    const char* name;
    std::string inFile;    // the value as it stands in a command file's line
    std::string argument;  // the same value as one shell argument
    std::string artist;    // what ExifTool reads back; empty: a syntax error
    std::string errorText; // the syntax error's detail (when artist is empty)
};

std::vector<QuotingCase> QuotingCases()
{
    const std::string unclosed =
        FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE, {"/Exif/Image/Artist \"unterminated"});
    return {
        {"blank after the closing quote", "\"John Smith\" ", "\"John Smith\" ", "John Smith", ""},
        {"tab after the closing quote", "\"John Smith\"\t", "\"John Smith\"\t", "John Smith", ""},
        {"comma inside the quotes", "\"Smith, John\"", "Smith, John", "Smith, John", ""},
        {"doubled quote", "\"the \"\"best\"\" one\"", "\"the \"\"best\"\" one\"", "the \"best\" one", ""},
        {"unclosed quote", "\"unterminated", "\"unterminated", "", Text(32843, unclosed)},
    };
}

class ValuesAndFolders : public ProgramTest {
protected:
    // Runs the program as the user nobody where the test runs as root (root
    // reads a file without read permission).
    Outcome RunUnprivileged(const std::vector<std::string>& args)
    {
        if (::geteuid() != 0) {
            return Run(args);
        }
        for (const std::string& dir : {root, work}) {
            ::chmod(dir.c_str(), 0755);
        }
        const std::string data = work + "/nobody-data";
        ::mkdir(data.c_str(), 0777);
        ::chmod(data.c_str(), 0777);
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        std::string(ZANDREL_BIN_DIR) + "/zandrel"};
        all.insert(all.end(), args.begin(), args.end());
        // nobody's Trash is a folder of the test's home it can write.
        return RunCaptured("/usr/bin/setpriv", all, Environment({"XDG_DATA_HOME=" + work + "/nobody-data"}),
                           root + "/run");
    }
};

TEST_F(ValuesAndFolders, QuotedValuesComeThroughExactly)
{
    const std::string fixture = ImageFixture("jpeg/orientation_1.jpg");
    const std::string original = ReadFile(fixture);
    int number = 0;
    for (const QuotingCase& c : QuotingCases()) {
        for (const bool commandFile : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (commandFile ? ", command file" : ", shell arguments"));
            const std::string image = CopyImage("jpeg/orientation_1.jpg", "q" + std::to_string(++number) + ".jpg");
            Outcome r;
            if (commandFile) {
                const std::string commands = work + "/q" + std::to_string(number) + ".txt";
                WriteFile(commands, image + " /Exif/Image/Artist " + c.inFile + "\n");
                r = Run({commands});
            } else {
                r = Run({image, "/Exif/Image/Artist", c.argument});
            }
            if (!c.artist.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, Success());
                EXPECT_EQ(Tag(image, "Artist"), c.artist);
                continue;
            }
            // A syntax error names the value; nothing is written.
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(Contains(r.err, Framed(c.errorText).substr(0, Framed(c.errorText).size() - 1))) << r.err;
            EXPECT_EQ(ReadFile(image), original);
        }
    }
}

// A folder of three readable JPEGs with an empty file, a text file and a
// file without read permission among them: the readable ones are edited, the
// others named with their reasons and counted, and the job ends with 1.
TEST_F(ValuesAndFolders, AFolderJobGoesOnPastFilesItCannotRead)
{
    const std::string folder = work + "/card";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"a.jpg", "c.jpg", "e.jpg"}) {
        std::filesystem::copy_file(ImageFixture("jpeg/orientation_1.jpg"), folder + "/" + name);
    }
    WriteFile(folder + "/b_empty.jpg", "");
    WriteFile(folder + "/d_text.jpg", "this is a text file\n");
    std::filesystem::copy_file(ImageFixture("jpeg/orientation_1.jpg"), folder + "/f_locked.jpg");
    ASSERT_EQ(::chmod((folder + "/f_locked.jpg").c_str(), 0), 0);
    // Run as nobody where the test is root: the folder and its files are
    // nobody's.
    if (::geteuid() == 0) {
        for (const std::string& name : ListDir(folder)) {
            ASSERT_EQ(::chown((folder + "/" + name).c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }

    const Outcome r = RunUnprivileged({folder, "Exif/Image/Artist", "Card Owner"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    for (const char* name : {"a.jpg", "c.jpg", "e.jpg"}) {
        EXPECT_EQ(Tag(folder + "/" + name, "Artist"), "Card Owner") << name;
    }
    EXPECT_EQ(ReadFile(folder + "/b_empty.jpg"), "");
    EXPECT_EQ(ReadFile(folder + "/d_text.jpg"), "this is a text file\n");
    for (const char* name : {"b_empty.jpg", "d_text.jpg", "f_locked.jpg"}) {
        EXPECT_TRUE(Contains(r.err, "\n" + Text(32847, folder + "/" + name + ": "))) << name << "\n" << r.err;
    }
    EXPECT_TRUE(Contains(r.err, "Permission denied")) << r.err;
    // The count ends the output.
    const std::string end = Framed(Text(32847, folder + ": 3 of 6 files done, 3 not written"));
    ASSERT_GE(r.err.size(), end.size());
    EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err;
}

// Failure lines name every file by its absolute path, however it was given:
// a target, a file of a folder, an import file, a command file.
TEST_F(ValuesAndFolders, FailureLinesNameFilesFromTheRoot)
{
    const std::string here = std::filesystem::current_path().string();
    const std::string relative = std::filesystem::relative(work, here).string();
    ASSERT_NE(relative.front(), '/');
    WriteFile(work + "/bad.jpg", "this is no image");
    const std::string image = CopyImage("jpeg/orientation_1.jpg", "a.jpg");
    const std::string bytes = ReadFile(image);

    Outcome r = Run({relative + "/bad.jpg", "ClearExif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              Framed(Text(32847, work + "/bad.jpg: the image cannot be opened (Failed to read input data (20))")));

    r = Run({relative + "/a.jpg", "ImportXML", relative + "/none.xml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(Text(32853, "Cannot open " + work + "/none.xml: No such file or directory")));

    WriteFile(work + "/cmds.txt", relative + "/bad.jpg ExportXML\n");
    r = Run({relative + "/cmds.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(Text(32847, work
                                            + "/bad.jpg: the image cannot be opened (Failed to read input data (20)); "
                                              "line 1 of "
                                            + work + "/cmds.txt")));
    EXPECT_EQ(ReadFile(image), bytes);
}

// Iptc texts of a block without a character set, written as Latin-1 by
// ExifTool: a text beyond ASCII cannot go in without changing how the old
// texts read (the block would have to say UTF-8), so the write is refused and
// the file left as it was; an ASCII text goes in, and the block stays as it
// was marked (not at all). The three exports give the old texts one reading.
TEST_F(ValuesAndFolders, LatinIptcTextsStayReadable)
{
    const std::string image = CopyImage("jpeg/orientation_1.jpg", "latin.jpg");
    const Outcome made =
        RunCaptured("/usr/bin/exiftool",
                    {"-q", "-overwrite_original", "-charset", "iptc=Latin",
                     "-IPTC:Caption-Abstract=caf\xC3\xA9 cr\xC3\xA8me", "-IPTC:Keywords=\xC3\xA9t\xC3\xA9", image},
                    Environment(), root + "/run");
    ASSERT_EQ(made.status, 0) << made.err;
    // The fixture: Latin-1 bytes, no character set.
    ASSERT_TRUE(Contains(ReadFile(image), "caf\xE9 cr\xE8me"));
    ASSERT_EQ(Tag(image, "IPTC:CodedCharacterSet"), "");
    const std::string before = ReadFile(image);
    const auto exiv2 = [this](const std::string& path) {
        return RunCaptured("/usr/bin/exiv2", {"-pi", path}, Environment(), root + "/run").out;
    };
    const std::string exiv2Before = exiv2(image);
    const std::string exifToolBefore = Tag(image, "IPTC:Caption-Abstract") + "|" + Tag(image, "IPTC:Keywords");
    EXPECT_EQ(exifToolBefore, "caf\xC3\xA9 cr\xC3\xA8me|\xC3\xA9t\xC3\xA9");

    // Cyrillic: refused, with the texts that would read otherwise named.
    Outcome r = Run({image, "/Iptc/Application/Keywords", "\xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "Iptc.Application2.Caption")) << r.err;
    EXPECT_TRUE(Contains(r.err, "Iptc.Application2.Keywords")) << r.err;
    EXPECT_TRUE(Contains(r.err, "character set")) << r.err;
    EXPECT_EQ(ReadFile(image), before);
    EXPECT_TRUE(TrashFiles().empty());

    // ASCII: written; the old texts read as before, by ExifTool and exiv2.
    r = Run({image, "/Iptc/Application/Keywords", "holiday"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tag(image, "IPTC:Caption-Abstract"), "caf\xC3\xA9 cr\xC3\xA8me");
    EXPECT_EQ(Tag(image, "IPTC:CodedCharacterSet"), "");
    EXPECT_TRUE(Contains(exiv2(image), "caf\xE9 cr\xE8me")) << exiv2(image);
    EXPECT_TRUE(Contains(exiv2Before, "caf\xE9 cr\xE8me")) << exiv2Before;

    // Into a block without a character set whose texts are all ASCII, the
    // Cyrillic text goes in and the block says UTF-8: ExifTool reads it.
    const std::string plain = CopyImage("jpeg/orientation_1.jpg", "plain.jpg");
    ASSERT_EQ(RunCaptured("/usr/bin/exiftool", {"-q", "-overwrite_original", "-IPTC:Caption-Abstract=ascii", plain},
                          Environment(), root + "/run")
                  .status,
              0);
    r = Run({plain, "/Iptc/Application/Keywords", "\xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tag(plain, "IPTC:Keywords"), "\xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA");
    EXPECT_EQ(Tag(plain, "IPTC:Caption-Abstract"), "ascii");

    // The exports: one reading (UTF-8 of the Latin-1 text) in all three.
    for (const char* command : {"ExportXML", "ExportCSV", "ExportExcel"}) {
        r = Run({image, command});
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    }
    // The XML file is UTF-16 with its byte order mark.
    const std::string xmlBytes = ReadFile(image + ".xml");
    std::u16string xml;
    for (std::size_t i = 2; i + 1 < xmlBytes.size(); i += 2) {
        xml += static_cast<char16_t>(static_cast<unsigned char>(xmlBytes[i])
                                     | static_cast<unsigned char>(xmlBytes[i + 1]) << 8);
    }
    EXPECT_TRUE(Contains(Utf::Utf16ToUtf8(xml), "caf\xC3\xA9 cr\xC3\xA8me"));
    const std::string text = ReadFile(image + ".txt");
    EXPECT_TRUE(Contains(text, "\"caf\xC3\xA9 cr\xC3\xA8me\"")) << text;
    EXPECT_FALSE(Contains(text, "caf\xE9")) << text;
    // The workbook as LibreOffice reads it.
    const Outcome converted = RunCaptured("/usr/bin/soffice",
                                          {"--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                                           "--outdir", work + "/csv", image + ".xls"},
                                          Environment(), root + "/run");
    ASSERT_EQ(converted.status, 0) << converted.err;
    const std::string sheet = ReadFile(work + "/csv/latin.jpg.csv");
    EXPECT_TRUE(Contains(sheet, "caf\xC3\xA9 cr\xC3\xA8me")) << sheet;
}

} // namespace

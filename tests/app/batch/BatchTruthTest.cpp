// What batch mode says is what it did, through the real program: a value no
// write would store is refused where its line is read (on the command line,
// in a command file, in an import), with its path and reason, exit 1 and the
// image byte for byte as it was; the shell's arguments reach the file as they
// were typed; text glued to a closing quote, a line of blanks and a target
// without a command get one answer on every road; and the command-file lines
// that README.md shows under "Quoting" do what it says they do, as ExifTool
// reads the files afterwards.
#include "BatchTestSupport.h"
#include "resources/ResourceIds.h"
#include "tests/support/Files.h"
#include "tests/support/Oracles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

using namespace cmdtest;

namespace {

constexpr const char* kImage = "canon_eos_rebel_t4i.jpg";

// `text` with every "{img}" replaced by the image's path and every "{dir}"
// by its folder.
std::string Expand(std::string text, const std::string& image, const std::string& dir)
{
    for (const auto& [mark, by] : {std::pair<std::string, std::string>{"{img}", image}, {"{dir}", dir}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
            text.replace(at, mark.size(), by);
        }
    }
    return text;
}

// An XML import file as the exports write it (UTF-16LE with a byte-order
// mark): one Exif value per (path, value).
std::string XmlImport(const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\n<Export>\n    <ExifInfo>\n";
    for (const auto& [path, value] : values) {
        text += "        <Properties><tag>" + path + "</tag><type>ulong</type><count>1</count><value>" + value
                + "</value></Properties>\n";
    }
    text += "    </ExifInfo>\n</Export>\n";
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        if (c == '\n') {
            bytes += std::string("\r\0", 2);
        }
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

struct TruthCase {
    std::string name;
    // The program's arguments; "{img}" stands for the image's path, "{dir}"
    // for its folder. Empty: the command file below is the one argument.
    std::vector<std::string> args;
    // The command file's text (named {dir}/cmds.txt).
    std::string commandFile;
    // Files written into the image's folder first: name, content.
    std::vector<std::pair<std::string, std::string>> files;
    // Runs before the case's own, each to end with exit status 0.
    std::vector<std::vector<std::string>> before;
    int status = 0;
    // Parts of standard error.
    std::vector<std::string> says;
    // The values afterwards as the exiv2 tool reads them, byte counts
    // included (key, value); none: the image keeps every byte and nothing
    // goes to the Trash.
    std::vector<std::pair<std::string, std::string>> tags;
};

std::string Refused(const std::string& path, unsigned why)
{
    return Text(ResId::IDS_BAD_TAG_NAME,
                FormatResString(ResId::IDS_BATCH_TAG_NOT_SETTABLE, {path, LoadResString(why)}));
}

std::string LineOf(const std::string& file, int line)
{
    return FormatResString(ResId::IDS_BATCH_LINE_OF_FILE, {std::to_string(line), file});
}

std::vector<TruthCase> Cases()
{
    std::vector<TruthCase> cases;
    // Tags whose values the writer keeps itself: System (the Exif pointer,
    // the strip sizes), Layout (tile and maker-note positions) and ReadOnly.
    struct Unwritable {
        const char* path;
        const char* value;
        unsigned why;
    };
    const Unwritable unwritable[] = {
        {"/Exif/Image/TileOffsets", "100", ResId::IDS_TAG_NOT_SETTABLE_LAYOUT},
        {"/Exif/MakerNote/Offset", "100", ResId::IDS_TAG_NOT_SETTABLE_LAYOUT},
        {"/Exif/Image/StripByteCounts", "7", ResId::IDS_TAG_NOT_SETTABLE_SYSTEM},
        {"/Exif/Image/ExifTag", "7", ResId::IDS_TAG_NOT_SETTABLE_SYSTEM},
        {"/Exif/Image/SamplesPerPixel", "3", ResId::IDS_IMPORT_SKIP_READ_ONLY},
    };
    for (const auto& [path, value, why] : unwritable) {
        const std::string text = Refused(path, why);
        cases.push_back(
            {std::string(path) + " on the command line", {"{img}", path, value}, "", {}, {}, 1, {text}, {}});
        // In a command file the line is refused before it runs, and the
        // batch stops there: the line after it, which would write, never runs.
        cases.push_back({std::string(path) + " in a command file",
                         {},
                         std::string("{img} ") + path + " " + value + "\n{img} /Exif/Image/Artist never\n",
                         {},
                         {},
                         1,
                         {text + "; " + LineOf("{dir}/cmds.txt", 1)},
                         {}});
    }
    // An import names the System rows per image with their lines and counts
    // them; a Layout row (an old backup's) is passed over, as the exports
    // leave such tags out.
    const std::string system = LoadResString(ResId::IDS_TAG_NOT_SETTABLE_SYSTEM);
    cases.push_back({"System tags in a text import",
                     {"{img}", "ImportCSV", "{dir}/import.txt"},
                     "",
                     {{"import.txt", "\"/Exif/Image/ExifTag\", \"7\"\r\n\"/Exif/Image/TileOffsets\", \"100\"\r\n"
                                     "\"/Exif/Image/StripByteCounts\", \"7\"\r\n"}},
                     {},
                     1,
                     {"{dir}/import.txt не записано значений: 2\n  строка 1: /Exif/Image/ExifTag: " + system
                          + "\n  строка 3: /Exif/Image/StripByteCounts: " + system + "\n",
                      "{img}, не записано значений: 2"},
                     {}});
    cases.push_back({"System tag in an XML import",
                     {"{img}", "ImportXML", "{dir}/import.xml"},
                     "",
                     {{"import.xml", XmlImport({{"/Exif/Image/ExifTag", "7"}})}},
                     {},
                     1,
                     {"{dir}/import.xml не записано значений: 1\n  строка 4: /Exif/Image/ExifTag: " + system + "\n"},
                     {}});
    // The file's own exports carry its ReadOnly values (the maker note's
    // byte order): they import with no complaint and no rewrite.
    cases.push_back({"own text export imports untouched",
                     {"{img}", "ImportCSV", "{img}.txt"},
                     "",
                     {},
                     {{"{img}", "ExportCSV"}},
                     0,
                     {},
                     {}});
    cases.push_back({"own XML export imports untouched",
                     {"{img}", "ImportXML", "{img}.xml"},
                     "",
                     {},
                     {{"{img}", "ExportXML"}},
                     0,
                     {},
                     {}});

    // Each value its own argument, each comma too: no blank of the joining
    // ends up in a value.
    cases.push_back({"shell arguments are the values",
                     {"{img}", "/Iptc/Application/Keywords", "отпуск", ",", "/Exif/Image/Artist", "Ann", ",",
                      "/Exif/Image/Copyright", "Ann Lee"},
                     "",
                     {},
                     {},
                     0,
                     {},
                     {{"Iptc.Application2.Keywords", "отпуск"},
                      {"Exif.Image.Artist", "Ann"},
                      {"Exif.Image.Copyright", "Ann Lee"}}});
    cases.push_back({"value with blanks of its own as one argument",
                     {"{img}", "/Exif/Image/Artist", " Ann ", ",", "/Exif/Image/Copyright", "C"},
                     "",
                     {},
                     {},
                     0,
                     {},
                     {{"Exif.Image.Artist", " Ann "}, {"Exif.Image.Copyright", "C"}}});

    // Text glued to the closing quote of a target or an import path.
    const std::string importText = "\"/Exif/Image/Artist\", \"Imported\"\r\n";
    cases.push_back(
        {"text after a quoted target",
         {"\"{img}\"x /Exif/Image/Artist Ann"},
         "",
         {},
         {},
         1,
         {Text(ResId::IDS_SYNTAX_PATH, FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH, {"\"{img}\"", "x"}))},
         {}});
    cases.push_back(
        {"text after a quoted target in a command file",
         {},
         "\"{img}\"x /Exif/Image/Artist Ann\n",
         {},
         {},
         1,
         {Text(ResId::IDS_SYNTAX_PATH, FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH, {"\"{img}\"", "x"})) + "; "
          + LineOf("{dir}/cmds.txt", 1)},
         {}});
    cases.push_back({"text after a quoted import path",
                     {"{img}", "ImportCSV", "\"{dir}/b.txt\"", "junk"},
                     "",
                     {{"b.txt", importText}},
                     {},
                     1,
                     {Text(ResId::IDS_SYNTAX_CSV_PATH,
                           FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH, {"\"{dir}/b.txt\"", "junk"}))},
                     {}});
    cases.push_back({"text after a quoted import path in a command file",
                     {},
                     "{img} ImportCSV \"{dir}/b.txt\"junk\n",
                     {{"b.txt", importText}},
                     {},
                     1,
                     {Text(ResId::IDS_SYNTAX_CSV_PATH,
                           FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH, {"\"{dir}/b.txt\"", "junk"}))},
                     {}});
    cases.push_back({"blanks after a quoted import path",
                     {},
                     "{img} ImportCSV \"{dir}/b.txt\" \t \n",
                     {{"b.txt", importText}},
                     {},
                     0,
                     {},
                     {{"Exif.Image.Artist", "Imported"}}});

    // Lines of blanks and tabs are passed over like empty ones.
    cases.push_back({"lines of blanks and tabs in a command file",
                     {},
                     "{img} /Exif/Image/Artist Ann\n   \n\t\n \t \r\n{img} /Exif/Image/Copyright C\n  ",
                     {},
                     {},
                     0,
                     {},
                     {{"Exif.Image.Artist", "Ann"}, {"Exif.Image.Copyright", "C"}}});
    // A target and commas alone: a syntax error on both roads, in the same
    // words.
    const std::string noCommand =
        Text(ResId::IDS_SYNTAX_ERROR, FormatResString(ResId::IDS_SYNTAX_NOT_COMMAND, {",,,"}));
    cases.push_back({"target and commas on the command line", {"{img}", ",,,"}, "", {}, {}, 1, {noCommand}, {}});
    cases.push_back({"target and commas in a command file",
                     {},
                     "{img} ,,,\n",
                     {},
                     {},
                     1,
                     {noCommand + "; " + LineOf("{dir}/cmds.txt", 1)},
                     {}});
    return cases;
}

class BatchTruth : public ProgramTest {
protected:
    // Runs one case in a folder of its own and checks what it asks.
    void RunCase(const TruthCase& c, const std::string& dir)
    {
        std::filesystem::create_directories(dir);
        const std::string image = dir + "/img.jpg";
        std::filesystem::copy_file(ImageFixture(kImage), image);
        for (const auto& [name, content] : c.files) {
            WriteFile(dir + "/" + name, content);
        }
        for (const std::vector<std::string>& args : c.before) {
            std::vector<std::string> expanded;
            for (const std::string& a : args) {
                expanded.push_back(Expand(a, image, dir));
            }
            const Outcome r = Run(expanded);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            args.push_back(Expand(a, image, dir));
        }
        if (args.empty()) {
            WriteFile(dir + "/cmds.txt", Expand(c.commandFile, image, dir));
            args.push_back(dir + "/cmds.txt");
        }
        const std::string before = ReadFile(image);
        const std::size_t trashed = TrashFiles().size();
        const Outcome r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, Success());
        } else {
            EXPECT_EQ(r.out, "");
        }
        for (const std::string& part : c.says) {
            EXPECT_TRUE(Contains(r.err, Expand(part, image, dir)))
                << "expected: " << Expand(part, image, dir) << "\nstandard error:\n"
                << r.err;
        }
        if (c.tags.empty()) {
            EXPECT_TRUE(ReadFile(image) == before) << "the image changed";
            EXPECT_EQ(TrashFiles().size(), trashed);
            return;
        }
        // An Exif text counts its closing NUL; the tool shows a value
        // without its leading blanks.
        testsupport::ExivListing listing = testsupport::ExivToolListings({image})[image];
        for (const auto& [key, value] : c.tags) {
            const std::string shown = value.substr(std::min(value.find_first_not_of(' '), value.size()));
            const std::string count = std::to_string(value.size() + (key.rfind("Exif.", 0) == 0 ? 1 : 0));
            ASSERT_EQ(listing[key].size(), 1u) << key;
            EXPECT_EQ(listing[key][0].count, count) << key;
            EXPECT_EQ(listing[key][0].value, shown) << key;
        }
    }
};

TEST_F(BatchTruth, WhatTheProgramSaysIsWhatTheFileHolds)
{
    const std::vector<TruthCase> cases = Cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        RunCase(cases[i], work + "/case" + std::to_string(i));
    }
}

// The command-file example of README.md's "Quoting" paragraph: its lines,
// each what the text after it says it does.
std::vector<std::string> ReadmeQuotingLines()
{
    std::ifstream readme(testsupport::SourcePath("README.md"));
    std::vector<std::string> lines;
    bool inQuoting = false;
    bool inBlock = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("- Quoting:", 0) == 0) {
            inQuoting = true;
        } else if (inQuoting && line.find("```") != std::string::npos) {
            if (inBlock) {
                break;
            }
            inBlock = true;
        } else if (inBlock) {
            // The block is indented under its list item.
            lines.push_back(line.size() >= 2 && line.compare(0, 2, "  ") == 0 ? line.substr(2) : line);
        }
    }
    return lines;
}

TEST_F(BatchTruth, ReadmeQuotingLinesDoWhatTheReadmeSays)
{
    struct Line {
        std::string text; // as README.md shows it
        int status;
        // The file the line works on (below the work folder) and ExifTool's
        // values afterwards; none: the file keeps every byte.
        std::string file;
        std::vector<std::pair<std::string, std::string>> tags;
    };
    const std::vector<Line> expected = {
        {"\"/my pics/a b.jpg\" ClearExif", 0, "my pics/a b.jpg", {{"IFD0:Artist", ""}, {"IFD0:Make", ""}}},
        {"\"/my pics/it's \"\"quoted\"\".jpg\" Exif/Image/Artist Ann",
         0,
         "my pics/it's \"quoted\".jpg",
         {{"IFD0:Artist", "Ann"}}},
        {"a.jpg /Exif/Image/Artist \"Smith, John\", /Iptc/Application/Keywords holiday",
         0,
         "a.jpg",
         {{"IFD0:Artist", "Smith, John"}, {"IPTC:Keywords", "holiday"}}},
        {"a.jpg /Exif/Image/Artist \"John Smith\"   ", 0, "a.jpg", {{"IFD0:Artist", "John Smith"}}},
        {"a.jpg /Exif/Image/Description \"the \"\"best\"\" one\"",
         0,
         "a.jpg",
         {{"IFD0:ImageDescription", "the \"best\" one"}}},
        {"a.jpg /Exif/Image/Artist \"unterminated", 1, "a.jpg", {}},
    };
    const std::vector<std::string> readme = ReadmeQuotingLines();
    ASSERT_EQ(readme.size(), expected.size()) << "README.md's quoting example changed: update this test with it";
    std::filesystem::create_directories(work + "/my pics");
    for (const char* name : {"my pics/a b.jpg", "my pics/it's \"quoted\".jpg", "a.jpg"}) {
        std::filesystem::copy_file(ImageFixture(kImage), work + "/" + name);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Line& line = expected[i];
        SCOPED_TRACE(line.text);
        ASSERT_EQ(readme[i], line.text);
        // The README's paths from this test's folder: "/my pics/" below it,
        // "a.jpg" in it.
        std::string text = line.text;
        if (const std::size_t at = text.find("/my pics/"); at != std::string::npos) {
            text.insert(at, work);
        } else {
            text = work + "/" + text;
        }
        const std::string file = work + "/" + line.file;
        const std::string before = ReadFile(file);
        WriteFile(work + "/line.txt", text + "\n");
        const Outcome r = Run({work + "/line.txt"});
        EXPECT_EQ(r.status, line.status) << r.out << r.err;
        if (line.tags.empty()) {
            EXPECT_TRUE(ReadFile(file) == before) << "the image changed";
            EXPECT_TRUE(Contains(r.err, Text(ResId::IDS_SYNTAX_VALUE))) << r.err;
            continue;
        }
        EXPECT_EQ(r.out, Success());
        for (const auto& [tag, value] : line.tags) {
            EXPECT_EQ(Tag(file, tag), value) << tag;
        }
    }
}

} // namespace

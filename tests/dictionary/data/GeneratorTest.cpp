// The dictionary generator refuses data that breaks an invariant: each case
// changes one line of a copy of the real data files and expects the generator to
// fail with a message that names the fault.
#include "tests/support/Files.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The generator receives these files in this order, and each fixture folder holds a copy of each
// one.
const char* const kDataFiles[] = {"file.tsv", "exif.tsv", "iptc.tsv", "xmp.tsv"};

std::string ReadAll(const fs::path& p)
{
    return testsupport::ReadFile(p.string());
}

class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // folder_ is optional so that TearDown can destroy the folder and SetUp make a fresh one
        // inside a single test, which BrokenDataFails does for each case.
        folder_.emplace("zandrel-gen");
        dir_ = folder_->Path();
        // copy_file with default options fails on an existing target, so this relies on the folder
        // being new each time SetUp runs.
        for (const char* f : kDataFiles) {
            fs::copy_file(fs::path(ZANDREL_SOURCE_DIR) / "dictionary" / "data" / f, dir_ / f);
        }
    }
    void TearDown() override { folder_.reset(); }

    // Replaces the first occurrence of `from` in the data file; fails the test when absent.
    void Edit(const char* file, const std::string& from, const std::string& to)
    {
        std::string text = ReadAll(dir_ / file);
        // Only the first occurrence is replaced, so `from` must be unique enough to pick the
        // intended line.
        size_t pos = text.find(from);
        // A failed ASSERT here returns only from Edit, so the calling test keeps running on the
        // unedited copy and will report further failures.
        ASSERT_NE(pos, std::string::npos) << "not in " << file << ": " << from;
        text.replace(pos, from.size(), to);
        testsupport::WriteFile((dir_ / file).string(), text);
    }

    // Runs the generator; returns its exit status and fills `output` with what it printed.
    int Run(std::string* output)
    {
        std::string cmd = ZANDREL_PYTHON;
        // Command shape: interpreter, script, --output <dir>/out.cpp, then the four data file
        // paths.
        cmd.append(" ").append(ZANDREL_SOURCE_DIR).append("/dictionary/generator/gen_dictionary.py --output ");
        cmd.append((dir_ / "out.cpp").string());
        for (const char* f : kDataFiles) {
            cmd.append(" ").append((dir_ / f).string());
        }
        // Both stdout and stderr go to log.txt, so a message the generator writes to either stream
        // can be found in `output`.
        cmd.append(" > ").append((dir_ / "log.txt").string()).append(" 2>&1");
        int rc = std::system(cmd.c_str());
        *output = ReadAll(dir_ / "log.txt");
        // On POSIX std::system returns a wait status; a normal exit gives the program's own exit
        // code, while death by a signal maps to -1.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::optional<testsupport::TempFolder> folder_;
    fs::path dir_;
};

TEST_F(GeneratorTest, RealDataPasses)
{
    std::string out;
    EXPECT_EQ(Run(&out), 0) << out;
    EXPECT_TRUE(fs::exists(dir_ / "out.cpp"));
    // The summary line must carry the same group and tag totals as the Exif family record in
    // exif.tsv, the 100/1584 that the wrong-item-total case edits.
    EXPECT_NE(out.find("Exif: 100 groups, 1584 tags"), std::string::npos) << out;
}

TEST_F(GeneratorTest, BrokenDataFails)
{
    struct Case {
        const char* name;
        const char* file;
        const char* from;
        const char* to;
        const char* message;
    };
    // Each `from` must occur verbatim in the copied file, and `message` is matched as a substring
    // of the output. For example, the wrong-item-total case turns the record's 3439 into 3440 and
    // expects "its record says 100/1584/401/3440". Messages that name file:line depend on the real
    // data file's line layout, so the Layout cases edit within a single line and keep the line
    // count unchanged.
    const Case cases[] = {
        {"a tag missing from a group", "exif.tsv", "tag\t0x0002\t\"ByteOrder\"", "#", "has 1 tags, its record says 2"},
        {"an item missing from an enumeration", "exif.tsv", "item\t2\t\"planar\"\n", "",
         "has 1 items, its record says 2"},
        {"an enumeration tag without items", "exif.tsv", "allow-empty-enumeration\t0x001B\n", "",
         "enumeration tag PentaxMakerNote/BlueBalance has no items"},
        {"an item after a plain tag", "exif.tsv", "tag\t0x0116\t\"RowsPerStrip\"",
         "item\t1\t\"x\"\ntag\t0x0116\t\"RowsPerStrip\"", "item without an enumeration tag"},
        {"a tag id given twice", "iptc.tsv", "tag\t5\t\"Destination\"", "tag\t1\t\"Destination\"",
         "tag id 0x0001 given twice"},
        {"an undeclared duplicate name", "iptc.tsv", "\"FileName\"", "\"ModelVersion\"",
         "names given twice but not declared: ['ModelVersion']"},
        {"a stale duplicate-name declaration", "exif.tsv", "allow-duplicate-name\t\"ImageNumber\"",
         "allow-duplicate-name\t\"NoSuchName\"", "names given twice but not declared: ['ImageNumber']"},
        {"an undeclared duplicate value", "exif.tsv", "allow-duplicate-value\t0x9209\t32\n", "",
         "item values given twice but not declared"},
        {"a wrong family total", "xmp.tsv", "\t25\t445\t0\t0", "\t25\t446\t0\t0",
         "family Xmp has groups/tags/enumeration tags/items 25/445/0/0, its record says 25/446/0/0"},
        {"a wrong item total", "exif.tsv", "\t100\t1584\t401\t3439", "\t100\t1584\t401\t3440",
         "its record says 100/1584/401/3440"},
        {"an unknown callback", "exif.tsv", "FormatFNumber", "FormatFnumber", "unknown callback"},
        {"a parse callback in a format slot", "exif.tsv", "\t-\t-\tFormatFocalLength",
         "\tParseGpsAltitude\t-\tFormatFocalLength", "unknown callback 'ParseGpsAltitude'"},
        {"an unknown type code", "file.tsv", "\"FileSize\"\tl", "\"FileSize\"\tq", "unknown type code"},
        {"an enumeration value above 32 bits", "exif.tsv", "item\t2147484257\t", "item\t4294967296\t",
         "item value 4294967296 out of range"},
        {"an unescaped quote", "file.tsv", "\"File main info\"", "\"File \"main\" info\"", "unescaped double quote"},
        {"a property index off its position", "xmp.tsv", "property\t4\t\"WebStatement\"",
         "property\t5\t\"WebStatement\"", "property index 5 is not its position 4"},
        {"a map-only name that is also a property", "xmp.tsv", "map-only\t\"Thumbnails\"", "map-only\t\"Rating\"",
         "already in the map of schema Basic"},
        {"an exiv2 group given twice", "exif.tsv", "\"Image2\"\t-\t\"Image2\"", "\"Image2\"\t-\t\"Image3\"",
         "exiv2 group 'Image3' given to two groups"},
        {"an exiv2-only group inside the dictionary's ids", "exif.tsv", "exiv2-only-group\t101", "exiv2-only-group\t99",
         "must lie above every group id"},
        {"a group id given twice", "exif.tsv", "group\t4\t\"Image3\"", "group\t3\t\"Image3\"",
         "group id 3 given twice"},
        // The Layout flag (16), with the file and line of the record at fault.
        {"a Layout flag outside the Exif family", "iptc.tsv", "tag\t0\t\"ModelVersion\"\ts\t1",
         "tag\t0\t\"ModelVersion\"\ts\t17", "iptc.tsv:22: the Layout flag (16) is for Exif tags only"},
        {"a Layout flag on a text", "exif.tsv", "\"ProcessingSoftware\"\ta\t0", "\"ProcessingSoftware\"\ta\t16",
         "exif.tsv:32: a Layout tag holds positions or sizes: type b, s, l or u, not 'a'"},
        {"a Layout flag on an enumeration", "exif.tsv", "\"NewSubfileType\"\ts\t0", "\"NewSubfileType\"\ts\t16",
         "exif.tsv:33: a Layout tag is no enumeration"},
        {"a Layout flag beside System", "exif.tsv", "\"SubIFD\"\tl\t8", "\"SubIFD\"\tl\t24",
         "exif.tsv:146: a System tag is kept out already"},
        {"a flag above Layout", "exif.tsv", "\"SubIFD\"\tl\t8", "\"SubIFD\"\tl\t40", "flags 40 out of range 0..31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding the folder per case keeps the edits from piling up, so each case breaks
        // exactly one invariant.
        TearDown();
        SetUp();
        Edit(c.file, c.from, c.to);
        std::string out;
        // The exit code must be exactly 1; a crash or a signal gives some other value or -1 and
        // fails the case.
        EXPECT_EQ(Run(&out), 1) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // The generator must not write out.cpp on failure, and the fresh folder ensures no earlier
        // run's file can satisfy or spoil this check.
        EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
    }
}

} // namespace

// The parts of the batch commands that need no image file: the APEX
// conversions, the batch text writer and reader, the batch workbook writer and
// reader through the program's own ODBC driver, and the start folder.
#include "app/batch/ApexConvert.h"
#include "app/batch/BatchExchange.h"
#include "app/batch/Command.h"
#include "dictionary/StandardRegistry.h"
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"
#include "metadata/ImiVar.h"
#include "metadata/odbc/Odbc.h"
#include "platform/Settings.h"
#include "resources/StringTable.h"
#include "tests/platform/FsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace ZEVUza;

namespace {

// The values of a read import file as (tag path, value text) pairs, in order.
TagTextPairs Pairs(const ParsedImport& parsed)
{
    // Walks parsed.values in order and keeps repeats, so a Keywords tag given twice appears twice,
    // as the expected lists below require.
    TagTextPairs pairs;
    for (const ImportedValue& value : parsed.values) {
        pairs.emplace_back(value.path, value.text);
    }
    return pairs;
}

// The value of a "n/d" text, signed.
double RatioOf(const std::string& text)
{
    long n = 0;
    long d = 0;
    // Both numbers must be read and the denominator must be nonzero. Otherwise the result is NAN,
    // which fails every EXPECT_NEAR, so output that is not an "n/d" pair can never pass.
    if (std::sscanf(text.c_str(), "%ld/%ld", &n, &d) != 2 || d == 0) {
        return NAN;
    }
    return static_cast<double>(n) / static_cast<double>(d);
}

TEST(Apex, ConversionsAndRefusals)
{
    // shutter picks ShutterToApex over FNumberToApexAperture. value matters only when ok is true.
    struct Case {
        bool shutter;
        const char* input;
        bool ok;
        double value; // expected APEX value when ok
    };
    // Aperture cases expect 2·log2(N): 28/10 gives about 2.971 and 56/10 about 4.971. Shutter
    // cases expect log2(t): 1/250 gives about -7.966, 1/4000 about -11.966, 2/1 gives 1 and 1/1
    // gives 0.
    const Case cases[] = {
        {false, "28/10", true, 2.0 * std::log2(2.8)},
        {false, "/28/10", true, 2.0 * std::log2(2.8)}, // leading slashes are skipped
        {false, "56/10", true, 2.0 * std::log2(5.6)},
        {false, "5.6", false, 0},
        {false, "0/1", false, 0},
        {false, "1/0", false, 0},
        {false, "abc/def", false, 0},
        {false, "99999999999/1", false, 0},
        // An f-number below 1 has a negative APEX value: no unsigned rational.
        {false, "1/2", false, 0},
        // A negative ratio has no logarithm.
        {false, "28/-10", false, 0},
        {true, "1/1", true, 0},
        {true, "2/1", true, 1},
        {true, "1/250", true, std::log2(1.0 / 250.0)},
        {true, "1/4000", true, std::log2(1.0 / 4000.0)},
        {true, "-1/250", false, 0},
        {true, "30", false, 0},
    };
    for (const Case& c : cases) {
        // The preset text makes a failure message show whether the call wrote to out. Refusals are
        // not required to leave it unchanged.
        std::string out = "untouched";
        const bool ok = c.shutter ? ShutterToApex(c.input, out) : FNumberToApexAperture(c.input, out);
        // ASSERT, not EXPECT: a refusal that differs from the table ends the test, because out
        // would then hold nothing worth parsing.
        ASSERT_EQ(ok, c.ok) << c.input << " gave " << out;
        if (!ok) {
            continue;
        }
        // The output is a rational, so it only has to match the logarithm to 1e-4, parsed back
        // through RatioOf.
        EXPECT_NEAR(RatioOf(out), c.value, 1e-4) << c.input << " gave " << out;
        // Only the shutter rows with times under one second expect a negative value. For them, the
        // sign must be on the numerator text itself.
        if (c.value < 0) {
            EXPECT_EQ(out.front(), '-') << "a negative shutter value is printed with its sign: " << out;
        }
    }
    std::string out;
    ASSERT_TRUE(ShutterToApex("1/1", out));
    // Zero comes out exactly as "0/1", with denominator 1.
    EXPECT_EQ(out, "0/1");
    ASSERT_TRUE(ShutterToApex("1/250", out));
    // Reduced, and the digits of a signed pair (not 4294967xxx).
    EXPECT_LT(out.size(), 16u) << out;
}

TEST(BatchText, LinesAreCutAtCrLfAndTrimmed)
{
    // The job reads its text file with the one reader of every import.
    const std::string text = "\"/Exif/Image/Artist\", \"John Smith\"\r\n"
                             "  \"/Iptc/Application/Keywords\" ,  \"a, b \"\"c\"\r\n"
                             "\"/File/Main/FileName\", \"x.jpg\"\r\n"
                             "\"/Xmp/dc/creator\", \"X\"\r\n"
                             "\r\n"
                             "/Exif/Image/Make,Canon\r\n"
                             "\"/Exif/Image/Model\", \"last line without end\"";
    // The File line describes the exported file and is passed over; the Xmp
    // line is given, to be named as not set.
    const TagTextPairs expected = {
        {"/Exif/Image/Artist", "John Smith"}, {"/Iptc/Application/Keywords", "a, b \"c"},     {"/Xmp/dc/creator", "X"},
        {"/Exif/Image/Make", "Canon"},        {"/Exif/Image/Model", "last line without end"},
    };
    ParsedImport parsed;
    std::string message;
    // The file name is passed only so that messages can name the file. The text itself comes from
    // memory.
    ASSERT_EQ(ParseTextImport(text, "in.txt", parsed, message), S_OK) << message;
    EXPECT_EQ(Pairs(parsed), expected);
    // A NUL byte and a line of commas alone refuse the file, naming its line.
    for (const std::string& bad : {std::string("\"/Exif/Image/Make\", \"A\"\r\n\0\"/Exif/Image/Model\", \"B\"\r\n", 50),
                                   std::string("\"/Exif/Image/Make\", \"A\"\r\n,,,\r\n")}) {
        // parsed still holds the five pairs of the parse above. The emptiness check therefore
        // proves that a refused parse clears earlier values.
        EXPECT_EQ(ParseTextImport(bad, "in.txt", parsed, message), E_IMI_BAD_FORMAT);
        EXPECT_NE(message.find("in.txt"), std::string::npos) << message;
        EXPECT_TRUE(parsed.values.empty());
    }
}

// Tests use the fixture's work folder for their files and its configHome for settings.
class BatchFiles : public fstest::TestHome {
protected:
    CStandardRegistry registry;

    // Resolves a tag path to its key through the standard registry.
    TagKey Key(const char* path) { return registry->GetTagKey(path); }

    // A set as the image reader makes it: File, Exif and Iptc entries, a
    // System tag, an Xmp entry.
    CImiPtr<CImiMetadata> SampleSet()
    {
        CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
        // Values are set on a plain local set and then appended all at once. Setting Keywords
        // twice adds a second entry, as the export below shows.
        CImiMetadata edit;
        EXPECT_TRUE(edit.SetValueFromText(Key("/File/Main/FileName"), "img.jpg"));
        EXPECT_TRUE(edit.SetValueFromText(Key("/Exif/Image/Artist"), "Pat O'Neil"));
        EXPECT_TRUE(edit.SetValueFromText(Key("/Exif/Image/ExifTag"), "26"));
        EXPECT_TRUE(edit.SetValueFromText(Key("/Iptc/Application/Keywords"), "one"));
        EXPECT_TRUE(edit.SetValueFromText(Key("/Iptc/Application/Keywords"), "two, three"));
        set->AppendAll(edit);
        return set;
    }
};

TEST_F(BatchFiles, TextExportWritesFileExifIptcWithoutSystemTags)
{
    CImiPtr<CImiMetadata> set = SampleSet();
    // Confirms that ExifTag carries the system flag, so its absence from the expected export
    // follows from that flag.
    ASSERT_NE(registry->GetTagFlags(Key("/Exif/Image/ExifTag")) & tfSystem, 0);
    const std::string path = work + "/img.jpg.txt";
    // The expected contents are compared exactly, so the writer must shorten the old 10000-byte
    // file, not overwrite only its start.
    fstest::WriteFile(path, std::string(10000, 'x')); // an old, longer file
    std::string message;
    ASSERT_TRUE(WriteBatchTextFile(path, set.Get(), message)) << message;
    // The export writes the File line. The read below drops it, just as ParseTextImport does.
    EXPECT_EQ(fstest::ReadFile(path), "\"/File/Main/FileName\", \"img.jpg\"\r\n"
                                      "\"/Exif/Image/Artist\", \"Pat O'Neil\"\r\n"
                                      "\"/Iptc/Application/Keywords\", \"one\"\r\n"
                                      "\"/Iptc/Application/Keywords\", \"two, three\"\r\n");
    ParsedImport parsed;
    ASSERT_EQ(ReadTextImport(path, parsed, message), S_OK) << message;
    EXPECT_EQ(Pairs(parsed), (TagTextPairs{{"/Exif/Image/Artist", "Pat O'Neil"},
                                           {"/Iptc/Application/Keywords", "one"},
                                           {"/Iptc/Application/Keywords", "two, three"}}));
}

TEST_F(BatchFiles, TextFileFailuresNameTheFile)
{
    std::string message;
    const std::string missingFolder = work + "/no such folder/img.jpg.txt";
    EXPECT_FALSE(WriteBatchTextFile(missingFolder, SampleSet().Get(), message));
    // The message must contain the full path given, missing folder included.
    EXPECT_NE(message.find(missingFolder), std::string::npos) << message;

    ParsedImport parsed;
    EXPECT_EQ(ReadTextImport(work + "/absent.txt", parsed, message), E_IMI_FILE_OPEN_FAILED);
    EXPECT_NE(message.find(work + "/absent.txt"), std::string::npos) << message;
    // No process opens the FIFO for writing, so a reader that opened it as a file would block
    // here. The expected code shows the reader checks the file type first.
    ASSERT_EQ(::mkfifo((work + "/fifo.txt").c_str(), 0600), 0);
    EXPECT_EQ(ReadTextImport(work + "/fifo.txt", parsed, message), E_NOT_REGULAR_FILE); // and does not wait
}

TEST_F(BatchFiles, TextReaderJoinsLinesAcrossBlocks)
{
    std::string text;
    TagTextPairs expected;
    // Lines are added until the text passes three 4096-byte blocks. Values grow by i % 37
    // characters, so line ends fall at shifting offsets across those boundaries.
    for (int i = 0; text.size() < 3 * 4096; ++i) {
        const std::string value =
            "value number " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'v');
        text += "\"/Iptc/Application/Keywords\", \"" + value + "\"\r\n";
        expected.emplace_back("/Iptc/Application/Keywords", value);
    }
    const std::string path = work + "/big.txt";
    fstest::WriteFile(path, text);
    ParsedImport parsed;
    std::string message;
    ASSERT_EQ(ReadTextImport(path, parsed, message), S_OK) << message;
    EXPECT_EQ(Pairs(parsed), expected);
}

TEST_F(BatchFiles, WorkbookRoundTripKeepsApostrophes)
{
    const std::string workbook = work + "/img.jpg.xls";
    // The export must replace an existing file that is no workbook.
    fstest::WriteFile(workbook, "an old file that is no workbook");
    std::string reason;
    ASSERT_TRUE(ExportBatchExcel(workbook, SampleSet().Get(), reason));
    // A successful export leaves reason empty.
    EXPECT_EQ(reason, "");
    ParsedImport parsed;
    // The Exception only receives the refusal text. Its empty initial texts are never shown on
    // success.
    Exception refusal("", "");
    ASSERT_TRUE(ReadBatchExcel(workbook, parsed, refusal)) << refusal.GetText();
    EXPECT_EQ(Pairs(parsed), (TagTextPairs{{"/Exif/Image/Artist", "Pat O'Neil"},
                                           {"/Iptc/Application/Keywords", "one"},
                                           {"/Iptc/Application/Keywords", "two, three"}}));
    EXPECT_EQ(reason, "");
}

TEST_F(BatchFiles, WorkbookPathWithSemicolonStaysOneValue)
{
    ::mkdir((work + "/a;DBQ=x").c_str(), 0755);
    const std::string workbook = work + "/a;DBQ=x/{img}.jpg.xls";
    std::string reason;
    ASSERT_TRUE(ExportBatchExcel(workbook, SampleSet().Get(), reason)) << reason;
    EXPECT_TRUE(fstest::Exists(workbook));
    ParsedImport parsed;
    Exception refusal("", "");
    ASSERT_TRUE(ReadBatchExcel(workbook, parsed, refusal)) << refusal.GetText();
    // Three values come back: Artist and both Keywords. The File entry and the system tag stay
    // out, as in the round trip above.
    EXPECT_EQ(parsed.values.size(), 3u);
}

TEST_F(BatchFiles, WorkbookFailuresAreShownAndCounted)
{
    // Each failure gives the text the command shows, framed as the program
    // shows it.
    std::string shown;
    std::size_t reasons = 0;
    std::string reason;
    // Frames each non-empty reason in newlines, as the program shows it, and counts it. Clearing
    // reason afterwards keeps one failure from being counted twice.
    auto show = [&] {
        if (!reason.empty()) {
            shown += "\n" + reason + "\n";
            ++reasons;
        }
        reason.clear();
    };

    const std::string noFolder = work + "/missing/img.jpg.xls";
    EXPECT_FALSE(ExportBatchExcel(noFolder, SampleSet().Get(), reason));
    show();
    ParsedImport parsed;
    // The job's check of its workbook, with the text it ends with.
    const auto import = [&](const std::string& workbook) {
        Exception refusal("", "");
        const bool read = ReadBatchExcel(workbook, parsed, refusal);
        reason = read ? std::string() : refusal.GetText();
        return read;
    };
    EXPECT_FALSE(import(noFolder));
    show();
    const std::string notWorkbook = work + "/plain.xls";
    fstest::WriteFile(notWorkbook, "not a workbook");
    EXPECT_FALSE(import(notWorkbook));
    show();
    // A workbook without the sheet Zandrel.
    const std::string other = work + "/other.xls";
    {
        // Drivers are prepared before the ODBC system starts. The block closes the database before
        // the import opens the same file.
        PrepareOdbcDrivers();
        COdbcSystem system;
        ASSERT_TRUE(system.Init());
        COdbcDatabase database(&system);
        ASSERT_TRUE(database.Open(nullptr, ExcelConnectString(other, false), "", "", 0));
        // Creates a workbook whose only sheet is Other, so the import finds no Zandrel sheet.
        ASSERT_TRUE(database.Execute("CREATE TABLE Other (Tag TEXT)", dbcForwardReadOnly, 0));
        database.Close();
    }
    EXPECT_FALSE(import(other));
    show();
    // Four failures: the export and the import at the missing folder, the plain file, and the
    // workbook without the sheet.
    EXPECT_EQ(reasons, 4u);

    // Each with the reason the system or the driver gives.
    EXPECT_NE(shown.find("\n" + LoadResString(32847) + " Не удаётся создать файл рядом с \"" + noFolder
                         + "\": No such file or directory.\n"),
              std::string::npos)
        << shown;
    // Each check prefixes a resource string, unread here, to the system's own reason for the
    // failure.
    EXPECT_NE(shown.find("\n" + noFolder + LoadResString(32851) + " Не удаётся открыть " + noFolder
                         + ": No such file or directory\n"),
              std::string::npos)
        << shown;
    // Only the tail is checked, from the path on.
    EXPECT_NE(shown.find(notWorkbook + "\": the file is not an Excel 97-2003 workbook.\n"), std::string::npos) << shown;
    // The driver names the missing sheet with a trailing "$", the form the sheet takes as a table.
    EXPECT_NE(shown.find("\n" + LoadResString(32852) + other
                         + " [Zandrel][Excel Driver] Table \"Zandrel$\" does not exist in the workbook.\n"),
              std::string::npos)
        << shown;
}

TEST_F(BatchFiles, StartUpFolderIsStoredAsCwd)
{
    // Spaces and Cyrillic letters in the name check that the folder is stored unchanged.
    const std::string folder = work + "/Фото с пробелом";
    CommandStartUpFolder command(folder);
    ASSERT_EQ(command.SaveToRegistry(), S_OK);
    CSettingsKey key;
    ASSERT_EQ(key.Open(), S_OK);
    // The settings key resolves to a file under configHome, not to a system registry.
    EXPECT_EQ(key.Path(), configHome + "/Brenholt/Zandrel.conf");
    std::string stored;
    ASSERT_EQ(key.QueryStringValue("cwd", stored), S_OK);
    EXPECT_EQ(stored, folder);
}

} // namespace

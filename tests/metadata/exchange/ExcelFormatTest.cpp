// Excel workbooks through our ODBC driver: both layouts, bracketed columns,
// quoted literals and workbook paths, complete-or-nothing replacement, the
// imports; LibreOffice opens what we write.
#include "tests/metadata/exchange/ExchangeTestSupport.h"

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiResults.h"
#include "metadata/odbc/Odbc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace ZEVUza;
using namespace ExchangeTest;

namespace {

using Strings = std::vector<std::string>;
using Table = std::vector<Strings>;

// Key names containing a space and an apostrophe; both must survive intact as column names and in
// the sheet's cells.
constexpr const char* kFrameNumber = "/Exif/PentaxMakerNote/Frame number";
constexpr const char* kContactInfo = "/Xmp/Iptc/Creator'sContactInfo";

// Fixture that gives each test its own folder, a sample metadata set and direct ODBC access to a
// workbook's Zandrel sheet, used to read what the export wrote and to write sheets for the
// imports.
class ExcelFormat : public ::testing::Test {
protected:
    // Named after the running test, so workbooks from different tests never share a folder.
    std::string Folder() { return NewFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    // Two Keywords reads with another tag between them, which the wide layout must still join into
    // one cell, "alpha; beta". The apostrophes in the file path and the byline test quoting.
    CImiPtr<CImiMetadata> SampleSet()
    {
        CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
        AddRead(*set, "/File/Main/FilePath", "/photos/it's.jpg");
        AddRead(*set, "/Exif/Image/Make", "Canon");
        AddRead(*set, "/Exif/Image/ExifTag", "26");
        AddRead(*set, kFrameNumber, "7");
        AddRead(*set, "/Iptc/Application/Keywords", "alpha");
        AddRead(*set, "/Iptc/Application/Byline", "Ann O'Neil");
        AddRead(*set, "/Iptc/Application/Keywords", "beta");
        AddRead(*set, kContactInfo, "Main St. (rear)");
        return set;
    }
    // The sheet as the driver reads it: column names, then the rows.
    Table ReadSheet(const std::string& path, Strings* names = nullptr)
    {
        Table rows;
        PrepareOdbcDrivers();
        COdbcSystem system;
        EXPECT_TRUE(system.Init());
        COdbcDatabase db(&system);
        // If the open fails, the test is marked failed and an empty table comes back, so the
        // caller's comparison fails too instead of reading on.
        if (!db.Open(nullptr, ExcelConnectString(path, false), "", "", 0)) {
            ADD_FAILURE() << "cannot open " << path;
            return rows;
        }
        COdbcRecordset rs(&db);
        // Reads the Zandrel sheet once, forward only; the column names are taken before the first
        // row is read.
        EXPECT_TRUE(rs.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0));
        if (names != nullptr) {
            names->clear();
            for (int i = 0; i < rs.GetFieldCount(); ++i) {
                std::string name;
                rs.GetFieldName(i, name);
                names->push_back(name);
            }
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Strings row;
            for (int i = 0; i < rs.GetFieldCount(); ++i) {
                std::string cell;
                rs.GetFieldString(i, cell);
                row.push_back(cell);
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Creates a Zandrel table with one TEXT column per name and inserts each row as quoted text,
    // passing names through SqlName and cells through SqlText. An ASSERT failure here only leaves
    // this helper; the calling test goes on.
    void WriteSheet(const std::string& path, const Strings& names, const Table& rows)
    {
        PrepareOdbcDrivers();
        COdbcSystem system;
        ASSERT_TRUE(system.Init());
        COdbcDatabase db(&system);
        ASSERT_TRUE(db.Open(nullptr, ExcelConnectString(path, false), "", "", 0));
        std::string create = "CREATE TABLE Zandrel (";
        for (std::size_t i = 0; i < names.size(); ++i) {
            create += (i > 0 ? ", " : "") + SqlName(names[i]) + " TEXT";
        }
        ASSERT_TRUE(db.Execute(create + ")", dbcForwardReadOnly, 0));
        for (const Strings& row : rows) {
            std::string insert = "INSERT INTO Zandrel VALUES (";
            for (std::size_t i = 0; i < row.size(); ++i) {
                insert += (i > 0 ? ", '" : "'") + SqlText(row[i]) + "'";
            }
            ASSERT_TRUE(db.Execute(insert + ")", dbcForwardReadOnly, 0));
        }
    }
    CStandardRegistry registry;
};

// LibreOffice converts every workbook at once (it is slow to start).
Table ReadCsv(const std::string& text)
{
    Table rows;
    Strings row;
    std::string cell;
    bool quoted = false;
    // A small CSV reader: a doubled quote inside quotes becomes one quote, commas and line ends
    // inside quotes stay in the cell, and carriage returns outside quotes are dropped. For
    // example, "a""b",c followed by a line end gives the single row {a"b, c}.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            row.push_back(cell);
            cell.clear();
            rows.push_back(row);
            row.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    // A last row with no final line end is still kept. A text ending in a line end adds no empty
    // row, and an empty text gives no rows at all.
    if (!cell.empty() || !row.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ExcelFormat, BothLayoutsOpenInLibreOffice)
{
    const std::string folder = Folder();
    // A folder whose name would end the connect string's DBQ or open a brace.
    const std::string odd = folder + "/we;ird}dir";
    std::filesystem::create_directories(odd);
    CImiPtr<CImiMetadata> set = SampleSet();
    // The tall layout takes every tag; the wide layout goes into the odd folder, and the template
    // export takes only the listed keys.
    ASSERT_EQ(ExportExcelFile(set, folder + "/tall.xls", false, nullptr, nullptr), S_OK);
    std::string message;
    ASSERT_EQ(ExportExcelFile(set, odd + "/wide.xls", true, nullptr, &message), S_OK) << message;
    const std::vector<TagKey> keys = {Key("/File/Main/FilePath"), Key("/Exif/Image/Model"),
                                      Key("/Iptc/Application/Keywords"), Key("/Exif/Image/Make")};
    ASSERT_EQ(ExportExcelFile(set, folder + "/template.xls", true, &keys, &message), S_OK) << message;
    // Nothing is left beside the workbooks; the driver was found beside the program.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(odd), {}), 1);
    ASSERT_NE(std::getenv("ODBCSYSINI"), nullptr);
    EXPECT_EQ(std::filesystem::path(std::getenv("ODBCSYSINI")), std::filesystem::path(ZANDREL_BIN_DIR));

    // An undefined value's exchange text, as the registry makes it.
    const std::string frame = Text(Key(kFrameNumber), Value(Key(kFrameNumber), "7"));
    // One row per read, in the set's order, under the Tag and ValueOfTag header. Repeated keywords
    // stay separate rows, and the set's /Exif/Image/ExifTag read appears in neither layout.
    const Table tall = {{"Tag", "ValueOfTag"},
                        {"/File/Main/FilePath", "/photos/it's.jpg"},
                        {"/Exif/Image/Make", "Canon"},
                        {kFrameNumber, frame},
                        {"/Iptc/Application/Keywords", "alpha"},
                        {"/Iptc/Application/Byline", "Ann O'Neil"},
                        {"/Iptc/Application/Keywords", "beta"},
                        {kContactInfo, "Main St. (rear)"}};
    // Column names are the keys with each slash turned into an underscore, keeping spaces and
    // apostrophes. One data row holds every tag, with the keywords joined by "; ".
    const Table wide = {{"_File_Main_FilePath", "_Exif_Image_Make", "_Exif_PentaxMakerNote_Frame number",
                         "_Iptc_Application_Keywords", "_Iptc_Application_Byline", "_Xmp_Iptc_Creator'sContactInfo"},
                        {"/photos/it's.jpg", "Canon", frame, "alpha; beta", "Ann O'Neil", "Main St. (rear)"}};
    // Only the listed keys become columns, with the file path first; Model is not in the set and
    // so reads as "<undefined>".
    const Table templ = {{"_File_Main_FilePath", "_Exif_Image_Model", "_Exif_Image_Make", "_Iptc_Application_Keywords"},
                         {"/photos/it's.jpg", "<undefined>", "Canon", "alpha; beta"}};

    // Our own driver reads back what it wrote.
    Strings names;
    // The field names go in front so that the comparison covers the header row too.
    Table rows = ReadSheet(odd + "/wide.xls", &names);
    rows.insert(rows.begin(), names);
    EXPECT_EQ(rows, wide);

    const std::string out = folder + "/csv";
    const std::string profile = "file://" + folder + "/lo-profile";
    // wide.xls is copied out of the odd folder so that all three workbooks convert in one soffice
    // run from the test folder. A private profile folder keeps the run apart from any user
    // profile, timeout stops a hung run after 180 seconds, and lo.log is shown if the command
    // fails.
    const std::string command = "cd '" + folder
                                + "' && cp 'we;ird}dir/wide.xls' wide.xls && "
                                  "timeout 180 soffice --headless -env:UserInstallation="
                                + profile + " --convert-to csv --outdir '" + out
                                + "' tall.xls wide.xls template.xls > lo.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(folder + "/lo.log");
    EXPECT_EQ(ReadCsv(ReadFile(out + "/tall.csv")), tall) << ReadFile(out + "/tall.csv");
    EXPECT_EQ(ReadCsv(ReadFile(out + "/wide.csv")), wide) << ReadFile(out + "/wide.csv");
    EXPECT_EQ(ReadCsv(ReadFile(out + "/template.csv")), templ) << ReadFile(out + "/template.csv");
}

TEST_F(ExcelFormat, FailedExportKeepsTheOldWorkbook)
{
    const std::string folder = Folder();
    const std::string path = folder + "/old.xls";
    CImiPtr<CImiMetadata> set = SampleSet();
    // A first export makes the workbook whose bytes must survive the failing exports.
    ASSERT_EQ(ExportExcelFile(set, path, false, nullptr, nullptr), S_OK);
    const std::string old = ReadFile(path);
    // A row that does not fit the table's columns (no file path first): the
    // INSERT fails, the export reports it and the old workbook stays.
    CImiPtr<CImiMetadata> bad = CImiMetadata::CreateInstance();
    AddRead(*bad, "/Exif/Image/Make", "Nikon");
    AddRead(*bad, "/Exif/Image/Model", "D70");
    std::string message;
    EXPECT_EQ(ExportExcelFile(bad, path, true, nullptr, &message), E_IMI_BAD_FORMAT);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(ReadFile(path), old);
    // Only old.xls is left in the folder, so the failed export left no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // No set: nothing written. A folder in the target's place: locked.
    EXPECT_EQ(ExportExcelFile(nullptr, path, true, nullptr, nullptr), E_IMI_NO_METADATA);
    EXPECT_EQ(ReadFile(path), old);
    std::filesystem::create_directories(folder + "/dir.xls");
    EXPECT_EQ(ExportExcelFile(set, folder + "/dir.xls", false, nullptr, nullptr), E_IMI_FILE_LOCKED);
}

TEST_F(ExcelFormat, Imports)
{
    const std::string folder = Folder();
    const std::string tallPath = folder + "/tall.xls";
    // A tall sheet written directly, with an apostrophe in a value, a key containing "..", and
    // SamplesPerPixel; the import must refuse the last two.
    WriteSheet(tallPath, {"Tag", "ValueOfTag"},
               {{"/File/Main/FilePath", "/x.jpg"},
                {"/Exif/Image/Make", "It's Nikon"},
                {"/Exif/../File/Main/FileName", "evil"},
                {"/Exif/Image/SamplesPerPixel", "4"},
                {"/Iptc/Application/Keywords", "one"},
                {"/Iptc/Application/Keywords", "two"}});
    CImiPtr<CImiMetadata> set = SampleSet();
    std::vector<std::string> refused;
    // Imported values replace the set's values for the same key, keywords included, but the file
    // path row leaves the set's file path unchanged. Refused keys are listed in sheet order.
    ASSERT_EQ(ImportExcelFile(set, tallPath, &refused, nullptr), S_OK);
    EXPECT_EQ(Texts(*set, "/Exif/Image/Make"), Strings{"It's Nikon"});
    EXPECT_EQ(Texts(*set, "/Iptc/Application/Keywords"), (Strings{"one", "two"}));
    EXPECT_EQ(Texts(*set, "/File/Main/FilePath"), Strings{"/photos/it's.jpg"});
    EXPECT_EQ(refused, (Strings{"/Exif/../File/Main/FileName", "/Exif/Image/SamplesPerPixel"}));

    // Wide with two data rows: the first row only; the keywords cell splits.
    const std::string widePath = folder + "/wide.xls";
    WriteSheet(widePath, {"_File_Main_FilePath", "_Exif_Image_Make", "_Iptc_Application_Keywords"},
               {{"/x.jpg", "Pentax", "k1; k2; k3"}, {"/y.jpg", "Sony", "no"}});
    // A fresh sample set, so this import starts from the original values.
    set = SampleSet();
    ASSERT_EQ(ImportExcelFile(set, widePath, nullptr, nullptr), S_OK);
    EXPECT_EQ(Texts(*set, "/Exif/Image/Make"), Strings{"Pentax"});
    EXPECT_EQ(Texts(*set, "/Iptc/Application/Keywords"), (Strings{"k1", "k2", "k3"}));
    // Flagged names each changed value, the keywords once per split part; the file path is not
    // flagged.
    EXPECT_EQ(Flagged(*set), (Strings{"/Exif/Image/Make", "/Iptc/Application/Keywords", "/Iptc/Application/Keywords",
                                      "/Iptc/Application/Keywords"}));

    // A wide table of two columns is still wide (its first column is the file path).
    WriteSheet(folder + "/narrow.xls", {"_File_Main_FilePath", "_Exif_Image_Make"}, {{"/x.jpg", "Olympus"}});
    ASSERT_EQ(ImportExcelFile(set, folder + "/narrow.xls", nullptr, nullptr), S_OK);
    EXPECT_EQ(Texts(*set, "/Exif/Image/Make"), Strings{"Olympus"});

    // A workbook that cannot be opened: the caller gets the code and the text to show.
    std::string message;
    WriteFile(folder + "/garbage.xls", "not a workbook");
    // A file that is not a workbook is reported as locked, with kExcelLockedMessage for the caller
    // to show. A missing file fails to open, and the import must not create it.
    EXPECT_EQ(ImportExcelFile(set, folder + "/garbage.xls", nullptr, &message), E_IMI_FILE_LOCKED);
    EXPECT_EQ(message, kExcelLockedMessage);
    EXPECT_EQ(ImportExcelFile(set, folder + "/missing.xls", nullptr, &message), E_IMI_FILE_OPEN_FAILED);
    EXPECT_FALSE(FileExists(folder + "/missing.xls"));
    // No sheet named Zandrel.
    {
        COdbcSystem system;
        ASSERT_TRUE(system.Init());
        COdbcDatabase db(&system);
        ASSERT_TRUE(db.Open(nullptr, ExcelConnectString(folder + "/other.xls", false), "", "", 0));
        ASSERT_TRUE(db.Execute("CREATE TABLE Other (a TEXT)", dbcForwardReadOnly, 0));
    }
    // A workbook whose only sheet is Other rather than Zandrel is a bad format.
    EXPECT_EQ(ImportExcelFile(set, folder + "/other.xls", nullptr, nullptr), E_IMI_BAD_FORMAT);
    // A null set gives E_IMI_NO_METADATA, even with a readable workbook.
    EXPECT_EQ(ImportExcelFile(nullptr, tallPath, nullptr, nullptr), E_IMI_NO_METADATA);
}

} // namespace

namespace {

// The connect strings: the path in braces, so ";" and "}" in it cannot end it.
TEST(ExcelConnect, PathIsBraced)
{
    // The path sits in braces after DBQ, with each "}" in it doubled and ";" left as is; true
    // appends IMEX=1, and false leaves it out.
    EXPECT_EQ(ExcelConnectString("/a;b}c/x.xls", true),
              "ODBC;Provider=MSDASQL;Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;"
              "DBQ={/a;b}}c/x.xls};IMEX=1");
    EXPECT_EQ(ExcelConnectString("/p/x.xls", false),
              "ODBC;Provider=MSDASQL;Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;DBQ={/p/x.xls}");
}

} // namespace

// The workbook driver through the real unixODBC driver manager, with the
// connect strings and statements that the exchange code sends.
#include "XlsDriverTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xlstest;
namespace fs = std::filesystem;

namespace {

// Creates the two-column layout that the tall export uses: one row per tag, with the tag path in
// Tag and its text in ValueOfTag.
const char* kCreateTall = "CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)";
// Creates the wide layout with its first column only; WideRoundTripUpTo256Columns adds the rest
// one ALTER TABLE at a time.
const char* kCreateWide = "CREATE TABLE Zandrel (_File_Main_FilePath TEXT)";
// The sheet is named with a trailing $ inside brackets; the tall round trip checks that the plain,
// bracketed, backquoted and lower-case spellings all read the same rows.
const char* kSelect = "SELECT * FROM [Zandrel$]";

std::string InsertTall(const std::string& tag, const std::string& value)
{
    // An unescaped apostrophe inside a literal is a syntax error (the "single apostrophe inside"
    // case gives 42000), so both tag and value pass through Quote before being put between single
    // quotes.
    return "INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('" + Quote(tag) + "', '" + Quote(value) + "')";
}

// Builds a text of exactly chars characters by cycling eight pieces that mix two-byte and one-byte
// UTF-8 characters, an apostrophe and a space. Each full cycle is 12 bytes, so LongCyrillic(3000)
// is 375 cycles = 4500 bytes and LongCyrillic(9000) is 13500 bytes; LongCyrillic(3) is "ЩёЖ".
std::string LongCyrillic(size_t chars)
{
    std::string s;
    const char* pieces[] = {"Щ", "ё", "Ж", "a", "'", " ", "Я", "9"};
    for (size_t i = 0; i < chars; ++i) {
        s += pieces[i % 8];
    }
    return s;
}

using testsupport::ReadFile;

// The rows of a one-file tall export of two images, separator rows included.
Table TallRows()
{
    // Empty pairs stand for the separator rows between images and must come back as two empty
    // cells. The second image's Make has an empty value, and the 9000-character comment is far
    // longer than a 255-character text column.
    return {
        {"/File/Main/FilePath", "/home/анна/Фото/IMG_0001.JPG"},
        {"/Exif/Image/Make", "Canon"},
        {"/Exif/Image/Artist", "Иван O'Brien's \"studio\""},
        {"/Exif/Photo/UserComment", LongCyrillic(9000)},
        {"/Iptc/Application2/Caption", "Москва, 'Red Square'"},
        {"", ""},
        {"/File/Main/FilePath", "/home/анна/Фото/IMG_0002.JPG"},
        {"/Exif/Image/Make", ""},
        {"", ""},
    };
}

} // namespace

class XlsDriver : public ::testing::Test {
protected:
    TestFolder folder;
};

// Each row is inserted on its own, and nothing may reach the disk until Close. After that, a read
// through the batch connect string must return the same rows, names and column sizes, and must
// leave the file byte for byte as it was.
TEST_F(XlsDriver, TallRoundTripThroughTheSystemsStatements)
{
    const std::string path = folder.Path("Export_Excel.xls");
    const Table rows = TallRows();
    {
        Connection db;
        ASSERT_TRUE(db.Open(GuiConnect(path))) << db.Error().message;
        ASSERT_EQ(db.Exec(kCreateTall), SQL_SUCCESS) << db.Error().message;
        for (const auto& r : rows) {
            ASSERT_EQ(db.Exec(InsertTall(r[0], r[1])), SQL_SUCCESS) << db.Error().message;
            // Each single-row INSERT must report exactly one affected row.
            EXPECT_EQ(db.LastRowCount(), 1);
        }
        // Writes are held in memory until commit or disconnect, so the workbook must not exist
        // yet.
        EXPECT_FALSE(fs::exists(path)) << "written before disconnect or commit";
        ASSERT_EQ(db.Close(), SQL_SUCCESS) << db.Error().message;
    }
    ASSERT_TRUE(fs::exists(path));
    // No temporary file stays behind.
    for (const auto& entry : fs::directory_iterator(folder.Dir())) {
        // Any regular file other than the workbook would be a leftover of the write-then-replace
        // step.
        EXPECT_FALSE(entry.is_regular_file() && entry.path() != path) << entry.path();
    }

    // Kept so that the final check can prove the reads below did not rewrite the file.
    const std::string written = ReadFile(path);
    Connection db;
    ASSERT_TRUE(db.Open(BatchConnect(path))) << db.Error().message;
    std::vector<std::string> names;
    std::vector<SQLULEN> sizes;
    Table got;
    ASSERT_TRUE(db.Select(kSelect, &names, got, &sizes)) << db.Error().message;
    EXPECT_EQ(names, (std::vector<std::string>{"Tag", "ValueOfTag"}));
    EXPECT_EQ(got, rows);
    ASSERT_EQ(sizes.size(), 2u);
    // The described size is compared with the byte length of the longest value, 13500 bytes for
    // LongCyrillic(9000), so a caller that sizes its buffers from the description can hold every
    // value.
    EXPECT_GE(sizes[1], rows[3][1].size()) << "the column is described smaller than its longest value";
    // The other spellings of the table.
    for (const char* sql : {"select * from Zandrel", "SELECT * FROM [Zandrel]", "Select * From zandrel$;",
                            "SELECT Tag, [ValueOfTag] FROM `Zandrel$`"}) {
        Table again;
        ASSERT_TRUE(db.Select(sql, nullptr, again)) << sql << ": " << db.Error().message;
        EXPECT_EQ(again, rows) << sql;
    }
    EXPECT_EQ(db.Close(), SQL_SUCCESS);
    EXPECT_EQ(ReadFile(path), written) << "reading rewrote the workbook";
}

// A caller binds column 2 with a buffer sized from SQLDescribeCol, then reads the same column as
// wide characters in 100-unit pieces, then with a buffer too small, then as numbers. Each pass
// closes the cursor and executes again.
TEST_F(XlsDriver, BoundColumnsFollowTheDescribedSizes)
{
    const std::string path = folder.Path("bound.xls");
    WriteTable(GuiConnect(path), "Zandrel", {"Tag", "ValueOfTag"},
               {{"short", "Ж"}, {"long", LongCyrillic(3000)}, {"number", "42"}});
    Connection db;
    ASSERT_TRUE(db.Open(GuiConnect(path)));
    SQLHSTMT st;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, db.Dbc(), &st), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st, (SQLCHAR*)kSelect, SQL_NTS), SQL_SUCCESS);
    SQLULEN size = 0;
    SQLSMALLINT type = 0;
    // Only the type and the column size are asked for; every other output pointer is null.
    ASSERT_EQ(SQLDescribeCol(st, 2, nullptr, 0, nullptr, &type, &size, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_VARCHAR);
    // One byte is added for the terminating zero that SQL_C_CHAR writes after the value.
    std::vector<char> buf(size + 1);
    SQLLEN ind = 0;
    ASSERT_EQ(SQLBindCol(st, 2, SQL_C_CHAR, buf.data(), SQLLEN(buf.size()), &ind), SQL_SUCCESS);
    std::vector<std::string> values;
    while (SQLFetch(st) == SQL_SUCCESS) {
        // ind holds the byte length of the fetched value, so the string is cut at the real length
        // rather than at the first zero byte.
        values.emplace_back(buf.data(), size_t(ind));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"Ж", LongCyrillic(3000), "42"}));

    // Wide characters on request, in pieces.
    SQLCloseCursor(st);
    // Binding a null buffer unbinds column 2, so the value can be fetched only through SQLGetData.
    ASSERT_EQ(SQLBindCol(st, 2, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st, (SQLCHAR*)kSelect, SQL_NTS), SQL_SUCCESS);
    // Two fetches are needed to reach the second row, the 3000-character value.
    ASSERT_EQ(SQLFetch(st), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(st), SQL_SUCCESS);
    std::u16string wide;
    // 100 units take 99 characters plus the terminator; each SQL_SUCCESS_WITH_INFO return means
    // more of the value remains for the next call.
    SQLWCHAR piece[100];
    SQLRETURN g;
    while ((g = SQLGetData(st, 2, SQL_C_WCHAR, piece, sizeof piece, &ind)) == SQL_SUCCESS
           || g == SQL_SUCCESS_WITH_INFO) {
        // At most 99 units are copied, and copying stops at the terminator, so the last, shorter
        // piece adds only its own characters.
        for (size_t i = 0; i < 99 && piece[i]; ++i) {
            wide.push_back(char16_t(piece[i]));
        }
        if (g == SQL_SUCCESS) {
            break;
        }
    }
    // Every character of the pieces fits one UTF-16 unit, so 3000 characters give 3000 units.
    EXPECT_EQ(wide.size(), 3000u);
    EXPECT_EQ(wide.substr(0, 3), u"ЩёЖ");
    // Once the value has been returned whole, a further SQLGetData on the same column reports that
    // nothing is left.
    EXPECT_EQ(SQLGetData(st, 2, SQL_C_WCHAR, piece, sizeof piece, &ind), SQL_NO_DATA);

    // A buffer too small is a reported truncation, never a silent cut.
    SQLCloseCursor(st);
    char small[8];
    ASSERT_EQ(SQLBindCol(st, 2, SQL_C_CHAR, small, sizeof small, &ind), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st, (SQLCHAR*)kSelect, SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(st), SQL_SUCCESS);
    // The first row, "Ж", is 2 bytes and fits the 8-byte buffer; the 4500-byte second row does
    // not, so the fetch warns.
    ASSERT_EQ(SQLFetch(st), SQL_SUCCESS_WITH_INFO);
    // On truncation ind gives the full length the value needs, here 4500 bytes, not the number of
    // bytes copied.
    EXPECT_EQ(ind, SQLLEN(LongCyrillic(3000).size()));
    SQLCHAR state[6] = {};
    SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, nullptr, nullptr, 0, nullptr);
    // 01004 is the ODBC state for data truncated on the right.
    EXPECT_STREQ(reinterpret_cast<char*>(state), "01004");
    // Numbers convert on request; texts that are not numbers do not.
    SQLINTEGER number = 0;
    ASSERT_EQ(SQLFetch(st), SQL_SUCCESS);
    // The third row's "42" converts to a 32-bit integer; the buffer length is ignored for
    // fixed-size C types, so 0 is passed.
    EXPECT_EQ(SQLGetData(st, 2, SQL_C_LONG, &number, 0, &ind), SQL_SUCCESS);
    EXPECT_EQ(number, 42);
    // Column 1 of that row holds "number", which is no number, so the conversion fails.
    EXPECT_EQ(SQLGetData(st, 1, SQL_C_LONG, &number, 0, &ind), SQL_ERROR);
    SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, nullptr, nullptr, 0, nullptr);
    // 22018 is the ODBC state for a character value that cannot be cast.
    EXPECT_STREQ(reinterpret_cast<char*>(state), "22018");
    // There are exactly three rows, so a fourth fetch finds none.
    EXPECT_EQ(SQLFetch(st), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// Column 1 plus 255 added columns reach the 256-column limit of a sheet. The test then checks that
// a 257th column and an oversized row are both refused, and that the full row comes back with
// every name and value in order.
TEST_F(XlsDriver, WideRoundTripUpTo256Columns)
{
    const std::string path = folder.Path("wide.xls");
    std::vector<std::string> columns{"_File_Main_FilePath"};
    std::vector<std::string> values{"/photos/IMG_0001.JPG"};
    Connection db;
    ASSERT_TRUE(db.Open(GuiConnect(path))) << db.Error().message;
    ASSERT_EQ(db.Exec(kCreateWide), SQL_SUCCESS) << db.Error().message;
    for (int i = 1; i <= 255; ++i) {
        std::string column = "_Exif_Photo_Tag" + std::to_string(i);
        std::string sqlName = column;
        // Column 7 gets a name with an apostrophe, a space and parentheses. Such a name must be
        // bracketed in SQL, yet it is stored and read back without the brackets.
        if (i == 7) {
            column = "Owner's (full) name";
            sqlName = "[" + column + "]";
        }
        ASSERT_EQ(db.Exec("ALTER TABLE Zandrel ADD " + sqlName + " TEXT"), SQL_SUCCESS)
            << i << ": " << db.Error().message;
        columns.push_back(column);
        // Every third column gets an empty value, so empty cells among filled ones must keep their
        // positions.
        values.push_back(i % 3 == 0 ? "" : "value " + std::to_string(i) + " 'q' Ж");
    }
    // The 257th column does not fit a sheet.
    EXPECT_EQ(db.Exec("ALTER TABLE Zandrel ADD _Exif_Photo_TooMany TEXT"), SQL_ERROR);
    EXPECT_EQ(db.Error().state, "HY000");
    EXPECT_NE(db.Error().message.find("256"), std::string::npos) << db.Error().message;

    std::string insert = "INSERT INTO Zandrel VALUES (";
    for (size_t i = 0; i < values.size(); ++i) {
        // Builds a list of 256 quoted values, with a comma before every value but the first.
        insert += (i ? ", '" : "'") + Quote(values[i]) + "'";
    }
    // One value too many (a repeated tag): refused, and no row is added.
    EXPECT_EQ(db.Exec(insert + ", 'extra')"), SQL_ERROR);
    EXPECT_EQ(db.Error().state, "21S01");
    ASSERT_EQ(db.Exec(insert + ")"), SQL_SUCCESS) << db.Error().message;
    ASSERT_EQ(db.Close(), SQL_SUCCESS) << db.Error().message;

    std::vector<std::string> names;
    const Table got = ReadTable(BatchConnect(path), "Zandrel", &names);
    EXPECT_EQ(names, columns);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], values);
}

// One statement that must fail: a name for the failure message, the SQL text, and the SQLSTATE
// expected.
struct ErrorCase {
    const char* name;
    std::string sql;
    const char* state;
};

TEST_F(XlsDriver, StatementErrorsCarryTheirSqlStates)
{
    const std::string path = folder.Path("errors.xls");
    Connection db;
    ASSERT_TRUE(db.Open(GuiConnect(path)));
    ASSERT_EQ(db.Exec(kCreateTall), SQL_SUCCESS);
    // 32767 characters is the largest cell the driver accepts; one more must be refused, as the
    // last case checks.
    const std::string longest(32767, 'x');
    ASSERT_EQ(db.Exec(InsertTall("at the limit", longest)), SQL_SUCCESS) << db.Error().message;
    // After each failed statement the sheet must still hold only the row inserted above, which the
    // select at the end checks.
    const ErrorCase cases[] = {
        {"table exists", kCreateTall, "42S01"},
        {"table exists in other case", "create table ZANDREL (A TEXT)", "42S01"},
        {"no such sheet", "SELECT * FROM [Nothing$]", "42S02"},
        {"insert into no such sheet", "INSERT INTO Nothing VALUES ('a')", "42S02"},
        {"too few values", "INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('a')", "21S01"},
        {"too many values", "INSERT INTO Zandrel VALUES ('a', 'b', 'c')", "21S01"},
        {"no such column", "INSERT INTO Zandrel (Nope) VALUES ('a')", "42S22"},
        {"column exists", "ALTER TABLE Zandrel ADD tag TEXT", "42S21"},
        {"unknown statement", "SELEC * FROM Zandrel", "42000"},
        {"open text", "INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('a', 'b)", "42000"},
        {"single apostrophe inside", "INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('O'Brien', 'b')", "42000"},
        {"open bracket", "SELECT * FROM [Zandrel$", "42000"},
        {"trailing text", "SELECT * FROM Zandrel WHERE 1", "42000"},
        {"sheet name of 32 characters", "CREATE TABLE ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 (A TEXT)", "HY000"},
        {"sheet name with a colon", "CREATE TABLE [a:b] (A TEXT)", "HY000"},
        {"cell of 32,768 characters", InsertTall("over the limit", longest + "x"), "HY000"},
    };
    for (const auto& c : cases) {
        // Every case must fail with SQL_ERROR and its own state. The message is checked below for
        // its bracketed source prefix.
        EXPECT_EQ(db.Exec(c.sql), SQL_ERROR) << c.name;
        EXPECT_EQ(db.Error().state, c.state) << c.name << ": " << db.Error().message;
        // The driver names itself in brackets, so that source and description can be split.
        EXPECT_EQ(db.Error().message.rfind("[Zandrel][Excel Driver] ", 0), 0u) << db.Error().message;
    }
    // A sheet name of exactly 31 characters is fine; Cyrillic counts as one character each.
    EXPECT_EQ(db.Exec("CREATE TABLE [Лист для данных номер 123456789] (A TEXT)"), SQL_SUCCESS) << db.Error().message;
    Table rows;
    ASSERT_TRUE(db.Select(kSelect, nullptr, rows));
    // Only the row inserted at the limit may be there; any failed INSERT above that still added a
    // row would show up here.
    ASSERT_EQ(rows.size(), 1u) << "a failed INSERT added a row";
    // The 32767-character value must come back whole.
    EXPECT_EQ(rows[0][1], longest);
}

// Reads the diagnostics field by field, as an application that does not call SQLGetDiagRec would.
TEST_F(XlsDriver, DiagnosticsReachTheApplicationThroughDiagFields)
{
    Connection db;
    ASSERT_TRUE(db.Open(GuiConnect(folder.Path("diag.xls"))));
    SQLHSTMT st;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, db.Dbc(), &st), SQL_SUCCESS);
    // A new workbook at a path that does not exist yet has no sheets, so the select fails with
    // "table not found".
    ASSERT_EQ(SQLExecDirect(st, (SQLCHAR*)"SELECT * FROM [Zandrel$]", SQL_NTS), SQL_ERROR);
    SQLINTEGER count = 0;
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, st, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
    // Record 0 is the header, and SQL_DIAG_NUMBER in it gives the count of records: one here.
    EXPECT_EQ(count, 1);
    char state[6] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, st, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &length), SQL_SUCCESS);
    EXPECT_STREQ(state, "42S02");
    char message[512] = {};
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, st, 1, SQL_DIAG_MESSAGE_TEXT, message, sizeof message, &length),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(message).rfind("[Zandrel][Excel Driver] ", 0), 0u) << message;
    // The message names the table as it was written, with its trailing $.
    EXPECT_NE(std::string(message).find("Zandrel$"), std::string::npos) << message;
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

TEST_F(XlsDriver, RowLimitOfASheet)
{
    const std::string path = folder.Path("rows.xls");
    Connection db;
    ASSERT_TRUE(db.Open(GuiConnect(path)));
    ASSERT_EQ(db.Exec(kCreateTall), SQL_SUCCESS);
    // Row 1 holds the names, so 65,535 rows of data fit. Distinct values of 40
    // characters make a file of more than 7 MB, whose sector table no longer
    // fits the compound file's header.
    auto value = [](int i) { return "значение " + std::to_string(i) + std::string(25, 'v'); };
    // Sheet row 1 holds the column names, leaving 65535 of the sheet's 65536 rows for data.
    for (int i = 0; i < 65535; ++i) {
        ASSERT_EQ(db.Exec("INSERT INTO Zandrel VALUES ('" + std::to_string(i) + "', '" + value(i) + "')"), SQL_SUCCESS)
            << i;
    }
    // The 65536th data row would need sheet row 65537, so it must be refused.
    EXPECT_EQ(db.Exec("INSERT INTO Zandrel VALUES ('one more', 'v')"), SQL_ERROR);
    EXPECT_EQ(db.Error().state, "HY000");
    ASSERT_EQ(db.Close(), SQL_SUCCESS) << db.Error().message;
    // The compound file header holds 109 sector-table entries, and each table sector maps 128
    // sectors of 512 bytes. Above 109 × 128 × 512 = 7,135,232 bytes, further sector-table sectors
    // must be listed outside the header.
    EXPECT_GT(fs::file_size(path), 109u * 128 * 512);
    const Table rows = ReadTable(GuiConnect(path), "Zandrel");
    ASSERT_EQ(rows.size(), 65535u);
    // Data row 1234 is sheet row 1235, counting from 0 with the names in row 0; this is why the
    // xlrd check below reads row 1235.
    EXPECT_EQ(rows[1234], (std::vector<std::string>{"1234", value(1234)}));
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"65534", value(65534)}));
    // xlrd agrees.
    const std::string out = folder.Path("xlrd.txt");
    // A separate reader, xlrd from Python, opens the file too. It writes "rows|value of data row
    // 1234|value of last row" to a file so that UTF-8 text survives the shell.
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
        "open(sys.argv[2], 'w', encoding='utf-8').write('%d|%s|%s' % (s.nrows, s.cell_value(1235, 1), "
        "s.cell_value(s.nrows - 1, 1)))\" '"
        + path + "' '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // xlrd counts the name row as well, so it reports 65536 rows.
    EXPECT_EQ(ReadFile(out), "65536|" + value(1234) + "|" + value(65534));
}

TEST_F(XlsDriver, ConnectCases)
{
    // Not a workbook: the connect fails and the file is left as it was.
    const std::string text = folder.Path("notes.xls");
    // The text is not a compound file, so it is no workbook at all: 08001 rather than the 08004
    // used for damage.
    std::ofstream(text) << "just some text, not a workbook\n";
    {
        Connection db;
        EXPECT_FALSE(db.Open(GuiConnect(text)));
        EXPECT_EQ(db.Error().state, "08001");
        EXPECT_EQ(db.Error().message.rfind("[Zandrel][Excel Driver] ", 0), 0u) << db.Error().message;
        EXPECT_EQ(ReadFile(text), "just some text, not a workbook\n");
    }
    // No workbook named.
    {
        Connection db;
        // This connect string has the driver and options but no DBQ, so there is no workbook to
        // open.
        EXPECT_FALSE(db.Open("Provider=MSDASQL;Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;IMEX=1"));
        EXPECT_EQ(db.Error().state, "08001");
    }
    // A missing file is an empty workbook; reading it changes nothing on disk.
    {
        const std::string missing = folder.Path("missing.xls");
        Connection db;
        // A path whose file does not exist yet opens as an empty workbook, as new exports need.
        ASSERT_TRUE(db.Open(BatchConnect(missing))) << db.Error().message;
        Table rows;
        EXPECT_FALSE(db.Select(kSelect, nullptr, rows));
        EXPECT_EQ(db.Error().state, "42S02");
        EXPECT_EQ(db.Close(), SQL_SUCCESS);
        // The connection only read, so closing it must not create the file.
        EXPECT_FALSE(fs::exists(missing));
    }
    // A folder that does not exist cannot take a workbook.
    {
        Connection db;
        EXPECT_FALSE(db.Open(GuiConnect(folder.Path("no/such/folder/x.xls"))));
        EXPECT_EQ(db.Error().state, "08001");
    }
    // A path with ";" in braces names exactly that file.
    {
        // Inside braces, "}}" stands for one "}", so the connect string names the file "a;b}
        // c.xls". The ";" must not end the DBQ value there.
        const std::string odd = folder.Path("a;b} c.xls");
        WriteTable("Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;DBQ={" + folder.Path("a;b}} c.xls")
                       + "};IMEX=1",
                   "Zandrel", {"Tag", "ValueOfTag"}, {{"k", "v"}});
        EXPECT_TRUE(fs::exists(odd));
        // Had the ";" split the value, a file named "a" would have been created.
        EXPECT_FALSE(fs::exists(folder.Path("a")));
        const Table rows =
            ReadTable("Driver={Microsoft Excel Driver (*.xls)};DBQ={" + folder.Path("a;b}} c.xls") + "}", "Zandrel");
        EXPECT_EQ(rows, (Table{{"k", "v"}}));
    }
    // Read-only connections refuse changes.
    {
        const std::string ro = folder.Path("ro.xls");
        WriteTable(GuiConnect(ro), "Zandrel", {"Tag", "ValueOfTag"}, {{"k", "v"}});
        const std::string before = ReadFile(ro);
        Connection db;
        // ReadOnly=1 turns the connection read-only; the other tests pass ReadOnly=false to allow
        // writes.
        ASSERT_TRUE(db.Open("Driver={Microsoft Excel Driver (*.xls)};ReadOnly=1;DBQ=" + ro));
        EXPECT_EQ(db.Exec(InsertTall("a", "b")), SQL_ERROR);
        EXPECT_EQ(db.Error().state, "HY000");
        EXPECT_EQ(db.Close(), SQL_SUCCESS);
        // The refused INSERT and the close must leave the bytes unchanged.
        EXPECT_EQ(ReadFile(ro), before);
    }
    // Data source names are not supported.
    {
        SQLHENV env;
        SQLHDBC dbc;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // SQLConnect takes a data source name rather than a connect string, and the driver's name
        // used as such a name must not connect.
        EXPECT_FALSE(SQL_SUCCEEDED(
            SQLConnect(dbc, (SQLCHAR*)"Microsoft Excel Driver (*.xls)", SQL_NTS, nullptr, 0, nullptr, 0)));
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
}

TEST_F(XlsDriver, DriverNamedByPathWithoutOdbcinst)
{
    const std::string path = folder.Path("bypath.xls");
    // The Driver key names the shared library by its path, so the driver manager loads it directly
    // without looking in odbcinst.ini.
    const std::string byPath =
        std::string("Driver=") + ZANDREL_BIN_DIR + "/libzandrel_xlsodbc.so;ReadOnly=false;DBQ=" + path;
    WriteTable(byPath, "Zandrel", {"Tag", "ValueOfTag"}, {{"k", "v"}});
    EXPECT_EQ(ReadTable(GuiConnect(path), "Zandrel"), (Table{{"k", "v"}}));
}

// A rollback keeps the pending changes, a commit writes them while the connection stays open, and
// a commit into a folder without write permission must fail.
TEST_F(XlsDriver, CommitWritesAndRollbackDiscardsNothing)
{
    const std::string path = folder.Path("commit.xls");
    Connection db;
    ASSERT_TRUE(db.Open(GuiConnect(path)));
    ASSERT_EQ(db.Exec(kCreateTall), SQL_SUCCESS);
    ASSERT_EQ(db.Exec(InsertTall("a", "1")), SQL_SUCCESS);
    // The rollback reports success, yet the pending INSERT survives it, as the commit below shows.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, db.Dbc(), SQL_ROLLBACK), SQL_SUCCESS);
    // Nothing has been committed, so the workbook is still not on disk.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(db.Commit(), SQL_SUCCESS) << db.Error().message;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(ReadTable(GuiConnect(path), "Zandrel"), (Table{{"a", "1"}}));
    // Changes after a commit stay pending until the next commit or the close, which writes both
    // rows.
    ASSERT_EQ(db.Exec(InsertTall("b", "2")), SQL_SUCCESS);
    ASSERT_EQ(db.Close(), SQL_SUCCESS);
    EXPECT_EQ(ReadTable(GuiConnect(path), "Zandrel"), (Table{{"a", "1"}, {"b", "2"}}));
    // A commit that cannot write says so.
    {
        Connection again;
        ASSERT_TRUE(again.Open(GuiConnect(path)));
        ASSERT_EQ(again.Exec(InsertTall("c", "3")), SQL_SUCCESS);
        // Removing write permission on the folder stops the driver from creating its replacement
        // file next to the workbook.
        fs::permissions(folder.Dir(), fs::perms::owner_write, fs::perm_options::remove);
        // Root ignores folder permissions, so the failure is expected only for other users.
        const bool root = ::geteuid() == 0;
        const SQLRETURN rc = again.Commit();
        // Permission is restored before the checks, so a failed expectation cannot leave a folder
        // that cannot be cleaned.
        fs::permissions(folder.Dir(), fs::perms::owner_write, fs::perm_options::add);
        if (!root) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(again.Error().state, "HY000");
        }
    }
}

// The writer process runs into a file size limit in the middle of writing the
// new workbook: by default the kernel kills it there (SIGXFSZ); with the
// signal ignored the write fails instead and the driver must say so.
TEST_F(XlsDriver, AWriterDyingOrFailingMidWriteLeavesTheOldWorkbook)
{
    const std::string path = folder.Path("killed.xls");
    WriteTable(GuiConnect(path), "Zandrel", {"Tag", "ValueOfTag"}, {{"old", "workbook"}});
    const std::string before = ReadFile(path);
    // The old workbook must be smaller than the 100,000-byte limit set in the child, so only the
    // new, larger workbook hits it.
    ASSERT_LT(before.size(), 100000u);
    for (const bool ignoreSignal : {false, true}) {
        // The child does the writing so that it can be killed, or limited, without affecting the
        // test process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A zero core size keeps the SIGXFSZ kill from leaving a core dump in the folder,
            // which would fail the leftover check.
            const rlimit core{0, 0};
            ::setrlimit(RLIMIT_CORE, &core);
            if (ignoreSignal) {
                ::signal(SIGXFSZ, SIG_IGN);
            }
            Connection db;
            if (!db.Open(GuiConnect(path))) {
                ::_exit(10);
            }
            // The sheet is dropped and made again, so a completed write would replace the old row
            // entirely.
            if (db.Exec("DROP TABLE Zandrel") != SQL_SUCCESS || db.Exec(kCreateTall) != SQL_SUCCESS) {
                ::_exit(11);
            }
            const std::string filler = LongCyrillic(200);
            // 1000 rows of a 300-byte filler plus digits give a sheet of more than 300,000 bytes,
            // well over the limit.
            for (int i = 0; i < 1000; ++i) {
                if (db.Exec(InsertTall(std::to_string(i), filler + std::to_string(i))) != SQL_SUCCESS) {
                    ::_exit(12);
                }
            }
            // The size limit is set only after the rows are built in memory, so it can only hit
            // the commit's file write.
            const rlimit size{100000, 100000};
            ::setrlimit(RLIMIT_FSIZE, &size);
            // A commit that cannot write reports the failure ...
            if (db.Commit() != SQL_ERROR || db.Error().state != "HY000") {
                // Each stage exits with its own code, 10 to 14, so a wrong child status shows
                // which step failed.
                std::fprintf(stderr, "commit: %s %s\n", db.Error().state.c_str(), db.Error().message.c_str());
                ::_exit(13);
            }
            // ... and so does the disconnect, as a warning: the connection still ends.
            if (db.Close() != SQL_SUCCESS_WITH_INFO || db.Error().state != "01002") {
                ::_exit(14);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (ignoreSignal) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
            // The failed writes left nothing behind.
            for (const auto& entry : fs::directory_iterator(folder.Dir())) {
                EXPECT_FALSE(entry.is_regular_file() && entry.path() != path) << entry.path();
            }
        } else {
            // Without the signal ignored, the kernel kills the writer when it passes the size
            // limit.
            ASSERT_TRUE(WIFSIGNALED(status)) << "child status " << status;
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
            // What the dead writer leaves is its hidden temporary file, never the workbook's name.
            for (const auto& entry : fs::directory_iterator(folder.Dir())) {
                if (!entry.is_regular_file() || entry.path() == path) {
                    continue;
                }
                // The temporary file is named with a dot, the workbook's file name and another
                // dot, so it is hidden and cannot be taken for the workbook.
                EXPECT_EQ(entry.path().filename().string().rfind(".killed.xls.", 0), 0u) << entry.path();
                // The leftover is removed so the second pass starts with only the workbook in the
                // folder.
                fs::remove(entry.path());
            }
        }
        // Whether the writer died or failed, the workbook must keep its old bytes and its old
        // single row.
        EXPECT_EQ(ReadFile(path), before) << (ignoreSignal ? "failed" : "killed") << " writer changed the workbook";
        EXPECT_EQ(ReadTable(GuiConnect(path), "Zandrel"), (Table{{"old", "workbook"}}));
    }
}

// The call sequence of the program's database layer, ODBC 2 names included,
// which the driver manager maps onto the driver's ODBC 3 entry points.
TEST_F(XlsDriver, TheDatabaseLayersCallSequence)
{
    const std::string path = folder.Path("layer.xls");
    WriteTable(GuiConnect(path), "Zandrel", {"Tag", "ValueOfTag"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}});

    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    // SQLAllocConnect, SQLSetConnectOption, SQLAllocStmt and the other ODBC 2 calls here go
    // through the driver manager's mapping, not straight to the driver.
    ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectOption(dbc, SQL_TXN_ISOLATION, SQL_TXN_READ_COMMITTED), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectOption(dbc, SQL_ODBC_CURSORS, SQL_CUR_USE_IF_NEEDED), SQL_SUCCESS);
    const std::string cs = GuiConnect(path);
    SQLCHAR out[257];
    SQLSMALLINT outLength = 0;
    // The window handle is null, so SQL_DRIVER_COMPLETE cannot prompt; the connect string has to
    // be complete on its own.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, out, sizeof out, &outLength,
                                               SQL_DRIVER_COMPLETE)));
    ASSERT_EQ(SQLAllocStmt(dbc, &st), SQL_SUCCESS);

    // Cursor type 2 of the layer: static, read-only, scrollable.
    EXPECT_EQ(SQLSetStmtOption(st, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtOption(st, SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st, (SQLCHAR*)kSelect, SQL_NTS), SQL_SUCCESS);
    char tag[256];
    SQLLEN ind = 0;
    // Binding after the execute still takes effect for the following fetches.
    ASSERT_EQ(SQLBindCol(st, 1, SQL_C_CHAR, tag, sizeof tag, &ind), SQL_SUCCESS);
    // A static cursor can jump to the last of the three rows before reading any other.
    ASSERT_EQ(SQLFetchScroll(st, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_STREQ(tag, "c");
    SQLULEN rowNumber = 0;
    EXPECT_EQ(SQLGetStmtOption(st, SQL_ROW_NUMBER, &rowNumber), SQL_SUCCESS);
    // SQL_ROW_NUMBER counts from 1, so the last row is 3.
    EXPECT_EQ(rowNumber, 3u);
    ASSERT_EQ(SQLFetchScroll(st, SQL_FETCH_PRIOR, 0), SQL_SUCCESS);
    EXPECT_STREQ(tag, "b");
    ASSERT_EQ(SQLFetchScroll(st, SQL_FETCH_ABSOLUTE, 1), SQL_SUCCESS);
    EXPECT_STREQ(tag, "a");
    // From row 1, the prior row lies before the start of the result.
    EXPECT_EQ(SQLFetchScroll(st, SQL_FETCH_PRIOR, 0), SQL_NO_DATA);
    ASSERT_EQ(SQLFetchScroll(st, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    EXPECT_STREQ(tag, "a");
    // Each statement gives a single result set, so there is no next one.
    EXPECT_EQ(SQLMoreResults(st), SQL_NO_DATA);

    // Cursor type 1: keyset with locks, which the driver answers with what it has.
    EXPECT_EQ(SQLFreeStmt(st, SQL_CLOSE), SQL_SUCCESS);
    // SQL_SUCCESS_WITH_INFO means the option was accepted with a value the driver substituted for
    // the one asked for.
    EXPECT_EQ(SQLSetStmtOption(st, SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(SQLSetStmtOption(st, SQL_CONCURRENCY, SQL_CONCUR_LOCK), SQL_SUCCESS_WITH_INFO);

    // A forward-only cursor refuses to scroll.
    EXPECT_EQ(SQLSetStmtOption(st, SQL_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st, (SQLCHAR*)kSelect, SQL_NTS), SQL_SUCCESS);
    // Only the static cursor can scroll; a forward-only cursor rejects SQL_FETCH_LAST.
    EXPECT_EQ(SQLFetchScroll(st, SQL_FETCH_LAST, 0), SQL_ERROR);
    EXPECT_EQ(SQLFreeStmt(st, SQL_CLOSE), SQL_SUCCESS);

    // Diagnostics through the ODBC 2 call: state, and a message that begins with the source names.
    ASSERT_EQ(SQLExecDirect(st, (SQLCHAR*)"CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)", SQL_NTS), SQL_ERROR);
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[513] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLError(env, dbc, st, state, &native, message, sizeof message, &length), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "42S01");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(message)).rfind("[Zandrel][Excel Driver] ", 0), 0u) << message;
    // SQLError returns each record once, so a second call finds none left.
    EXPECT_EQ(SQLError(env, dbc, st, state, &native, message, sizeof message, &length), SQL_NO_DATA);

    EXPECT_EQ(SQLFreeStmt(st, SQL_DROP), SQL_SUCCESS);
    // SQLTransact is the ODBC 2 form of SQLEndTran; with nothing pending it must still succeed.
    EXPECT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeConnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
}

TEST_F(XlsDriver, SpellingsOfTheStatements)
{
    const std::string path = folder.Path("spellings.xls");
    Connection db;
    ASSERT_TRUE(db.Open(GuiConnect(path)));
    // Covers brackets, backquotes, a trailing semicolon, mixed case, type names other than TEXT, a
    // column list in another order, NULL, bare numbers with signs, a tab and a newline, "$" after
    // the name, and ADD COLUMN.
    const char* statements[] = {
        "create table [Sheet One] ([Col A] text, [It's (b)] VarChar(255), `c` LONGTEXT);",
        "insert into [Sheet One] ([It's (b)], [col a]) values ('x,y', 'a''b')",
        "Insert Into `Sheet One` Values ('1', NULL, '')",
        "INSERT\tINTO [Sheet One$]\nVALUES (5, -2.5, +7)",
        "alter table [Sheet One] add column [d] text",
        "INSERT INTO [Sheet One] (d) VALUES ('only d')",
    };
    for (const char* sql : statements) {
        EXPECT_EQ(db.Exec(sql), SQL_SUCCESS) << sql << ": " << db.Error().message;
    }
    ASSERT_EQ(db.Close(), SQL_SUCCESS);
    std::vector<std::string> names;
    EXPECT_EQ(ReadTable(BatchConnect(path), "Sheet One", &names),
              (Table{{"a'b", "x,y", "", ""}, {"1", "", "", ""}, {"5", "-2.5", "+7", ""}, {"", "", "", "only d"}}));
    // Names come back without the brackets or backquotes they were written with; "col a" matched
    // "Col A" without changing its stored spelling.
    EXPECT_EQ(names, (std::vector<std::string>{"Col A", "It's (b)", "c", "d"}));
}

// The install puts the driver and an odbcinst.ini naming it into lib/zandrel,
// and the system's connect string finds the driver through that file.
TEST_F(XlsDriver, InstalledCopyWorksThroughItsOdbcinst)
{
    const fs::path prefix = folder.Dir() / "prefix";
    // Installs the build tree whose bin folder holds the driver into a private prefix; the output
    // goes to a log that is shown if the install fails.
    const std::string cmd = "cmake --install '" + fs::path(ZANDREL_BIN_DIR).parent_path().string() + "' --prefix '"
                            + prefix.string() + "' > '" + folder.Path("install.log") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(folder.Path("install.log"));
    const fs::path parts = prefix / "lib" / "zandrel";
    const std::string ini = ReadFile((parts / "odbcinst.ini").string());
    EXPECT_NE(ini.find("[Microsoft Excel Driver (*.xls)]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Driver = " + (parts / "libzandrel_xlsodbc.so").string()), std::string::npos) << ini;
    ASSERT_TRUE(fs::exists(parts / "libzandrel_xlsodbc.so"));
    // First ODBC use of this process (when run on its own, as CTest does).
    ::setenv("ODBCSYSINI", parts.c_str(), 1);
    const std::string path = folder.Path("installed.xls");
    // GuiConnect names the driver by its registered name, so this works only if that name is found
    // in the installed odbcinst.ini.
    WriteTable(GuiConnect(path), "Zandrel", {"Tag", "ValueOfTag"}, {{"k", "v"}});
    EXPECT_EQ(ReadTable(BatchConnect(path), "Zandrel"), (Table{{"k", "v"}}));
}

// Damaged workbooks: cut short or with bytes changed, a connect either reads
// them or fails (08004 for damage, 08001 for what is no workbook at all); it
// never crashes and never changes the file.
TEST_F(XlsDriver, DamagedWorkbooksAreRefusedSafely)
{
    const std::string good = folder.Path("good.xls");
    WriteTable(GuiConnect(good), "Zandrel", {"Tag", "ValueOfTag"},
               {{"/File/Main/FilePath", "/a/b.jpg"}, {"/Exif/Photo/UserComment", LongCyrillic(5000)}, {"", ""}});
    const std::string bytes = ReadFile(good);
    const std::string bad = folder.Path("bad.xls");
    std::vector<std::string> variants;
    for (size_t cut :
         {size_t(0), size_t(7), size_t(511), size_t(512), size_t(600), bytes.size() / 2, bytes.size() - 513}) {
        variants.push_back(bytes.substr(0, cut));
    }
    // Flip bytes in the header, the records and the sector tables.
    for (size_t at = 0; at < bytes.size(); at += 97) {
        std::string v = bytes;
        v[at] = char(v[at] ^ 0xFF);
        variants.push_back(std::move(v));
    }
    // Record lengths that run past the end of the stream: every CONTINUE
    // record (type 0x003C) of the shared strings claims 65,535 bytes.
    for (size_t at = 0; (at = bytes.find(std::string("\x3C\x00", 2), at)) != std::string::npos; ++at) {
        std::string v = bytes;
        v[at + 2] = v[at + 3] = char(0xFF);
        variants.push_back(std::move(v));
    }
    int refused = 0;
    for (const auto& v : variants) {
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << v;
        Connection db;
        // A damaged file may still open, since not every byte matters; then a select must run
        // without crashing, whatever it returns.
        if (db.Open(GuiConnect(bad))) {
            Table rows;
            db.Select(kSelect, nullptr, rows);
            EXPECT_EQ(db.Close(), SQL_SUCCESS);
        } else {
            // A refused connect must say "no workbook" (08001) or "damaged workbook" (08004), not
            // some other failure.
            EXPECT_TRUE(db.Error().state == "08001" || db.Error().state == "08004") << db.Error().message;
            ++refused;
        }
        // The connection never wrote, so the file must keep the exact damaged bytes.
        EXPECT_EQ(ReadFile(bad), v) << "a connect changed a workbook it did not write to";
    }
    // At least one variant must be refused, so the loop cannot pass by accepting everything.
    EXPECT_GT(refused, 0);
}

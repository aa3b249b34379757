// The ODBC access layer against Debian's SQLite ODBC driver, through unixODBC.
#include "tests/metadata/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using OdbcTest::ErrorText;
using OdbcTest::ReadError;
using OdbcTest::SqliteConnect;
using OdbcTest::TempDir;

// Each test gets its own SQLite file in the temporary directory, opened through the ODBC layer in
// SetUp. Tests reach it through the Exec and Rows helpers. TearDown undoes SetUp in reverse order
// and deletes the file.
class SqliteDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.Init());
        // The file is named after the running test, so no two tests share a database.
        path = TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
        // Removing the file first means each run starts from an empty database, even if an earlier
        // run left its file behind.
        std::remove(path.c_str());
        // The "ODBC;" prefix makes the rest a connection string with attributes, not a data source
        // name. The OdbcConnect tests check this. On failure, the first diagnostic record is
        // printed with the assertion.
        ASSERT_TRUE(db.Open(nullptr, SqliteConnect("ODBC;", path), "", "", 0)) << OdbcTest::FirstError(db);
    }
    // Closing the connection comes before freeing the environment it was opened on. Only then is
    // the database file removed.
    void TearDown() override
    {
        db.Close();
        system.Free();
        std::remove(path.c_str());
    }
    void Exec(const std::string& sql)
    {
        // An ASSERT inside a helper only returns from the helper. A test that calls Exec goes on
        // after a failed statement, with the failure already recorded.
        ASSERT_TRUE(db.Execute(sql, dbcForwardReadOnly, 0)) << sql << ": " << OdbcTest::FirstError(db);
    }
    // Every row of a query, each column through GetFieldString.
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        // Rows only reads GetFieldString, so callers CAST numbers and counts to TEXT to see them.
        std::vector<std::vector<std::string>> rows;
        COdbcRecordset rs(&db);
        // EXPECT rather than ASSERT, because gtest allows ASSERT only in functions returning void.
        // After a failed Open the recordset is at its end, and the loop yields no rows.
        EXPECT_TRUE(rs.Open(sql, dbcForwardReadOnly, 0)) << sql << ": " << OdbcTest::FirstError(db);
        while (!rs.IsEOF()) {
            std::vector<std::string> row;
            for (int i = 0; i < rs.GetFieldCount(); ++i) {
                // A column that GetFieldString refuses keeps this placeholder. A refused read
                // leaves its target untouched, as FieldGettersFollowTheBoundType checks.
                std::string value = "<not text>";
                rs.GetFieldString(i, value);
                row.push_back(value);
            }
            rows.push_back(row);
            // MoveNext on the last row succeeds and sets IsEOF, which ends the loop.
            EXPECT_TRUE(rs.MoveNext()) << OdbcTest::FirstError(db);
        }
        return rows;
    }

    COdbcSystem system;
    COdbcDatabase db{&system};
    std::string path;
};

using Table = std::vector<std::vector<std::string>>;

// ---------------------------------------------------------------------------
// Connecting

TEST(OdbcConnect, PrefixInAnyCaseIsRemovedBeforeTheDriverManager)
{
    COdbcSystem system;
    ASSERT_TRUE(system.Init());
    // The prefix is matched without regard to case. Each spelling opens its own fresh file at the
    // same path.
    for (const char* prefix : {"ODBC;", "odbc;", "oDbC;"}) {
        SCOPED_TRACE(prefix);
        const std::string path = TempDir() + "/prefix.db";
        // The file is removed before each spelling, so the existence check after Close proves that
        // this connection created it.
        std::remove(path.c_str());
        COdbcDatabase db(&system);
        ASSERT_TRUE(db.Open(nullptr, SqliteConnect(prefix, path), "", "", 0)) << OdbcTest::FirstError(db);
        EXPECT_TRUE(db.IsOpen());
        EXPECT_TRUE(db.Execute("CREATE TABLE t (a TEXT)", dbcForwardReadOnly, 0));
        db.Close();
        EXPECT_FALSE(db.IsOpen());
        // The Database attribute reached the driver: the file is where it was asked for.
        EXPECT_TRUE(OdbcTest::FileExists(path));
        std::remove(path.c_str());
    }
}

// Without the prefix, Open fails. Diagnostics from the driver manager are split into a source part
// and a description part.
TEST(OdbcConnect, TextWithoutPrefixIsADataSourceNameAndFailsWithSplitDiagnostics)
{
    COdbcSystem system;
    ASSERT_TRUE(system.Init());
    COdbcDatabase db(&system);
    // Without "ODBC;" the whole text is a data source name, even when it looks
    // like attributes.
    const std::string connect = SqliteConnect("", TempDir() + "/never.db");
    // The attributes never reach the SQLite driver here, so no database file is created.
    EXPECT_FALSE(db.Open(nullptr, connect, "", "", 0));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(OdbcTest::FileExists(TempDir() + "/never.db"));

    // A name unixODBC does not know fails with IM002, even with a user and password given.
    EXPECT_FALSE(db.Open(nullptr, "NoSuchSource", "user", "secret", 0));
    IDbErrors* errors = db.GetErrors();
    ASSERT_NE(errors, nullptr);
    ASSERT_GE(errors->GetCount(), 1);
    const ErrorText error = ReadError(errors->GetError(0));
    EXPECT_EQ(error.state, "IM002");
    // Two bracketed groups with no blank between them and the text.
    EXPECT_EQ(error.source, "[unixODBC][Driver Manager]");
    EXPECT_EQ(error.description.rfind("Data source name not found", 0), 0u) << error.description;
    // The full message is exactly the source followed by the description, with nothing left out
    // between them.
    EXPECT_EQ(error.message, error.source + error.description);
    // Valid indexes run from 0 to count - 1. Asking for the index equal to the count gives null.
    EXPECT_EQ(errors->GetError(errors->GetCount()), nullptr);
}

// Without Init there is no environment. Open fails without leaving any diagnostic records, and
// Execute on the unopened database also fails.
TEST(OdbcConnect, OpenWithoutEnvironmentFails)
{
    COdbcSystem system; // never initialised
    COdbcDatabase db(&system);
    EXPECT_FALSE(db.Open(nullptr, SqliteConnect("ODBC;", TempDir() + "/x.db"), "", "", 0));
    EXPECT_EQ(db.GetErrors()->GetCount(), 0);
    EXPECT_FALSE(db.Execute("SELECT 1", dbcForwardReadOnly, 0));
}

// ---------------------------------------------------------------------------
// Reading results

TEST_F(SqliteDb, SelectWithNoRowsOpensAtItsEnd)
{
    // The table starts empty, so the first Open lands directly at the end.
    Exec("CREATE TABLE t (Tag TEXT, ValueOfTag TEXT)");
    COdbcRecordset rs(&db);
    ASSERT_TRUE(rs.Open("SELECT * FROM t", dbcForwardReadOnly, 0)) << OdbcTest::FirstError(db);
    EXPECT_TRUE(rs.IsOpen());
    EXPECT_TRUE(rs.IsEOF());
    ASSERT_EQ(rs.GetFieldCount(), 2);
    // Field names are copied into caller buffers as terminated text.
    char name[64];
    ASSERT_TRUE(rs.GetFieldName(1, name, sizeof(name)));
    EXPECT_STREQ(name, "ValueOfTag");
    EXPECT_EQ(rs.FindField("ValueOfTag"), 1);
    // FindField matches names exactly, case included. A lowercased name is not found, and -1 is
    // returned.
    EXPECT_EQ(rs.FindField("valueoftag"), -1);

    // With a row, the first row is current at once; MoveNext reaches the end.
    Exec("INSERT INTO t (Tag, ValueOfTag) VALUES ('/File/Main/FilePath', '')");
    // Open is called again on the same, still-open recordset. The new result replaces the old one,
    // and its first row is current.
    ASSERT_TRUE(rs.Open("SELECT * FROM t", dbcForwardReadOnly, 0));
    EXPECT_FALSE(rs.IsEOF());
    std::string value = "unchanged";
    ASSERT_TRUE(rs.GetFieldString(0, value));
    EXPECT_EQ(value, "/File/Main/FilePath");
    ASSERT_TRUE(rs.GetFieldString(1, value));
    EXPECT_EQ(value, ""); // a row of an empty text is a real row
    EXPECT_TRUE(rs.MoveNext());
    EXPECT_TRUE(rs.IsEOF());
    // After Close the recordset reports itself at the end and with no columns, so loops over it
    // end at once.
    rs.Close();
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldCount(), 0);
}

TEST_F(SqliteDb, FieldGettersFollowTheBoundType)
{
    // One column per kind of binding: SMALLINT and BIT as bits, INTEGER as long, VARCHAR as text,
    // DOUBLE as double, and TEXT as a long text.
    Exec("CREATE TABLE f (s SMALLINT, i INTEGER, b BIT, v VARCHAR(20), d DOUBLE, t TEXT)");
    Exec("INSERT INTO f VALUES (1, 7, 0, '5.6', 2.25, ' 100')");
    Exec("INSERT INTO f VALUES (0, 0, 1, 'abc', -1.5, NULL)");
    COdbcRecordset rs(&db);
    // The descending order makes the row with i = 7 come first, and the row with the NULL text
    // second.
    ASSERT_TRUE(rs.Open("SELECT s, i, b, v, d, t FROM f ORDER BY i DESC", dbcForwardReadOnly, 0));
    ASSERT_FALSE(rs.IsEOF());

    // A SMALLINT is read as a bit: GetFieldBool, not GetFieldLong.
    bool flag = false;
    std::int32_t number = -1;
    EXPECT_TRUE(rs.GetFieldBool(0, flag));
    EXPECT_TRUE(flag);
    // The refused read leaves number at its preset -1.
    EXPECT_FALSE(rs.GetFieldLong(0, number));
    EXPECT_EQ(number, -1);
    EXPECT_EQ(rs.GetFieldType(0), dbftUnknown);
    EXPECT_EQ(rs.GetFieldSize(0), 1);

    // An INTEGER reads as a number and as a bool, never as a text.
    std::string text = "unchanged";
    EXPECT_FALSE(rs.GetFieldString(1, text));
    EXPECT_EQ(text, "unchanged");
    char buffer[8] = "keep";
    EXPECT_FALSE(rs.GetFieldText(1, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_TRUE(rs.GetFieldLong(1, number));
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(rs.GetFieldBool(1, flag));
    EXPECT_TRUE(flag);
    double real = 0;
    EXPECT_FALSE(rs.GetFieldDouble(1, real));
    EXPECT_EQ(rs.GetFieldType(1), dbftLong);
    // The size is the binding's size in bytes: 4 for the long, where the SMALLINT above reports 1.
    EXPECT_EQ(rs.GetFieldSize(1), 4);

    // BIT column holding 0.
    EXPECT_TRUE(rs.GetFieldBool(2, flag));
    EXPECT_FALSE(flag);

    // Texts: as text, and as numbers through the C locale.
    EXPECT_EQ(rs.GetFieldType(3), dbftText);
    EXPECT_TRUE(rs.GetFieldString(3, text));
    EXPECT_EQ(text, "5.6");
    EXPECT_TRUE(rs.GetFieldDouble(3, real));
    EXPECT_DOUBLE_EQ(real, 5.6);
    float single = 0;
    EXPECT_TRUE(rs.GetFieldFloat(3, single));
    EXPECT_FLOAT_EQ(single, 5.6f);

    EXPECT_EQ(rs.GetFieldType(4), dbftDouble);
    EXPECT_TRUE(rs.GetFieldDouble(4, real));
    EXPECT_DOUBLE_EQ(real, 2.25);
    // A DOUBLE column is refused as float and as text. Only GetFieldDouble reads it.
    EXPECT_FALSE(rs.GetFieldFloat(4, single));
    EXPECT_FALSE(rs.GetFieldString(4, text));

    // A long text type has no field type of its own but reads as text.
    EXPECT_EQ(rs.GetFieldType(5), dbftUnknown);
    EXPECT_TRUE(rs.GetFieldString(5, text));
    EXPECT_EQ(text, " 100");
    // The leading blank of " 100" does not stop it from parsing as 100.
    EXPECT_TRUE(rs.GetFieldDouble(5, real));
    EXPECT_DOUBLE_EQ(real, 100);

    // Indexes outside the columns.
    for (int index : {-1, 6, 40000}) {
        EXPECT_FALSE(rs.GetFieldString(index, text));
        EXPECT_FALSE(rs.GetFieldBool(index, flag));
        EXPECT_EQ(rs.GetFieldSize(index), 0);
        EXPECT_EQ(rs.GetFieldType(index), dbftUnknown);
        EXPECT_FALSE(rs.GetFieldName(index, buffer, sizeof(buffer)));
    }

    ASSERT_TRUE(rs.MoveNext());
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(rs.GetFieldBool(0, flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(rs.GetFieldString(3, text));
    EXPECT_EQ(text, "abc");
    // "abc" is not a number, yet the read succeeds and gives 0.
    EXPECT_TRUE(rs.GetFieldDouble(3, real));
    EXPECT_EQ(real, 0);
    EXPECT_TRUE(rs.GetFieldString(5, text)); // NULL reads as an empty text
    EXPECT_EQ(text, "");
}

TEST_F(SqliteDb, DatesTimesAndTimestampsReadIntoSystemTime)
{
    Exec("CREATE TABLE d (d DATE, t TIME, ts TIMESTAMP)");
    Exec("INSERT INTO d VALUES ('2024-02-29', '23:59:58', '1999-12-31 12:34:56')");
    COdbcRecordset rs(&db);
    ASSERT_TRUE(rs.Open("SELECT d, t, ts FROM d", dbcForwardReadOnly, 0));
    EXPECT_EQ(rs.GetFieldType(0), dbftDate);
    EXPECT_EQ(rs.GetFieldType(1), dbftTime);
    EXPECT_EQ(rs.GetFieldType(2), dbftDateTime);
    // Milliseconds are preset to 999 to show that a read sets fields the column lacks to zero,
    // instead of leaving them.
    SystemTime st;
    st.wMilliseconds = 999;
    ASSERT_TRUE(rs.GetFieldDateTime(0, st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    // A DATE column carries no time, so the hour comes back 0.
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(st.wMilliseconds, 0);
    ASSERT_TRUE(rs.GetFieldDateTime(1, st));
    // A TIME column carries no date, so the year comes back 0.
    EXPECT_EQ(st.wYear, 0);
    EXPECT_EQ(st.wHour, 23);
    EXPECT_EQ(st.wMinute, 59);
    EXPECT_EQ(st.wSecond, 58);
    ASSERT_TRUE(rs.GetFieldDateTime(2, st));
    EXPECT_EQ(st.wYear, 1999);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 31);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_EQ(st.wMinute, 34);
    EXPECT_EQ(st.wSecond, 56);
    std::string text;
    // Date columns are refused by the text getters.
    EXPECT_FALSE(rs.GetFieldString(0, text));
}

// Texts are never cut: long types, values longer than the described size and
// many rows of growing length all read whole.
TEST_F(SqliteDb, LongTextsReadWhole)
{
    // short is declared VARCHAR(10) but receives 26 letters, and n is NVARCHAR(4) but receives 11
    // Cyrillic letters. Both values are longer than their described sizes.
    Exec("CREATE TABLE l (id INTEGER, body TEXT, short VARCHAR(10), n NVARCHAR(4))");
    std::string cyrillic;
    // Each repeat adds 5 bytes: two 2-byte letters and a 1-byte quote. 5000 repeats give 25000
    // bytes of mixed-width UTF-8.
    for (int i = 0; i < 5000; ++i) {
        cyrillic += "Ж'ы";
    }
    // Bodies run from empty to 100000 bytes and then back to the short "tail". The last row checks
    // that a short value after a long one is still read exactly.
    const std::vector<std::string> bodies = {"",
                                             "x",
                                             std::string(255, 'a'),
                                             std::string(256, 'b'),
                                             std::string(257, 'c'),
                                             cyrillic,
                                             std::string(100000, 'z'),
                                             "tail"};
    COdbcCommand insert(&db);
    // dbCmdPrepare prepares the statement once for all eight executions.
    ASSERT_TRUE(insert.Prepare("INSERT INTO l VALUES (?, ?, ?, ?)", dbcForwardReadOnly, dbCmdPrepare));
    std::int32_t id = 0;
    std::string body;
    const std::string shortText = "abcdefghijklmnopqrstuvwxyz";
    const std::string wide = "Приветствие";
    // Parameters are bound by address and read at Execute, so changing id in the loop sends each
    // new value.
    ASSERT_TRUE(insert.SetParamLong(0, &id));
    // A length of -1 takes the text up to its terminating zero, so all 26 letters are sent.
    // Compare the explicit length 3 in CommandBindsEveryParameterKind.
    ASSERT_TRUE(insert.SetParamText(2, shortText.c_str(), -1));
    ASSERT_TRUE(insert.SetParamString(3, &wide));
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        id = static_cast<std::int32_t>(i);
        body = bodies[i];
        ASSERT_TRUE(insert.SetParamString(1, &body)); // c_str() may move when the text grows
        ASSERT_TRUE(insert.Execute(nullptr)) << OdbcTest::FirstError(db);
        // Each single-row INSERT reports one affected row.
        EXPECT_EQ(insert.GetRowCount(), 1);
    }
    insert.Close();

    COdbcRecordset rs(&db);
    ASSERT_TRUE(rs.Open("SELECT id, body, short, n FROM l ORDER BY id", dbcForwardReadOnly, 0));
    std::size_t row = 0;
    std::int64_t lastSize = 0;
    for (; !rs.IsEOF(); ++row) {
        ASSERT_LT(row, bodies.size());
        std::string text;
        ASSERT_TRUE(rs.GetFieldString(1, text));
        EXPECT_EQ(text.size(), bodies[row].size()) << "row " << row;
        EXPECT_EQ(text, bodies[row]) << "row " << row;
        ASSERT_TRUE(rs.GetFieldString(2, text));
        EXPECT_EQ(text, shortText);
        ASSERT_TRUE(rs.GetFieldString(3, text));
        EXPECT_EQ(text, wide);
        // GetFieldSize reports the room held for the column, which is at least the current value's
        // length.
        EXPECT_GE(rs.GetFieldSize(1), static_cast<std::int64_t>(bodies[row].size()));
        EXPECT_GE(rs.GetFieldSize(1), lastSize); // buffers only grow
        lastSize = rs.GetFieldSize(1);
        ASSERT_TRUE(rs.MoveNext()) << OdbcTest::FirstError(db);
    }
    // Every inserted row was read back, none skipped or added.
    EXPECT_EQ(row, bodies.size());

    // GetFieldText copies at most length - 1 bytes and never splits a character.
    ASSERT_TRUE(rs.Open("SELECT n FROM l WHERE id = 1", dbcForwardReadOnly, 0));
    char small[6];
    ASSERT_TRUE(rs.GetFieldText(0, small, sizeof(small)));
    EXPECT_STREQ(small, "Пр"); // 5 bytes of room hold two 2-byte letters, not two and a half
}

// Column names are not limited to a fixed length, and are compared whole by FindField.
TEST_F(SqliteDb, LongColumnNamesAreKeptWhole)
{
    const std::string longName(300, 'N');
    Exec("CREATE TABLE n (a TEXT)");
    Exec("INSERT INTO n VALUES ('v')");
    COdbcRecordset rs(&db);
    ASSERT_TRUE(rs.Open("SELECT a AS " + longName + ", a AS \"Имя\" FROM n", dbcForwardReadOnly, 0));
    std::string name;
    ASSERT_TRUE(rs.GetFieldName(0, name));
    EXPECT_EQ(name, longName);
    EXPECT_EQ(rs.FindField(longName), 0);
    EXPECT_EQ(rs.FindField("Имя"), 1);
    char buffer[64];
    ASSERT_TRUE(rs.GetFieldName(0, buffer, sizeof(buffer)));
    // A 64-byte buffer receives the first 63 letters and the terminator.
    EXPECT_EQ(std::string(buffer), std::string(63, 'N'));
    char tiny[4];
    ASSERT_TRUE(rs.GetFieldName(1, tiny, sizeof(tiny)));
    // Four bytes leave room for three. "И" takes two, and the next 2-byte letter would not fit, so
    // it is left out whole.
    EXPECT_STREQ(tiny, "И");
}

TEST_F(SqliteDb, ScrollingWithAStaticCursor)
{
    Exec("CREATE TABLE s (id INTEGER)");
    for (int i = 1; i <= 5; ++i) {
        Exec("INSERT INTO s VALUES (" + std::to_string(i) + ")");
    }
    COdbcRecordset rs(&db);
    // A static cursor allows the backward and absolute moves that a forward-only cursor refuses.
    // The strict test driver reports HY106 for them.
    ASSERT_TRUE(rs.Open("SELECT id FROM s ORDER BY id", dbcStaticReadOnly, 0)) << OdbcTest::FirstError(db);
    std::int32_t id = 0;
    // current() resets id to -1 first, so -1 would mean the read failed. A 0 means the read
    // succeeded on cleared values.
    auto current = [&]() {
        id = -1;
        rs.GetFieldLong(0, id);
        return id;
    };
    EXPECT_EQ(current(), 1);
    ASSERT_TRUE(rs.MoveLast()) << OdbcTest::FirstError(db);
    EXPECT_EQ(current(), 5);
    ASSERT_TRUE(rs.MovePrev());
    EXPECT_EQ(current(), 4);
    // From the fourth row, Move(2) lands on row 2. The argument is a row position, not an offset.
    // As an offset it would point past the five rows.
    ASSERT_TRUE(rs.Move(2));
    EXPECT_EQ(current(), 2);
    ASSERT_TRUE(rs.MoveFirst());
    EXPECT_EQ(current(), 1);
    ASSERT_TRUE(rs.MovePrev()); // before the first row: the end, values cleared
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(current(), 0);
    // From the end before the first row, MoveNext steps onto row 1.
    ASSERT_TRUE(rs.MoveNext());
    EXPECT_FALSE(rs.IsEOF());
    EXPECT_EQ(current(), 1);
}

// ---------------------------------------------------------------------------
// Statements, transactions and errors

TEST_F(SqliteDb, ExecuteCountsRowsAndTransactionsEndAsAsked)
{
    Exec("CREATE TABLE r (a INTEGER)");
    std::int64_t count = -1;
    // The optional last argument receives the number of rows the statement affected.
    ASSERT_TRUE(db.Execute("INSERT INTO r VALUES (1)", dbcForwardReadOnly, 0, &count));
    EXPECT_EQ(count, 1);
    // The table holds one row, so INSERT … SELECT copies one row: a becomes 2.
    ASSERT_TRUE(db.Execute("INSERT INTO r SELECT a + 1 FROM r", dbcForwardReadOnly, dbExecCloseCursor, &count));
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(db.Execute("UPDATE r SET a = a * 10", dbcForwardReadOnly, 0, &count));
    // Both rows are updated, so the count is 2.
    EXPECT_EQ(count, 2);

    ASSERT_TRUE(db.BeginTrans());
    Exec("INSERT INTO r VALUES (99)");
    EXPECT_TRUE(db.Rollback());
    // The rollback discarded the 99, so two rows remain.
    EXPECT_EQ(Rows("SELECT CAST(COUNT(*) AS TEXT) FROM r"), (Table{{"2"}}));
    ASSERT_TRUE(db.BeginTrans());
    Exec("INSERT INTO r VALUES (99)");
    EXPECT_TRUE(db.CommitTrans());
    EXPECT_EQ(Rows("SELECT CAST(COUNT(*) AS TEXT) FROM r"), (Table{{"3"}}));
    // Autocommit is back on: a row written now survives the rollback at Close.
    Exec("INSERT INTO r VALUES (100)");
    db.Close();
    // The same file is reopened to check what Close kept on disk.
    ASSERT_TRUE(db.Open(nullptr, SqliteConnect("ODBC;", path), "", "", 0));
    EXPECT_EQ(Rows("SELECT CAST(COUNT(*) AS TEXT) FROM r"), (Table{{"4"}}));
}

TEST_F(SqliteDb, FailingStatementLeavesItsDiagnostics)
{
    IDbErrors* errors = db.GetErrors();
    EXPECT_EQ(errors->GetCount(), 0);
    // The count is preset to 5 to show that a failed Execute sets it to 0.
    std::int64_t count = 5;
    EXPECT_FALSE(db.Execute("SELEC nonsense", dbcForwardReadOnly, 0, &count));
    EXPECT_EQ(count, 0);
    ASSERT_GE(errors->GetCount(), 1);
    // However many records the driver reports, at most kMaxErrors are kept.
    EXPECT_LE(errors->GetCount(), COdbcErrors::kMaxErrors);
    EXPECT_EQ(errors->GetError(errors->GetCount()), nullptr);
    EXPECT_EQ(errors->GetError(-1), nullptr);
    EXPECT_EQ(errors->GetError(100), nullptr);
    ErrorText error = ReadError(errors->GetError(0));
    EXPECT_EQ(error.state, "HY000");
    // number stays 0. SQLite's own code 1, also shown as "(1)" in the description, arrives in
    // native.
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(error.source, "[SQLite]");
    EXPECT_EQ(error.description, "near \"SELEC\": syntax error (1)");
    EXPECT_EQ(error.native, 1);

    // A success keeps them; the next failure replaces them.
    Exec("CREATE TABLE e (a TEXT)");
    EXPECT_EQ(ReadError(errors->GetError(0)).description, "near \"SELEC\": syntax error (1)");
    COdbcRecordset rs(&db);
    // A failed recordset Open records its diagnostics in the database's list, replacing the syntax
    // error.
    EXPECT_FALSE(rs.Open("SELECT * FROM missing", dbcForwardReadOnly, 0));
    ASSERT_GE(errors->GetCount(), 1);
    EXPECT_EQ(ReadError(errors->GetError(0)).description, "no such table: missing (1)");

    // Clear empties the list, and index 0 then gives null.
    errors->Clear();
    EXPECT_EQ(errors->GetCount(), 0);
    EXPECT_EQ(errors->GetError(0), nullptr);

    // Texts are copied into small buffers at most length - 1 bytes.
    EXPECT_FALSE(db.Execute("SELEC x", dbcForwardReadOnly, 0));
    IDbError* first = errors->GetError(0);
    ASSERT_NE(first, nullptr);
    char buffer[5] = "xxxx";
    // A length of 4 holds three characters and the terminator.
    first->GetSource(buffer, 4);
    EXPECT_STREQ(buffer, "[SQ");
    // A length of 1 holds only the terminator.
    first->GetDescription(buffer, 1);
    EXPECT_STREQ(buffer, "");
    first->GetMessage(buffer, 0); // no room at all: untouched
    EXPECT_STREQ(buffer, "");
    // The five-character state "HY000" is cut to four characters in a 5-byte buffer.
    first->GetSqlState(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "HY00");
}

// A parameter value that holds SQL stays a value.
TEST_F(SqliteDb, CommandBindsEveryParameterKind)
{
    Exec("CREATE TABLE p (l INTEGER, d DOUBLE, f REAL, b BIT, s TEXT, n TEXT)");
    // Spliced into the SQL text, this would end the INSERT and drop the table. Bound as a
    // parameter, it is stored as written, and the later SELECT still finds table p.
    const std::string hostile = "O'Brien'); DROP TABLE p; --";
    std::int32_t l = -123456;
    double d = 6.02214076e23;
    float f = 0.5f;
    bool b = true;
    COdbcCommand command(&db);
    // Before Prepare there are no parameters to bind, so binding fails.
    EXPECT_FALSE(command.SetParamLong(0, &l)); // not prepared yet
    ASSERT_TRUE(command.Prepare("INSERT INTO p VALUES (?, ?, ?, ?, ?, ?)", dbcForwardReadOnly, 0));
    EXPECT_TRUE(command.IsOpen());
    ASSERT_TRUE(command.SetParamLong(0, &l));
    ASSERT_TRUE(command.SetParamDouble(1, &d));
    ASSERT_TRUE(command.SetParamFloat(2, &f));
    ASSERT_TRUE(command.SetParamBool(3, &b));
    ASSERT_TRUE(command.SetParamString(4, &hostile));
    // A length of 3 sends only the first three bytes, "abc".
    ASSERT_TRUE(command.SetParamText(5, "abcdef", 3));
    // Indexes outside the six placeholders and a null value pointer are refused. The earlier
    // bindings stay in place.
    EXPECT_FALSE(command.SetParamLong(25, &l));
    EXPECT_FALSE(command.SetParamLong(-1, &l));
    EXPECT_FALSE(command.SetParamLong(0, nullptr));
    ASSERT_TRUE(command.Execute(nullptr)) << OdbcTest::FirstError(db);
    // The values are read at Execute, so a second run sends the new ones.
    l = 7;
    b = false;
    ASSERT_TRUE(command.Execute(nullptr)) << OdbcTest::FirstError(db);
    command.Close();
    EXPECT_FALSE(command.IsOpen());

    // The CASTs turn numbers into text for Rows. The double prints as 6.02214076e+23, showing that
    // its full value was sent.
    EXPECT_EQ(Rows("SELECT CAST(l AS TEXT), CAST(d AS TEXT), CAST(f AS TEXT), CAST(b AS TEXT), s, n FROM p "
                   "ORDER BY l"),
              (Table{{"-123456", "6.02214076e+23", "0.5", "1", hostile, "abc"},
                     {"7", "6.02214076e+23", "0.5", "0", hostile, "abc"}}));
}

TEST_F(SqliteDb, CommandResultsReadThroughARecordset)
{
    Exec("CREATE TABLE q (id INTEGER, name TEXT)");
    Exec("INSERT INTO q VALUES (1, 'one')");
    Exec("INSERT INTO q VALUES (2, 'two')");
    Exec("INSERT INTO q VALUES (3, 'three')");
    // The same command is run unprepared and prepared. Results must read the same either way.
    for (unsigned flags : {0u, unsigned(dbCmdPrepare)}) {
        SCOPED_TRACE(flags);
        COdbcCommand command(&db);
        COdbcRecordset rs(&db);
        ASSERT_TRUE(command.Prepare("SELECT name FROM q WHERE id >= ? ORDER BY id", dbcForwardReadOnly, flags));
        std::int32_t from = 2;
        ASSERT_TRUE(command.SetParamLong(0, &from));
        // Passing a recordset makes the command's results readable through it, with the first row
        // current.
        ASSERT_TRUE(command.Execute(&rs)) << OdbcTest::FirstError(db);
        std::string name;
        ASSERT_FALSE(rs.IsEOF());
        ASSERT_TRUE(rs.GetFieldString(0, name));
        EXPECT_EQ(name, "two");
        // Run again into the same recordset: it keeps the statement and its columns.
        from = 3;
        ASSERT_TRUE(command.Execute(&rs)) << OdbcTest::FirstError(db);
        ASSERT_TRUE(rs.GetFieldString(0, name));
        EXPECT_EQ(name, "three");
        ASSERT_TRUE(rs.MoveNext());
        EXPECT_TRUE(rs.IsEOF());
        // Closing the command lets the recordset go; it never frees the command's statement.
        command.Close();
        EXPECT_FALSE(rs.IsOpen());
        EXPECT_TRUE(rs.IsEOF());
        EXPECT_FALSE(rs.MoveNext());
    }
}

TEST_F(SqliteDb, DateParametersGoAtExecutionAndYearZeroAsNull)
{
    Exec("CREATE TABLE d (id INTEGER, d DATE, ts TIMESTAMP, t TIME)");
    COdbcCommand command(&db);
    ASSERT_TRUE(command.Prepare("INSERT INTO d VALUES (?, ?, ?, ?)", dbcForwardReadOnly, dbCmdPrepare));
    std::int32_t id = 1;
    // With year 0, the date and timestamp parameters are sent as NULL, while the time fields set
    // below still go out.
    SystemTime zero; // year 0: no date
    zero.wHour = 10;
    zero.wMinute = 20;
    zero.wSecond = 30;
    ASSERT_TRUE(command.SetParamLong(0, &id));
    ASSERT_TRUE(command.SetParamDateTime(1, &zero, dbftDate));
    ASSERT_TRUE(command.SetParamDateTime(2, &zero, dbftDateTime));
    ASSERT_TRUE(command.SetParamDateTime(3, &zero, dbftTime)); // a time has no year: not NULL
    ASSERT_TRUE(command.Execute(nullptr)) << OdbcTest::FirstError(db);

    SystemTime day;
    day.wYear = 2024;
    day.wMonth = 2;
    day.wDay = 29;
    day.wHour = 23;
    day.wMinute = 59;
    day.wSecond = 58;
    day.wMilliseconds = 250;
    id = 2;
    // Only the date parameters are bound again. id is still bound by address, and its new value 2
    // is read at Execute.
    ASSERT_TRUE(command.SetParamDateTime(1, &day, dbftDate));
    ASSERT_TRUE(command.SetParamDateTime(2, &day, dbftDateTime));
    ASSERT_TRUE(command.SetParamDateTime(3, &day, dbftTime));
    ASSERT_TRUE(command.Execute(nullptr)) << OdbcTest::FirstError(db);
    command.Close();

    // Row 1 stores NULL date and timestamp but the time 10:20:30. Row 2 stores all three.
    EXPECT_EQ(Rows("SELECT CAST(id AS TEXT), CAST(d IS NULL AS TEXT), CAST(ts IS NULL AS TEXT), "
                   "CAST(t AS TEXT) FROM d ORDER BY id"),
              (Table{{"1", "1", "1", "10:20:30"}, {"2", "0", "0", "23:59:58"}}));
    COdbcRecordset rs(&db);
    ASSERT_TRUE(rs.Open("SELECT d, ts FROM d WHERE id = 2", dbcForwardReadOnly, 0));
    SystemTime st;
    ASSERT_TRUE(rs.GetFieldDateTime(0, st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    ASSERT_TRUE(rs.GetFieldDateTime(1, st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wHour, 23);
    EXPECT_EQ(st.wSecond, 58);
    // A NULL date reads as an all-zero date.
    ASSERT_TRUE(rs.Open("SELECT d FROM d WHERE id = 1", dbcForwardReadOnly, 0));
    ASSERT_FALSE(rs.IsEOF());
    // The year is preset to 5 to show that a NULL date overwrites it with zero.
    st.wYear = 5;
    ASSERT_TRUE(rs.GetFieldDateTime(0, st));
    EXPECT_EQ(st.wYear, 0);
    EXPECT_EQ(st.wMonth, 0);
}

// ---------------------------------------------------------------------------
// Lifetimes

TEST(OdbcLifetime, ClosingTheDatabaseClosesWhatWasMadeOnIt)
{
    COdbcSystem system;
    ASSERT_TRUE(system.Init());
    const std::string path = TempDir() + "/lifetime.db";
    std::remove(path.c_str());
    // CreateDatabase returns an owning pointer, and the test releases it explicitly with reset
    // below.
    auto db = system.CreateDatabase();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Open(nullptr, SqliteConnect("ODBC;", path), "", "", 0));
    ASSERT_TRUE(db->Execute("CREATE TABLE t (a TEXT)", dbcForwardReadOnly, 0));
    ASSERT_TRUE(db->Execute("INSERT INTO t VALUES ('x')", dbcForwardReadOnly, 0));
    auto rs = system.CreateRecordset(db.get());
    auto command = system.CreateCommand(db.get());
    auto commandRs = system.CreateRecordset(db.get());
    ASSERT_NE(rs, nullptr);
    ASSERT_NE(command, nullptr);
    // Without a database, no recordset is made.
    EXPECT_EQ(system.CreateRecordset(nullptr), nullptr);
    ASSERT_TRUE(rs->Open("SELECT a FROM t", dbcForwardReadOnly, 0));
    ASSERT_TRUE(command->Prepare("SELECT a FROM t", dbcForwardReadOnly, dbCmdPrepare));
    ASSERT_TRUE(command->Execute(commandRs.get()));
    EXPECT_FALSE(commandRs->IsEOF());

    // Closing the database also closes the recordset, the command and the recordset filled by the
    // command.
    db->Close();
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_FALSE(command->IsOpen());
    EXPECT_FALSE(commandRs->IsOpen());
    // The database goes first; the others fail quietly afterwards.
    db.reset();
    EXPECT_FALSE(rs->Open("SELECT a FROM t", dbcForwardReadOnly, 0));
    EXPECT_FALSE(command->Prepare("SELECT a FROM t", dbcForwardReadOnly, 0));
    EXPECT_FALSE(rs->MoveNext());
    // The remaining objects are released after their database, then the environment is freed last.
    rs.reset();
    command.reset();
    commandRs.reset();
    system.Free();
    std::remove(path.c_str());
}

} // namespace

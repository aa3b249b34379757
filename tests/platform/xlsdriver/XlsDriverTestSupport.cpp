/*
 * Test helpers that drive the workbook driver through the ODBC C API. GuiConnect and BatchConnect
 * build the two connect strings, and TestFolder points the driver manager's environment into a
 * private temporary folder. Connection owns one environment handle and one connection handle;
 * after Open, each Exec or Select allocates and frees its own statement handle and leaves the
 * first diagnostic record in Error(). WriteTable and ReadTable each run a whole open, statement
 * and close cycle on a fresh Connection, so a test can write a workbook and read it back without
 * keeping handles.
 */
#include "XlsDriverTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace xlstest {

// The two strings differ only in what follows the path: IMEX=1 here, a bare ';' in BatchConnect.
std::string GuiConnect(const std::string& path)
{
    return "Provider=MSDASQL;Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;DBQ=" + path + ";IMEX=1";
}

std::string BatchConnect(const std::string& path)
{
    return "Provider=MSDASQL;Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;DBQ=" + path + ";";
}

// m_dir is built from m_folder before m_home is built, which relies on the header declaring
// m_folder, m_dir and m_home in that order. With overwrite set to 1, setenv replaces values left
// by an earlier TestFolder in the same process.
TestFolder::TestFolder() : m_dir(m_folder.Path()), m_home(m_folder.Path(), true)
{
    // The driver manager reads these once per process, at its first use.
    ::setenv("ODBCSYSINI", ZANDREL_BIN_DIR, 1);
    ::setenv("ODBCINI", (m_dir / "home" / "odbc.ini").c_str(), 1);
}

// ODBC 3 needs SQL_ATTR_ODBC_VERSION set on the environment before a connection handle is
// allocated from it, so these three calls must stay in this order.
Connection::Connection()
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
}

// A connected handle cannot be freed, so Close must run first; it is skipped when Open failed or
// Close was already called.
Connection::~Connection()
{
    if (m_open) {
        Close();
    }
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

// Only the first diagnostic record is kept. m_error is cleared first, so when the handle has no
// record Error() reads empty instead of repeating an older failure. state holds the five-character
// SQLSTATE plus its terminator, and message texts over 1023 bytes come back cut short.
void Connection::Collect(SQLSMALLINT type, SQLHANDLE h)
{
    m_error = {};
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, message, sizeof message, &length))) {
        m_error.state = reinterpret_cast<char*>(state);
        m_error.message = reinterpret_cast<char*>(message);
    }
}

// Autocommit is switched on before connecting, so each Exec is committed at once unless a test
// changes it through Dbc(). With no window and NOPROMPT, an incomplete connect string fails rather
// than asking the user. The completed connect string in out is discarded. On failure m_open stays
// false.
bool Connection::Open(const std::string& connect)
{
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, out, sizeof out,
                                          &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Collect(SQL_HANDLE_DBC, m_dbc);
        return false;
    }
    m_open = true;
    return true;
}

// Each call uses a new statement handle, so nothing carries over between statements. -2 means "no
// row count" after a failed execution and differs from the driver's -1. Diagnostics are collected
// on SQL_SUCCESS_WITH_INFO as well, so a warning fills Error() while the call still counts as
// succeeded.
SQLRETURN Connection::Exec(const std::string& sql)
{
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &st);
    const SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQLINTEGER(sql.size()));
    m_error = {};
    m_rowCount = -2;
    if (rc != SQL_SUCCESS) {
        Collect(SQL_HANDLE_STMT, st);
    }
    if (SQL_SUCCEEDED(rc)) {
        SQLRowCount(st, &m_rowCount);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rc;
}

// rows is replaced on every call. names and sizes are cleared only after the statement succeeds,
// so on failure they keep their old contents. The column type check is non-fatal, so reading goes
// on after a mismatch.
bool Connection::Select(const std::string& sql, std::vector<std::string>* names, Table& rows,
                        std::vector<SQLULEN>* sizes)
{
    rows.clear();
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &st);
    SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        Collect(SQL_HANDLE_STMT, st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return false;
    }
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    if (names) {
        names->clear();
    }
    if (sizes) {
        sizes->clear();
    }
    for (SQLUSMALLINT c = 1; c <= cols; ++c) {
        SQLCHAR name[512];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(st, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        EXPECT_EQ(type, SQL_VARCHAR);
        if (names) {
            names->push_back(reinterpret_cast<char*>(name));
        }
        if (sizes) {
            sizes->push_back(size);
        }
    }
    // Fetching stops at the first result that is not a success. That result must be SQL_NO_DATA,
    // so a fetch error shows as a test failure even though Select still returns true.
    while ((rc = SQLFetch(st)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        std::vector<std::string> row;
        for (SQLUSMALLINT c = 1; c <= cols; ++c) {
            std::string value;
            char buf[1000];
            SQLLEN ind = 0;
            SQLRETURN g;
            // Small pieces, so that long values are read in several calls.
            while ((g = SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind)) == SQL_SUCCESS
                   || g == SQL_SUCCESS_WITH_INFO) {
                // A NULL cell becomes an empty string, the same as an empty text.
                if (ind == SQL_NULL_DATA) {
                    break;
                }
                // This counts the bytes the piece added. When the rest did not fit, or its total
                // is unknown, the driver filled the buffer minus its terminator, which is 999
                // bytes; otherwise ind is the remaining length. A 2500-byte value arrives as 999
                // (ind 2500), 999 (ind 1501) and then 502 with SQL_SUCCESS.
                const size_t got = (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf)) ? sizeof buf - 1 : size_t(ind);
                value.append(buf, got);
                if (g == SQL_SUCCESS) {
                    break;
                }
            }
            row.push_back(std::move(value));
        }
        rows.push_back(std::move(row));
    }
    EXPECT_EQ(rc, SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return true;
}

// Calling Close again, or after a failed Open, returns SQL_SUCCESS without touching the handle.
// With autocommit on, the rollback drops only work done after a test switched autocommit off.
// m_open is cleared even when the disconnect fails.
SQLRETURN Connection::Close()
{
    if (!m_open) {
        return SQL_SUCCESS;
    }
    SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
    const SQLRETURN rc = SQLDisconnect(m_dbc);
    if (rc != SQL_SUCCESS) {
        Collect(SQL_HANDLE_DBC, m_dbc);
    }
    m_open = false;
    return rc;
}

SQLRETURN Connection::Commit()
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT);
    if (rc != SQL_SUCCESS) {
        Collect(SQL_HANDLE_DBC, m_dbc);
    }
    return rc;
}

// Only apostrophes are doubled, so O'Brien becomes O''Brien; the caller adds the enclosing quotes.
std::string Quote(const std::string& value)
{
    std::string out;
    for (char c : value) {
        out.push_back(c);
        if (c == '\'') {
            out.push_back('\'');
        }
    }
    return out;
}

// Every column is declared TEXT and every value is inserted as a quoted literal, so all cells are
// written as text. A failed ASSERT returns only from this function, not from the calling test.
void WriteTable(const std::string& connect, const std::string& table, const std::vector<std::string>& header,
                const Table& rows)
{
    Connection db;
    ASSERT_TRUE(db.Open(connect)) << db.Error().message;
    std::string create = "CREATE TABLE " + table + " (";
    for (size_t i = 0; i < header.size(); ++i) {
        create += (i ? ", " : "") + header[i] + " TEXT";
    }
    ASSERT_EQ(db.Exec(create + ")"), SQL_SUCCESS) << db.Error().message;
    for (const auto& row : rows) {
        std::string insert = "INSERT INTO " + table + " VALUES (";
        for (size_t i = 0; i < row.size(); ++i) {
            insert += (i ? ", '" : "'") + Quote(row[i]) + "'";
        }
        ASSERT_EQ(db.Exec(insert + ")"), SQL_SUCCESS) << db.Error().message;
    }
    ASSERT_EQ(db.Close(), SQL_SUCCESS) << db.Error().message;
}

// The sheet is addressed as [name$]. EXPECT is used so that rows are always returned, empty when
// Open or Select fails.
Table ReadTable(const std::string& connect, const std::string& table, std::vector<std::string>* names)
{
    Connection db;
    Table rows;
    EXPECT_TRUE(db.Open(connect)) << db.Error().message;
    EXPECT_TRUE(db.Select("SELECT * FROM [" + table + "$]", names, rows)) << db.Error().message;
    EXPECT_EQ(db.Close(), SQL_SUCCESS);
    return rows;
}

} // namespace xlstest

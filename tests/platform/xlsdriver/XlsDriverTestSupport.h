// Drives the workbook driver through the unixODBC driver manager, the way the
// program's database layer does.
#pragma once

#include "tests/support/TempFolders.h"

#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <string>
#include <vector>

namespace xlstest {

using Table = std::vector<std::vector<std::string>>;

struct Diag {
    std::string state;
    std::string message;
};

// The connect strings the program sends, after its "ODBC;" is removed.
std::string GuiConnect(const std::string& path);   // with IMEX=1
std::string BatchConnect(const std::string& path); // ends in "DBQ=<path>;"

// A temporary folder with a private home (HOME, TMPDIR and the XDG folders)
// inside; ODBCSYSINI points at the build's odbcinst.ini.
class TestFolder {
public:
    TestFolder();
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    testsupport::TempFolder m_folder{"zandrel-xls"};
    std::filesystem::path m_dir;
    testsupport::ScopedHome m_home;
};

class Connection {
public:
    Connection();
    ~Connection();
    // SQLDriverConnect; false with Error() filled on failure.
    bool Open(const std::string& connect);
    // Executes a statement on a fresh statement handle; SQL_SUCCESS etc.
    SQLRETURN Exec(const std::string& sql);
    // Runs a SELECT and reads every row with SQLGetData (values of any length).
    bool Select(const std::string& sql, std::vector<std::string>* names, Table& rows,
                std::vector<SQLULEN>* sizes = nullptr);
    // What the wrapper does at close: ROLLBACK, then disconnect. Returns the disconnect result.
    SQLRETURN Close();
    SQLRETURN Commit();
    const Diag& Error() const { return m_error; }
    SQLLEN LastRowCount() const { return m_rowCount; }
    SQLHDBC Dbc() const { return m_dbc; }

private:
    void Collect(SQLSMALLINT type, SQLHANDLE h);
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_open = false;
    Diag m_error;
    SQLLEN m_rowCount = 0;
};

// Writes a table in one go: CREATE TABLE from the header, one INSERT per row.
void WriteTable(const std::string& connect, const std::string& table, const std::vector<std::string>& header,
                const Table& rows);
// Reads "SELECT * FROM [table$]".
Table ReadTable(const std::string& connect, const std::string& table, std::vector<std::string>* names = nullptr);
// Doubles apostrophes, as the program does before putting a value into SQL.
std::string Quote(const std::string& value);

} // namespace xlstest

// Shared pieces of the ODBC tests: a private temporary folder (also HOME, the
// XDG folders, TMPDIR and ODBCSYSINI, so no user or system ODBC setting is
// read), connect strings and diagnostic texts.
#pragma once

#include "metadata/odbc/Odbc.h"

#include <string>

namespace OdbcTest {

// The test process's own folder, made before the first test runs.
const std::string& TempDir();

bool FileExists(const std::string& path);

// prefix + "DRIVER=<SQLite ODBC driver>;Database=<path>;"
std::string SqliteConnect(const std::string& prefix, const std::string& path);

struct ErrorText {
    std::string state;
    std::string source;
    std::string description;
    std::string message;
    int native = 0;
    int number = -1;
};

ErrorText ReadError(IDbError* error);

// "SQLSTATE message" of the first diagnostic record of the database, for test output.
std::string FirstError(IDbDatabase& database);

} // namespace OdbcTest

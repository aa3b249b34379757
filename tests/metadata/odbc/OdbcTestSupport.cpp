#include "tests/metadata/odbc/OdbcTestSupport.h"

#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace OdbcTest {

const std::string& TempDir()
{
    return testsupport::ProgramFolder("zandrel-odbc", [](const std::string& folder) {
        setenv("ODBCSYSINI", folder.c_str(), 1);
        // No data sources, and no registered drivers but the build's own
        // (the workbook driver, when the build has it). The user's data
        // sources are the private home's: unixODBC takes ODBCINI, and without
        // it the home of the password database, not HOME, and makes the file
        // there.
        std::error_code error;
        const std::filesystem::path built = std::filesystem::path(ZANDREL_BIN_DIR) / "odbcinst.ini";
        if (!std::filesystem::copy_file(built, folder + "/odbcinst.ini", error)) {
            std::ofstream(folder + "/odbcinst.ini").flush();
        }
        std::ofstream(folder + "/odbc.ini").flush();
        setenv("ODBCINI", (folder + "/home/.odbc.ini").c_str(), 1);
    });
}

// The folder and its settings are in place before the first test.
const bool g_folder = testsupport::MakeBeforeTests(&TempDir);

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string SqliteConnect(const std::string& prefix, const std::string& path)
{
    return prefix + "DRIVER=" + ZANDREL_SQLITE_ODBC_DRIVER + ";Database=" + path + ";";
}

ErrorText ReadError(IDbError* error)
{
    ErrorText text;
    if (error == nullptr) {
        return text;
    }
    char buffer[COdbcError::kMessageSize + 16];
    error->GetSqlState(buffer, sizeof(buffer));
    text.state = buffer;
    error->GetSource(buffer, sizeof(buffer));
    text.source = buffer;
    error->GetDescription(buffer, sizeof(buffer));
    text.description = buffer;
    error->GetMessage(buffer, sizeof(buffer));
    text.message = buffer;
    text.native = error->GetNativeError();
    text.number = error->GetNumber();
    return text;
}

std::string FirstError(IDbDatabase& database)
{
    IDbErrors* errors = database.GetErrors();
    if (errors == nullptr || errors->GetCount() == 0) {
        return "(no diagnostics)";
    }
    const ErrorText text = ReadError(errors->GetError(0));
    return text.state + " " + text.message;
}

} // namespace OdbcTest

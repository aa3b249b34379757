#include "tests/metadata/odbc/OdbcTestSupport.h"

#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace OdbcTest {
namespace {

std::string g_tempDir;
std::optional<testsupport::ScopedHome> g_home;

class Environment : public ::testing::Environment {
public:
    void SetUp() override { TempDir(); }
    void TearDown() override { testsupport::RemoveTree(g_tempDir); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

const std::string& TempDir()
{
    if (g_tempDir.empty()) {
        g_tempDir = testsupport::MakeTempFolder("zandrel-odbc");
        if (g_tempDir.empty()) {
            std::abort();
        }
        g_home.emplace(g_tempDir, true);
        setenv("ODBCSYSINI", g_tempDir.c_str(), 1);
        // No data sources, and no registered drivers but the build's own
        // (the workbook driver, when the build has it).
        std::error_code error;
        const std::filesystem::path built = std::filesystem::path(ZANDREL_BIN_DIR) / "odbcinst.ini";
        if (!std::filesystem::copy_file(built, g_tempDir + "/odbcinst.ini", error)) {
            std::ofstream(g_tempDir + "/odbcinst.ini").flush();
        }
        std::ofstream(g_tempDir + "/odbc.ini").flush();
        unsetenv("ODBCINI");
    }
    return g_tempDir;
}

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

// The result table: every code the sources define stands in platform/HResult.h,
// no two share a number, and each has a text for messages, not its number;
// only the generic failures are shown by number.
#include "platform/ResultTable.h"

#include "platform/FsUtil.h"
#include "platform/PlatformText.h"
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

struct Definition {
    std::string file;
    std::string name;
    HRESULT code;
};

// Every `constexpr HRESULT NAME = MakeHResult(0x...)` of the program's sources.
std::vector<Definition> DefinedCodes()
{
    namespace fs = std::filesystem;
    const std::regex definition(R"(constexpr\s+HRESULT\s+(\w+)\s*=\s*MakeHResult\(\s*0x([0-9A-Fa-f]+)u?\s*\))");
    std::vector<Definition> found;
    for (const char* folder : {"platform", "metadata", "dictionary", "resources", "app", "ui"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZANDREL_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
                continue;
            }
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            if (source.find("MakeHResult(") == std::string::npos) {
                continue;
            }
            for (std::sregex_iterator it(source.begin(), source.end(), definition), end; it != end; ++it) {
                const auto value = static_cast<std::uint32_t>(std::stoul((*it)[2].str(), nullptr, 16));
                found.push_back(
                    {fs::relative(entry.path(), ZANDREL_SOURCE_DIR).string(), (*it)[1].str(), MakeHResult(value)});
            }
        }
    }
    return found;
}

TEST(ResultTable, EveryCodeInOnePlaceWithItsText)
{
    const std::set<HRESULT> byNumber = {E_NOTIMPL, E_POINTER, E_ABORT, E_FAIL, E_UNEXPECTED};
    const std::vector<Definition> codes = DefinedCodes();
    ASSERT_GE(codes.size(), 25u); // the scan found the table
    std::map<HRESULT, std::string> names;
    for (const Definition& d : codes) {
        SCOPED_TRACE(d.name + " in " + d.file);
        EXPECT_EQ(d.file, "platform/HResult.h");
        EXPECT_TRUE(names.emplace(d.code, d.name).second) << "the number of " << names[d.code];
        if (!FAILED(d.code)) {
            continue;
        }
        const std::string own = ResultTableText(d.code, true);
        const std::string text = !own.empty() ? own : HResultText(d.code);
        if (byNumber.count(d.code) != 0) {
            EXPECT_EQ(text, "ошибка " + HResultHex(d.code));
        } else {
            EXPECT_EQ(text.find("0x"), std::string::npos) << text;
            EXPECT_NE(text.rfind("Unknown error", 0), 0u) << text;
            EXPECT_FALSE(text.empty());
        }
    }
}

// The system errors' range (0x8007xxxx, where HResultFromErrno puts every
// errno) holds no code of the program's own: each system error keeps its own
// text, and out of memory never reads as "Bad address". The one code defined
// there is a system error's by design.
TEST(ResultTable, NoCodeSharesItsNumberWithASystemError)
{
    const std::map<HRESULT, int> systemErrors = {{E_SETTINGS_NOT_FOUND, ENOENT}};
    for (const Definition& d : DefinedCodes()) {
        SCOPED_TRACE(d.name);
        const auto designed = systemErrors.find(d.code);
        if (designed != systemErrors.end()) {
            EXPECT_EQ(d.code, HResultFromErrno(designed->second));
            continue;
        }
        const auto low = static_cast<int>(static_cast<std::uint32_t>(d.code) & 0xFFFFu);
        EXPECT_NE(d.code, HResultFromErrno(low)) << HResultHex(d.code) << " is the code of the system error " << low
                                                 << " (" << FsUtil::ErrnoText(low) << ")";
    }
    for (int err = 1; err <= 0xFFFF; ++err) {
        const HRESULT hr = HResultFromErrno(err);
        if (systemErrors.count(hr) == 0) {
            ASSERT_EQ(ResultTableText(hr, true), "") << "system error " << err;
            ASSERT_EQ(HResultText(hr), FsUtil::ErrnoText(err)) << "system error " << err;
        }
    }
    // The four codes that shared their numbers with EIO, ENXIO, EFAULT and EUSERS.
    EXPECT_EQ(HResultText(E_OUTOFMEMORY), "недостаточно памяти");
    EXPECT_EQ(HResultText(E_INVALIDARG), "недопустимый аргумент");
    EXPECT_EQ(HResultText(E_ACCESSDENIED), "доступ запрещён");
    EXPECT_EQ(HResultText(E_HANDLE), "не открыт");
}

// The codes of the safe replace and the Trash, which were shown by number.
TEST(ResultTable, FileReplacementCodes)
{
    EXPECT_EQ(HResultText(E_TRASH_UNAVAILABLE),
              FormatResString(static_cast<unsigned>(TextId::ResultTrashUnavailable), {}));
    EXPECT_EQ(HResultText(E_FILE_CHANGED), "изменён другой программой после чтения");
    EXPECT_EQ(HResultText(E_VERIFY_FAILED), "новый файл читается не так, как был записан");
    EXPECT_EQ(HResultText(E_SETTINGS_TYPE_MISMATCH), "параметр имеет другой тип");
}

} // namespace

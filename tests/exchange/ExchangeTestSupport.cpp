/*
 * Gives the exchange tests one scratch folder per process, made on first use by TempDir and
 * removed by a gtest environment after all tests. TempDir also points HOME, XDG_CONFIG_HOME,
 * XDG_DATA_HOME, TMPDIR and ODBCINI into that folder. The file helpers read and write whole files
 * and build UTF-16LE bytes. The registry helpers go through CTagsRegistryServer::GetServer() to
 * turn tag paths into keys and text into values and back, so a test can fill a CImiMetadata set
 * and read back the texts it holds or the paths it marks modified.
 */
#include "tests/exchange/ExchangeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace ZEVUza;

namespace ExchangeTest {
namespace {

// Stays empty until TempDir first runs, so its emptiness also says the folder and environment are
// not set up yet.
std::string g_tempDir;

class Environment : public ::testing::Environment {
public:
    // Calling TempDir here makes the folder and variables exist before the first test runs, not
    // only when a test first asks.
    void SetUp() override { TempDir(); }
    void TearDown() override
    {
        if (!g_tempDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(g_tempDir, ignored);
        }
    }
};

// Registration runs during static initialization, so gtest owns the environment and calls SetUp
// before all tests and TearDown after them.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

const std::string& TempDir()
{
    if (g_tempDir.empty()) {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must sit in a writable
        // buffer, here the string's own data().
        std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-exchange-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        g_tempDir = pattern;
        for (const char* sub : {"home", "config", "data", "tmp"}) {
            std::filesystem::create_directories(g_tempDir + "/" + sub);
        }
        // The last argument 1 overwrites whatever the shell passed in.
        setenv("HOME", (g_tempDir + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_tempDir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (g_tempDir + "/data").c_str(), 1);
        setenv("TMPDIR", (g_tempDir + "/tmp").c_str(), 1);
        // No user data sources; the driver list is the one beside the program.
        setenv("ODBCINI", (g_tempDir + "/home/odbc.ini").c_str(), 1);
        unsetenv("ODBCSYSINI");
    }
    return g_tempDir;
}

// Any earlier folder of that name is removed first, so a reused name starts empty.
std::string NewFolder(const std::string& name)
{
    const std::string path = TempDir() + "/" + name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// stat follows symbolic links, so a link whose target is missing counts as absent.
bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Each char is followed by a zero byte after the FF FE mark, which is UTF-16LE for ASCII text:
// "ab" gives FF FE 61 00 62 00.
std::string Utf16File(const std::string& text)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A missing node or a node that is no tag fails the test without stopping it; only a missing node
// returns 0.
TagKey Key(const std::string& path)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNode* node = server->FindNodeByPath(path);
    EXPECT_TRUE(node != nullptr && node->IsKindOf(&CTagsRegNodeTag::s_classInfo)) << path;
    return node != nullptr ? CTagsRegistryServer::GetNodeKey(node) : 0;
}

// Parses through the tag's own TextToValue, so the value has the type the registry gives that tag;
// on failure the expectation fails and an empty pointer comes back.
CImiVarPtr Value(TagKey key, const std::string& text)
{
    CImiVarPtr value;
    const CTagsRegNodeTag* tag = CTagsRegistryServer::GetServer()->FindTagNode(key);
    EXPECT_TRUE(tag != nullptr && tag->TextToValue(value, text.c_str())) << std::hex << key << " " << text;
    return value;
}

// Unlike Value this does not fail the test; the "<no text>" marker shows up in the comparison
// instead.
std::string Text(TagKey key, const CImiVarPtr& value)
{
    std::string text;
    const CTagsRegNodeTag* tag = CTagsRegistryServer::GetServer()->FindTagNode(key);
    if (tag == nullptr || !tag->ValueToText(value, text)) {
        return "<no text>";
    }
    return text;
}

void AddRead(CImiMetadata& set, const std::string& path, const std::string& text)
{
    const TagKey key = Key(path);
    set.AddReadItem(key, Value(key, text));
}

std::vector<std::string> Texts(const CImiMetadata& set, const std::string& path)
{
    const TagKey key = Key(path);
    std::vector<std::string> texts;
    // Each FindItem call resumes after the previous position, so repeated items of one key come
    // out in the set's order.
    for (auto pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
        texts.push_back(set.GetAt(pos).Value() ? Text(key, set.GetAt(pos).Value()) : "<no value>");
    }
    return texts;
}

std::vector<std::string> Flagged(const CImiMetadata& set)
{
    std::vector<std::string> paths;
    // The increment clause assigns nothing; pos moves only through GetNextItem.
    for (auto pos = set.GetFirstItem(0); pos != nullptr; set.GetNextItem(pos, 0)) {
        const CImiMetadataEntry& entry = set.GetAt(pos);
        if (entry.IsModified()) {
            const CTagsRegNode* node = CTagsRegistryServer::GetServer()->FindNodeByKey(entry.GetKey());
            // A key without a registry node is listed as "?".
            paths.push_back(node != nullptr ? CTagsRegistryServer::GetNodePath(node) : "?");
        }
    }
    return paths;
}

} // namespace ExchangeTest

/*
 * Provides the helpers the exchange tests share: one folder for the whole test program, whose ODBC
 * settings are fixed before any test runs, folder and file helpers, and conversions between tag
 * paths, keys, values and exchange text. Key turns a path into a registry key, and Value and Text
 * parse and print through the tag node of that key. AddRead, Texts and Flagged build and inspect
 * metadata sets on top of those three. A lookup that fails records a gtest failure and returns a
 * fallback (key 0, "<no text>", "?"), so the test goes on and reports everything.
 */
#include "tests/metadata/exchange/ExchangeTestSupport.h"

#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using namespace ZEVUza;

namespace ExchangeTest {

const std::string& TempDir()
{
    // The callback gets the program folder and points ODBCINI at an odbc.ini below it, overwriting
    // any value already set (third argument 1).
    return testsupport::ProgramFolder("zandrel-exchange", [](const std::string& folder) {
        // No user data sources; the driver list is the one beside the program.
        setenv("ODBCINI", (folder + "/home/odbc.ini").c_str(), 1);
        unsetenv("ODBCSYSINI");
    });
}

// The folder and its settings are in place before the first test.
const bool g_folder = testsupport::MakeBeforeTests(&TempDir);

std::string NewFolder(const std::string& name)
{
    const std::string path = TempDir() + "/" + name;
    // Removing first clears anything left by an earlier run with the same name, so the returned
    // folder is always empty.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // Any successful stat counts, so a directory also counts as existing.
    return ::stat(path.c_str(), &st) == 0;
}

std::string Golden(const std::string& relative)
{
    const std::string path = testsupport::FixturePath("exchange/" + relative);
    // A missing fixture fails the test but is still read, so the comparison that follows also
    // reports what came back.
    EXPECT_TRUE(testsupport::Exists(path)) << path;
    return ReadFile(path);
}

std::string Utf16File(const std::string& text)
{
    // The FF FE mark, then each byte followed by a zero byte: "ab" becomes FF FE 61 00 62 00. This
    // is correct UTF-16LE only for ASCII input.
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TagKey Key(const std::string& path)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNode* node = server->FindNodeByPath(path);
    // The path must name a tag node, not just any node, for the test to pass.
    EXPECT_TRUE(node != nullptr && node->IsKindOf(&CTagsRegNodeTag::s_classInfo)) << path;
    return node != nullptr ? CTagsRegistryServer::GetNodeKey(node) : 0;
}

CImiVarPtr Value(TagKey key, const std::string& text)
{
    CImiVarPtr value;
    const CTagsRegNodeTag* tag = CTagsRegistryServer::GetServer()->FindTagNode(key);
    EXPECT_TRUE(tag != nullptr && tag->TextToValue(value, text.c_str())) << std::hex << key << " " << text;
    return value;
}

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
    // FindItem with a position continues the search after that entry, so duplicates of a key come
    // back in set order.
    for (auto pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
        texts.push_back(set.GetAt(pos).Value() ? Text(key, set.GetAt(pos).Value()) : "<no value>");
    }
    return texts;
}

std::vector<std::string> Flagged(const CImiMetadata& set)
{
    std::vector<std::string> paths;
    // GetNextItem moves pos in place; the loop has no other step.
    for (auto pos = set.GetFirstItem(0); pos != nullptr; set.GetNextItem(pos, 0)) {
        const CImiMetadataEntry& entry = set.GetAt(pos);
        if (entry.IsModified()) {
            const CTagsRegNode* node = CTagsRegistryServer::GetServer()->FindNodeByKey(entry.GetKey());
            paths.push_back(node != nullptr ? CTagsRegistryServer::GetNodePath(node) : "?");
        }
    }
    return paths;
}

} // namespace ExchangeTest

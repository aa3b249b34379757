/*
 * Tests CSettingsKey, a typed name/value store kept as a text file that holds one
 * "name=type:value" line per value. Each TEST_F writes through Create, the Set*Value calls and
 * Close or Flush. It then reads back with a separate key from Open and checks the values, the file
 * on disk and the HRESULT of each call. Together the tests pin down escaping, ASCII
 * case-insensitive names, read-only keys, merging between concurrent writers, symlinked files and
 * failed writes. The static EscapeText and UnescapeText helpers are checked on their own in the
 * last test.
 */
#include "FsTestSupport.h"

#include "platform/FsUtil.h"
#include "platform/Settings.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

using namespace fstest;

namespace {

class SettingsTest : public TestHome {
protected:
    // Expected file location; PathFollowsXdgConfigHome checks that DefaultPath yields this same
    // path from configHome.
    std::string ConfPath() const { return configHome + "/Brenholt/Zandrel.conf"; }

    // Lets expectations be written as int literals such as {0x10, 0x20}; each value keeps only its
    // low 8 bits, so 256 would become 0.
    static std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
    {
        std::vector<std::uint8_t> out;
        for (const int v : values) {
            out.push_back(static_cast<std::uint8_t>(v));
        }
        return out;
    }
};

// Texts that stress a line-based format: embedded LF and CRLF, literal backslash sequences, the =
// : # [ ] characters, edge blanks, control bytes, invalid UTF-8, multibyte text and a 5004-byte
// line. The NUL text is built with an explicit length of 10 so it is not cut at the NUL. The
// static list is built once, and both tests index it by position, so its order fixes the "textN"
// names.
const std::vector<std::string>& OddTexts()
{
    static const std::vector<std::string> texts = {
        "",
        "/home/anna/Фото/2024 лето",
        "line one\nline two\r\nline three\n",
        "\\n is not a newline, \\\\ neither",
        "tab\there and = and : and # and [x]",
        "  leading and trailing blanks  ",
        std::string("nul\0inside", 10),
        "\x01\x02\x1f\x7f control bytes",
        "\xff\xfe not UTF-8 \xc3 \xe2\x82",
        "emoji 📷 and CJK 写真",
        std::string(5000, 'x') + "long",
    };
    return texts;
}

// Writes every value type with one key, closes it, checks the file, then reopens with a second key
// and compares each value byte for byte.
TEST_F(SettingsTest, EveryTypeRoundTripsThroughTheFile)
{
    // Holds each byte value 0..255 once, so NUL, LF and every high byte must survive the binary
    // encoding.
    std::vector<std::uint8_t> allBytes;
    for (int i = 0; i < 256; ++i) {
        allBytes.push_back(static_cast<std::uint8_t>(i));
    }
    const std::vector<std::uint8_t> options = Bytes(
        {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    {
        CSettingsKey key;
        ASSERT_EQ(key.Create(), S_OK);
        EXPECT_EQ(key.Path(), ConfPath());
        EXPECT_EQ(key.SetDWORDValue("ver", 0x20407), S_OK);
        EXPECT_EQ(key.SetBinaryValue("Set0", allBytes.data(), allBytes.size()), S_OK);
        EXPECT_EQ(key.SetBinaryValue("Set1", options.data(), options.size()), S_OK);
        // A null pointer with zero length must be stored and later read back as an empty vector,
        // not rejected.
        EXPECT_EQ(key.SetBinaryValue("Set2", nullptr, 0), S_OK);
        EXPECT_EQ(key.SetBinaryValue("Set3", "\x10\x20\x30\x40", 4), S_OK);
        EXPECT_EQ(key.SetStringValue("Set4", ""), S_OK);
        EXPECT_EQ(key.SetBinaryValue("Set5", "\x01", 1), S_OK);
        EXPECT_EQ(key.SetStringValue("cwd", "/home/anna/Фото"), S_OK);
        EXPECT_EQ(key.SetDWORDValue("max", 0xFFFFFFFFu), S_OK);
        for (std::size_t i = 0; i < OddTexts().size(); ++i) {
            EXPECT_EQ(key.SetStringValue("text" + std::to_string(i), OddTexts()[i]), S_OK);
        }
        EXPECT_EQ(key.Close(), S_OK);
    }
    struct stat st {};
    ASSERT_EQ(::stat(ConfPath().c_str(), &st), 0);
    // The file must be readable only by its owner (0600) and its created folder 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(FsUtil::DirName(ConfPath()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One value a line: no text broke a line.
    const std::string text = ReadFile(ConfPath());
    // The line count is one line ahead of the values, since ver's line must follow a '\n' and so
    // is not first, plus the nine fixed values ver, Set0–Set5, cwd and max, plus one per odd text:
    // 1 + 9 + 11 = 21.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 9 + static_cast<long>(OddTexts().size()));
    // Dwords are written as 0x plus eight zero-padded hex digits.
    EXPECT_NE(text.find("\nver=dword:0x00020407\n"), std::string::npos) << text;

    CSettingsKey key;
    ASSERT_EQ(key.Open(), S_OK);
    std::uint32_t dword = 0;
    EXPECT_EQ(key.QueryDWORDValue("ver", dword), S_OK);
    EXPECT_EQ(dword, 0x20407u);
    EXPECT_EQ(key.QueryDWORDValue("max", dword), S_OK);
    EXPECT_EQ(dword, 0xFFFFFFFFu);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(key.QueryBinaryValue("Set0", bytes), S_OK);
    EXPECT_EQ(bytes, allBytes);
    EXPECT_EQ(key.QueryBinaryValue("Set1", bytes), S_OK);
    EXPECT_EQ(bytes, options);
    EXPECT_EQ(key.QueryBinaryValue("Set2", bytes), S_OK);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(key.QueryBinaryValue("Set3", bytes), S_OK);
    EXPECT_EQ(bytes, Bytes({0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(key.QueryBinaryValue("Set5", bytes), S_OK);
    EXPECT_EQ(bytes, Bytes({1}));
    // Preset so that reading Set4 proves an empty string was really assigned, not left untouched.
    std::string value = "untouched";
    EXPECT_EQ(key.QueryStringValue("Set4", value), S_OK);
    EXPECT_EQ(value, "");
    EXPECT_EQ(key.QueryStringValue("cwd", value), S_OK);
    EXPECT_EQ(value, "/home/anna/Фото");
    for (std::size_t i = 0; i < OddTexts().size(); ++i) {
        EXPECT_EQ(key.QueryStringValue("text" + std::to_string(i), value), S_OK);
        EXPECT_EQ(value, OddTexts()[i]) << i;
    }
}

TEST_F(SettingsTest, TypesNamesAndAccessBehaveLikeARegistryKey)
{
    CSettingsKey reader;
    // Open only reads an existing file; on failure the key stays closed.
    EXPECT_EQ(reader.Open(), E_SETTINGS_NOT_FOUND); // no key yet
    EXPECT_FALSE(reader.IsOpen());
    {
        CSettingsKey key;
        ASSERT_EQ(key.Create(), S_OK);
        EXPECT_TRUE(Exists(ConfPath())); // the key exists once created
        key.SetDWORDValue("ver", 7);
        key.SetStringValue("cwd", "/x");
        // An empty name is rejected, and so are names holding '=' or a line break or starting with
        // '#', all characters the line format gives meaning to.
        EXPECT_EQ(key.SetStringValue("", "x"), E_INVALIDARG);
        EXPECT_EQ(key.SetStringValue("a=b", "x"), E_INVALIDARG);
        EXPECT_EQ(key.SetStringValue("line\nbreak", "x"), E_INVALIDARG);
        EXPECT_EQ(key.SetStringValue("#comment", "x"), E_INVALIDARG);
        // Until written, the key reads its own changes.
        std::string text;
        // A writing key answers queries from its pending values before anything is written, and
        // "CWD" matches "cwd".
        EXPECT_EQ(key.QueryStringValue("CWD", text), S_OK);
        EXPECT_EQ(text, "/x");
    }
    // The inner key went out of scope without Close, yet its values are found here, so destruction
    // must write them.
    ASSERT_EQ(reader.Open(), S_OK);
    std::uint32_t dword = 0;
    std::string text;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(reader.QueryDWORDValue("VER", dword), S_OK); // names ignore ASCII case
    EXPECT_EQ(dword, 7u);
    // A query must match the stored type, or it gets E_SETTINGS_TYPE_MISMATCH; an absent name gets
    // E_SETTINGS_NOT_FOUND instead.
    EXPECT_EQ(reader.QueryStringValue("ver", text), E_SETTINGS_TYPE_MISMATCH);
    EXPECT_EQ(reader.QueryBinaryValue("cwd", bytes), E_SETTINGS_TYPE_MISMATCH);
    EXPECT_EQ(reader.QueryDWORDValue("cwd", dword), E_SETTINGS_TYPE_MISMATCH);
    EXPECT_EQ(reader.QueryDWORDValue("Set1", dword), E_SETTINGS_NOT_FOUND);
    // A key from Open refuses every change with E_ACCESSDENIED.
    EXPECT_EQ(reader.SetDWORDValue("ver", 8), E_ACCESSDENIED);
    EXPECT_EQ(reader.DeleteValue("ver"), E_ACCESSDENIED);
    // Names come back in the order they were first written.
    EXPECT_EQ(reader.ValueNames(), (std::vector<std::string>{"ver", "cwd"}));

    CSettingsKey writer;
    ASSERT_EQ(writer.Create(), S_OK);
    // Deletion matches names regardless of ASCII case.
    EXPECT_EQ(writer.DeleteValue("Ver"), S_OK);
    EXPECT_EQ(writer.DeleteValue("missing"), E_SETTINGS_NOT_FOUND);
    EXPECT_EQ(writer.SetBinaryValue("cwd", "\x01", 1), S_OK); // a value may change its type
    EXPECT_EQ(writer.Close(), S_OK);
    // Opening the reader again reloads the file, so it sees the writer's delete and type change.
    ASSERT_EQ(reader.Open(), S_OK);
    EXPECT_EQ(reader.QueryDWORDValue("ver", dword), E_SETTINGS_NOT_FOUND);
    EXPECT_EQ(reader.QueryBinaryValue("cwd", bytes), S_OK);
    EXPECT_EQ(bytes, Bytes({1}));
}

TEST_F(SettingsTest, PathFollowsXdgConfigHome)
{
    EXPECT_EQ(CSettingsKey::DefaultPath(), configHome + "/Brenholt/Zandrel.conf");
    ::setenv("XDG_CONFIG_HOME", "not/absolute", 1);
    EXPECT_EQ(CSettingsKey::DefaultPath(), home + "/.config/Brenholt/Zandrel.conf");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(CSettingsKey::DefaultPath(), home + "/.config/Brenholt/Zandrel.conf");
}

// Every line the parser can't read is dropped without failing Open and without losing other
// values. These include comments, section headers, dwords above 32 bits or negative, odd-length or
// non-hex binary, unknown or cut escapes, unknown types and lines without '='. CRLF endings are
// tolerated.
TEST_F(SettingsTest, BadLinesLoseOnlyThemselves)
{
    ASSERT_EQ(FsUtil::MakeDirs(FsUtil::DirName(ConfPath()), 0700), S_OK);
    WriteFile(ConfPath(), "# hand-edited\r\n"
                          "[a section header]\n"
                          "ver=dword:0x20407\r\n"
                          "big=dword:0x100000000\n"
                          "neg=dword:-1\n"
                          "odd=binary:abc\n"
                          "nothex=binary:zz\n"
                          "esc=string:bad\\q escape\n"
                          "cut=string:ends in \\\n"
                          "kind=float:1.5\n"
                          "no type here\n"
                          "Set1=binary:0100000000000000\n"
                          "dec=dword:4294967295\n"
                          "twice=string:first\n"
                          "TWICE=string:second");
    CSettingsKey key;
    ASSERT_EQ(key.Open(), S_OK);
    // Decimal dwords are accepted. Of the two case-variant names, the later line wins, with its
    // own spelling and value.
    EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"ver", "Set1", "dec", "TWICE"}));
    std::uint32_t dword = 0;
    // Unpadded hex is accepted on read, though writes always pad.
    EXPECT_EQ(key.QueryDWORDValue("ver", dword), S_OK);
    EXPECT_EQ(dword, 0x20407u);
    EXPECT_EQ(key.QueryDWORDValue("dec", dword), S_OK);
    EXPECT_EQ(dword, 0xFFFFFFFFu);
    std::string text;
    EXPECT_EQ(key.QueryStringValue("twice", text), S_OK);
    EXPECT_EQ(text, "second");
}

// Two writers are open at once, and each Close must merge with what is on disk rather than
// overwrite it.
TEST_F(SettingsTest, WritersKeepEachOthersValues)
{
    CSettingsKey batch, window;
    ASSERT_EQ(window.Create(), S_OK);
    window.SetDWORDValue("ver", 0x20407);
    // Flush puts ver on disk before batch is created, so batch starts from a file that already
    // holds ver.
    ASSERT_EQ(window.Flush(), S_OK);
    ASSERT_EQ(batch.Create(), S_OK);
    window.SetBinaryValue("Set5", "\x01", 1);
    batch.SetStringValue("cwd", "/from/batch");
    EXPECT_EQ(batch.Close(), S_OK);
    EXPECT_EQ(window.Close(), S_OK);

    CSettingsKey key;
    ASSERT_EQ(key.Open(), S_OK);
    // batch closed first and wrote ver and cwd; window's later Close keeps cwd and appends Set5
    // after the names already there.
    EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"ver", "cwd", "Set5"}));
}

TEST_F(SettingsTest, LinkedSettingsFileIsWrittenAtItsTarget)
{
    ASSERT_EQ(FsUtil::MakeDirs(FsUtil::DirName(ConfPath()), 0700), S_OK);
    const std::string target = root + "/dotfiles-Zandrel.conf";
    WriteFile(target, "ver=dword:1\n");
    // The file is a symlink, and a write must update the file it points to while leaving the link
    // itself in place.
    ASSERT_EQ(::symlink(target.c_str(), ConfPath().c_str()), 0);
    CSettingsKey key;
    ASSERT_EQ(key.Create(), S_OK);
    key.SetStringValue("cwd", "/there");
    ASSERT_EQ(key.Close(), S_OK);
    struct stat st {};
    ASSERT_EQ(::lstat(ConfPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(ReadFile(target).find("cwd=string:/there\n"), std::string::npos);
    // ver, read as "dword:1", survives the rewrite in the padded hex form.
    EXPECT_NE(ReadFile(target).find("ver=dword:0x00000001\n"), std::string::npos);
}

// The old file stays whole whatever stops a write, and no temporary file is
// left beside it.
TEST_F(SettingsTest, FailedWriteLeavesTheOldFileWhole)
{
    {
        CSettingsKey key;
        ASSERT_EQ(key.Create(), S_OK);
        key.SetDWORDValue("ver", 0x20407);
        key.SetStringValue("cwd", "/old");
        ASSERT_EQ(key.Close(), S_OK);
    }
    const std::string folder = FsUtil::DirName(ConfPath());
    // Snapshot for comparison after each failed write.
    const std::string before = ReadFile(ConfPath());

    {
        SCOPED_TRACE("file size limit");
        // The size limit and ignored SIGXFSZ are set inside the RunInChild lambda. A 4096-byte
        // value can't fit under 64 bytes, so Close must report EFBIG rather than the process dying
        // by signal. The results 2 and 3 tell which step failed.
        const int status = RunInChild([&] {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 64;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
            CSettingsKey key;
            if (FAILED(key.Create())) {
                return 2;
            }
            key.SetStringValue("cwd", std::string(4096, 'n'));
            return key.Close() == HResultFromErrno(EFBIG) ? 0 : 3;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadFile(ConfPath()), before);
        EXPECT_EQ(ListDir(folder), std::vector<std::string>{"Zandrel.conf"});
    }
    {
        SCOPED_TRACE("immutable folder");
        CSettingsKey key;
        // The key is created before the folder becomes immutable, so only Close meets the flag and
        // must fail with EPERM.
        ASSERT_EQ(key.Create(), S_OK);
        key.SetStringValue("cwd", "/new");
        InodeFlagGuard guard(folder, FS_IMMUTABLE_FL);
        if (guard.Error() != 0) {
            GTEST_SKIP() << "this file system has no immutable flag: " << std::strerror(guard.Error());
        }
        EXPECT_EQ(key.Close(), HResultFromErrno(EPERM));
        EXPECT_EQ(ReadFile(ConfPath()), before);
        EXPECT_EQ(ListDir(folder), std::vector<std::string>{"Zandrel.conf"});
    }
}

// Each escaped text must be one line with no CR, LF or NUL, and UnescapeText must restore it
// exactly.
TEST(SettingsText, EscapedTextsHoldNoLineBreakAndReadBack)
{
    for (const std::string& text : OddTexts()) {
        const std::string escaped = CSettingsKey::EscapeText(text);
        EXPECT_EQ(escaped.find('\n'), std::string::npos);
        EXPECT_EQ(escaped.find('\r'), std::string::npos);
        EXPECT_EQ(escaped.find('\0'), std::string::npos);
        const auto back = CSettingsKey::UnescapeText(escaped);
        ASSERT_TRUE(back.has_value()) << escaped;
        EXPECT_EQ(*back, text);
    }
    // Valid UTF-8 stays readable, broken bytes are escaped.
    EXPECT_EQ(CSettingsKey::EscapeText("Фото\xff"), "Фото\\xff");
    // Byte sequences that are not valid UTF-8, such as an encoded surrogate or an overlong form,
    // are escaped byte by byte as \xHH.
    EXPECT_EQ(CSettingsKey::EscapeText("\xed\xa0\x80"), "\\xed\\xa0\\x80"); // a surrogate
    EXPECT_EQ(CSettingsKey::EscapeText("\xc0\xaf"), "\\xc0\\xaf");          // overlong
    // A malformed escape, such as \x with one hex digit or a trailing backslash, makes
    // UnescapeText return no value.
    EXPECT_FALSE(CSettingsKey::UnescapeText("\\x4").has_value());
    EXPECT_FALSE(CSettingsKey::UnescapeText("\\").has_value());
}

} // namespace

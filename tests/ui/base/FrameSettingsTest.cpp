// Loading and saving the frame's settings through real files: the settings
// file, the camera list and the tag file.
#include "UiBaseTestSupport.h"

#include "metadata/ImiResults.h"
#include "platform/Settings.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// The spawned program gets this process's environment, and with it the private XDG_CONFIG_HOME the
// harness set.
extern char** environ;

using namespace uibase;
using ZEVUza::TagKey;

namespace {

// The "ver" value under which the loader applies the Set records. The 0x20406 rows show that any
// other version is refused, and AfterASaveEveryValueExists shows that a save writes this value.
constexpr std::uint32_t kVersion = 0x20407;

// Each value becomes four bytes, least significant first, so {0x829A} gives 9A 82 00 00 and the
// result is always four bytes per value.
std::vector<std::uint8_t> Le32s(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t v : values) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    return bytes;
}

// Writes one settings file with the values `fill` sets.
void WriteSettings(const std::string& path, const std::function<void(CSettingsKey&)>& fill)
{
    // An ASSERT failure here returns only from this helper, so the calling row goes on to load
    // whatever was written.
    CSettingsKey key;
    ASSERT_EQ(key.Create(path), S_OK);
    fill(key);
    ASSERT_EQ(key.Close(), S_OK);
}

void SetBinary(CSettingsKey& key, const char* name, const std::vector<std::uint8_t>& bytes)
{
    key.SetBinaryValue(name, bytes.data(), bytes.size());
}

// What a load starts from: the defaults, with a comment and a start folder
// already set, so that a row shows whether a value empties or keeps them.
CFrameSettings Before()
{
    // The comment and start folder are set to non-empty values, so that a row can tell whether the
    // load emptied a value, replaced it or kept it.
    CFrameSettings settings;
    settings.exportTemplate.comment = "before";
    settings.startFolder = "/before";
    return settings;
}

// LoadTable removes the settings file before each row, so a null fill means the load finds no file
// at all.
struct SettingsRow {
    const char* name;
    std::function<void(CSettingsKey&)> fill; // null: no settings file at all
    // Expected after the load; the columns as {key path or "" for a raw key, raw key, width}.
    std::function<void(const CFrameSettings&, ZEVUza::CTagsRegistryServer&)> check;
};

// The defaults are these five tags in this order, each known to the registry (a key other than 0)
// and each 100 wide.
void ExpectDefaultColumns(const CFrameSettings& s, ZEVUza::CTagsRegistryServer& registry)
{
    const char* paths[] = {"/File/Main/FileName", "/Exif/Photo/FocalLength", "/Exif/Photo/ExposureTime",
                           "/Exif/Photo/Aperture", "/Exif/Photo/Flash"};
    ASSERT_EQ(s.columns.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NE(registry.GetTagKey(paths[i]), 0u) << paths[i];
        EXPECT_EQ(s.columns[i], (CColumnInfo{registry.GetTagKey(paths[i]), 100})) << paths[i];
    }
}

// What a load that applies nothing from the file leaves: the defaults, plus the comment and folder
// that Before set.
void ExpectUntouched(const CFrameSettings& s, ZEVUza::CTagsRegistryServer& registry)
{
    ExpectDefaultColumns(s, registry);
    EXPECT_EQ(s.options, COptions());
    EXPECT_TRUE(s.exportTemplate.keys.empty());
    EXPECT_EQ(s.exportTemplate.comment, "before");
    EXPECT_EQ(s.exportTemplate.useTemplate, 0);
    EXPECT_TRUE(s.categories.empty());
    EXPECT_EQ(s.startFolder, "/before");
}

// One Set0 column as two LONGs, 8 bytes: the key 0x0205829A (0x829A sits in its low half) and the
// width 77.
const std::vector<std::uint8_t> kOneColumn = Le32s({0x02050000u | 0x829A, 77});
// Nine options of four bytes, 36 bytes in all, the only Set1 size accepted (the 32- and 40-byte
// rows are refused). The last value, 3, is the one nLastGroupTab takes.
const std::vector<std::uint8_t> kOptions = Le32s({0, 1, 0, 0, 1, 1, 1, 1, 3});

const SettingsRow kRows[] = {
    {"no file", nullptr, ExpectUntouched},
    {"ver 0x20406 beside a valid Set0",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", 0x20406);
         SetBinary(k, "Set0", kOneColumn);
     },
     ExpectUntouched},
    // What the batch's StartUpFolder leaves in a new settings file.
    {"cwd alone, without ver", [](CSettingsKey& k) { k.SetStringValue("cwd", "/there"); },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer& registry) {
         ExpectDefaultColumns(s, registry);
         EXPECT_EQ(s.options, COptions());
         EXPECT_EQ(s.startFolder, "/there");
     }},
    {"cwd beside another ver",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", 0x20406);
         k.SetStringValue("cwd", "/there");
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) { EXPECT_EQ(s.startFolder, "/there"); }},
    {"ver as a text",
     [](CSettingsKey& k) {
         // The version stored as a string counts as no version: the valid Set0 beside it is not
         // applied.
         k.SetStringValue("ver", "0x20407");
         SetBinary(k, "Set0", kOneColumn);
     },
     ExpectUntouched},
    {"Set0 of 12 bytes",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         // 12 bytes hold a column and a half. The whole record is refused rather than its first
         // column taken.
         SetBinary(k, "Set0", Le32s({0x02050000u | 0x829A, 77, 5}));
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer& r) { ExpectDefaultColumns(s, r); }},
    {"Set0 of 0 bytes",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         SetBinary(k, "Set0", {});
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer& r) { ExpectDefaultColumns(s, r); }},
    {"Set0 of 16 bytes",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         // Two columns. 0xFFFFFFFF is read as the signed width -1.
         SetBinary(k, "Set0", Le32s({0x02050000u | 0x829A, 77, 0x01010002u, 0xFFFFFFFFu}));
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) {
         EXPECT_EQ(s.columns, (std::vector<CColumnInfo>{{0x0205829Au, 77}, {0x01010002u, -1}}));
     }},
    {"Set0 widths out of range read as 100",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         // Widths -2 and 10001 fall back to 100, while 10000 and 0 are kept; with the 16-byte row,
         // the accepted range shown runs from -1 to 10000.
         SetBinary(k, "Set0", Le32s({1, static_cast<std::uint32_t>(-2), 2, 10001, 3, 10000, 4, 0}));
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) {
         EXPECT_EQ(s.columns, (std::vector<CColumnInfo>{{1, 100}, {2, 100}, {3, 10000}, {4, 0}}));
     }},
    {"Set1 of 32 bytes",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         // One option short of the 36 bytes that are needed.
         SetBinary(k, "Set1", std::vector<std::uint8_t>(kOptions.begin(), kOptions.begin() + 32));
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) { EXPECT_EQ(s.options, COptions()); }},
    {"Set1 of 36 bytes",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         SetBinary(k, "Set1", kOptions);
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) {
         const std::int32_t expected[] = {0, 1, 0, 0, 1, 1, 1, 1, 3};
         for (std::size_t i = 0; i < COptions::kCount; ++i) {
             EXPECT_EQ(s.options[i], expected[i]) << i;
         }
         EXPECT_EQ(s.options.nLastGroupTab, 3);
         EXPECT_EQ(s.options.bFitPreview, 1);
     }},
    {"Set1 of 40 bytes",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         auto bytes = kOptions;
         // Zero-padded to one option too many: the record is refused, not cut short.
         bytes.resize(40, 0);
         SetBinary(k, "Set1", bytes);
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) { EXPECT_EQ(s.options, COptions()); }},
    {"Set3 of 6 bytes",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         // Six bytes are not a whole number of four-byte keys, so no keys are taken.
         SetBinary(k, "Set3", {1, 0, 1, 1, 2, 0});
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) { EXPECT_TRUE(s.exportTemplate.keys.empty()); }},
    {"Set4 binary empties the comment",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         // A comment stored as binary empties the comment, unlike cwd below, which keeps the start
         // folder.
         SetBinary(k, "Set4", {'a', 'b', 0});
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) { EXPECT_EQ(s.exportTemplate.comment, ""); }},
    {"Set5 of 2 bytes",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         // Two bytes are refused: the flag takes one byte, the size that a save writes.
         SetBinary(k, "Set5", {1, 1});
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) { EXPECT_EQ(s.exportTemplate.useTemplate, 0); }},
    {"cwd binary keeps the start folder",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         SetBinary(k, "cwd", {'/', 'x', 0});
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) { EXPECT_EQ(s.startFolder, "/before"); }},
    {"every value, a long comment and start folder",
     [](CSettingsKey& k) {
         k.SetDWORDValue("ver", kVersion);
         SetBinary(k, "Set0", kOneColumn);
         SetBinary(k, "Set1", kOptions);
         // Pairs of category and state: 0x0201 is 1, 0x0301 is 0.
         SetBinary(k, "Set2", Le32s({0x0201, 1, 0x0301, 0}));
         SetBinary(k, "Set3", Le32s({0x01010001u, 0x0205829Au}));
         // Long texts (600 and 408 characters) must come back whole, not cut to some buffer size.
         k.SetStringValue("Set4", std::string(600, 'c'));
         SetBinary(k, "Set5", {1});
         k.SetStringValue("cwd", "/photos/" + std::string(400, 'f'));
     },
     [](const CFrameSettings& s, ZEVUza::CTagsRegistryServer&) {
         EXPECT_EQ(s.columns, (std::vector<CColumnInfo>{{0x0205829Au, 77}}));
         EXPECT_EQ(s.options.nLastGroupTab, 3);
         EXPECT_EQ(s.categories, (std::vector<CCategoryState>{{0x0201, 1}, {0x0301, 0}}));
         EXPECT_EQ(s.exportTemplate.keys, (std::vector<TagKey>{0x01010001u, 0x0205829Au}));
         EXPECT_EQ(s.exportTemplate.comment, std::string(600, 'c'));
         EXPECT_EQ(s.exportTemplate.useTemplate, 1);
         EXPECT_EQ(s.startFolder, "/photos/" + std::string(400, 'f'));
     }},
};

using FrameSettingsTest = UiBaseTest;

TEST_F(FrameSettingsTest, LoadTable)
{
    // Each row, even one whose values are refused, must report no failures: refusing a value is
    // not a failure of the load.
    for (const SettingsRow& row : kRows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(Paths().settingsFile);
        if (row.fill) {
            WriteSettings(Paths().settingsFile, row.fill);
        }
        CFrameSettings settings = Before();
        const SettingsLoadState state = LoadFrameSettings(settings, Registry(), Paths());
        EXPECT_TRUE(state.failures.empty());
        row.check(settings, Registry());
    }
}

// Each option takes i % 3, so neighbours differ and a shift between slots would show. The folder
// holds Cyrillic and a backslash. Placement and layout hold NUL, 0xFF, newline and carriage
// return, with explicit lengths that keep the NULs, so a text round trip would damage them.
CFrameSettings EveryRecordSet()
{
    CFrameSettings s;
    s.columns = {{0x01010002u, 120}, {0x0205829Au, -1}};
    for (std::size_t i = 0; i < COptions::kCount; ++i) {
        s.options[i] = static_cast<std::int32_t>(i % 3);
    }
    s.categories = {{0x0201, 1}, {0x0405, 0}};
    s.exportTemplate = {{0x01010001u, 0x0301000Fu}, "мой шаблон", 1};
    s.startFolder = "/home/anna/Фото\\новые";
    s.placement = QByteArray("\x01\x00\xd9\xd0geometry", 12);
    s.layout = QByteArray("\x00\x00\x00\xffstate\n\r", 11);
    s.cameras.Add("Canon", "Canon EOS 20D", 1.6);
    return s;
}

TEST_F(FrameSettingsTest, RoundTripOfEveryRecord)
{
    const CFrameSettings saved = EveryRecordSet();
    // A default load state keeps no file, and an empty result means that every file was written.
    EXPECT_TRUE(SaveFrameSettings(saved, Registry(), {}, Paths()).empty());

    CFrameSettings loaded;
    const SettingsLoadState state = LoadFrameSettings(loaded, Registry(), Paths());
    EXPECT_TRUE(state.failures.empty());
    EXPECT_EQ(loaded.columns, saved.columns);
    EXPECT_EQ(loaded.options, saved.options);
    EXPECT_EQ(loaded.categories, saved.categories);
    EXPECT_EQ(loaded.exportTemplate, saved.exportTemplate);
    EXPECT_EQ(loaded.startFolder, saved.startFolder);
    EXPECT_EQ(loaded.placement, saved.placement);
    EXPECT_EQ(loaded.layout, saved.layout);
    ASSERT_EQ(loaded.cameras.items.size(), 1u);
    EXPECT_EQ(loaded.cameras.items[0].model, "Canon EOS 20D");
    EXPECT_DOUBLE_EQ(loaded.cameras.items[0].factor, 1.6);
}

TEST_F(FrameSettingsTest, PlacementAndLayoutAreTakenWhateverTheVersion)
{
    WriteSettings(Paths().settingsFile, [](CSettingsKey& k) {
        k.SetDWORDValue("ver", 0x20406);
        SetBinary(k, "Placement", {1, 2, 3});
        SetBinary(k, "Layout", {4, 5});
    });
    CFrameSettings settings;
    LoadFrameSettings(settings, Registry(), Paths());
    EXPECT_EQ(settings.placement, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(settings.layout, QByteArray("\x04\x05", 2));
}

TEST_F(FrameSettingsTest, AfterASaveEveryValueExists)
{
    CFrameSettings settings;
    LoadFrameSettings(settings, Registry(), Paths());
    ASSERT_TRUE(SaveFrameSettings(settings, Registry(), {}, Paths()).empty());

    CSettingsKey key;
    ASSERT_EQ(key.Open(Paths().settingsFile), S_OK);
    std::uint32_t version = 0;
    EXPECT_EQ(key.QueryDWORDValue("ver", version), S_OK);
    EXPECT_EQ(version, kVersion);
    std::vector<std::uint8_t> bytes;
    const std::pair<const char*, std::size_t> blocks[] = {{"Set0", 40}, {"Set1", 36},     {"Set2", 0},  {"Set3", 0},
                                                          {"Set5", 1},  {"Placement", 0}, {"Layout", 0}};
    for (const auto& [name, size] : blocks) {
        EXPECT_EQ(key.QueryBinaryValue(name, bytes), S_OK) << name;
        EXPECT_EQ(bytes.size(), size) << name;
    }
    std::string text = "x";
    EXPECT_EQ(key.QueryStringValue("Set4", text), S_OK);
    EXPECT_EQ(text, "");
    EXPECT_EQ(key.QueryStringValue("cwd", text), S_OK);
    EXPECT_EQ(text, "");
    // The camera list and the tag titles were written too.
    EXPECT_TRUE(std::filesystem::is_regular_file(Paths().cameraFile));
    EXPECT_TRUE(std::filesystem::is_regular_file(Paths().tagsFile));
    // A save never writes the program's own tag file.
    EXPECT_FALSE(std::filesystem::exists(Paths().installedTagsFile));
}

// The start folder the settings file holds now; empty when none.
std::string StoredStartFolder(const std::string& settingsFile)
{
    // A failed query leaves the folder empty, the same as no settings file.
    CSettingsKey key;
    std::string folder;
    if (SUCCEEDED(key.Open(settingsFile))) {
        key.QueryStringValue("cwd", folder);
    }
    return folder;
}

// Runs "zandrel StartUpFolder <folder>". The verb stores the folder and then
// goes on to the window; once the folder is stored, a window that is still
// open after a second is closed by force, and `runningAs` takes the program
// the process was running then. The exit status, or -1 when the program had
// to be ended.
int RunStartUpFolder(const std::string& folder, const std::string& settingsFile, std::string& runningAs)
{
    // Polls every 100 ms. Once the folder is stored, it waits through more than ten further polls
    // (about a second) before reading /proc/<pid>/exe and killing the process. -2 reports a failed
    // start or wait, so it cannot be confused with -1 for a forced end.
    std::vector<std::string> args = {std::string(ZANDREL_BIN_DIR) + "/zandrel", "StartUpFolder", folder};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -2;
    }
    int status = 0;
    int afterStored = 0;
    for (;;) {
        // WNOHANG lets each pass check the settings file between waits.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return -2;
        }
        // The && means afterStored counts only passes made after the folder was seen stored.
        if (StoredStartFolder(settingsFile) == folder && ++afterStored > 10) {
            std::error_code error;
            // Read before the kill and the reap, while /proc still has the process. On error,
            // read_symlink with an error_code gives an empty path.
            runningAs = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
            ::kill(pid, SIGKILL);
            // Reaps the killed child so that it does not linger.
            waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(100 * 1000);
    }
}

TEST_F(FrameSettingsTest, StartFolderWrittenByTheBatchVerbIsLoaded)
{
    // The program and this test find the settings file through the same
    // XDG_CONFIG_HOME, which the harness made private.
    const std::string folder = Folder() + "/Фото с пробелом";
    std::filesystem::create_directories(folder);
    CFrameSettings saved;
    saved.options.nLastGroupTab = 4;
    // Saved through the default paths the program uses. nLastGroupTab 4 lets the end of the test
    // show that the verb kept the other values.
    ASSERT_TRUE(SaveFrameSettings(saved, Registry(), {}, SettingsPaths::Default()).empty());

    std::string runningAs;
    const int status = RunStartUpFolder(folder, SettingsPaths::Default().settingsFile, runningAs);
    ASSERT_NE(status, -2) << "the program did not start";
    EXPECT_NE(status, 1) << "the verb failed";
    // zandrel handed the road to the window program beside it, whose window
    // was still open.
    EXPECT_EQ(status, -1);
    // canonical resolves the bin folder the way /proc's exe link is resolved, so the two paths can
    // match.
    EXPECT_EQ(runningAs, std::filesystem::canonical(ZANDREL_BIN_DIR).string() + "/zandrel-window");

    CFrameSettings loaded;
    LoadFrameSettings(loaded, Registry());
    EXPECT_EQ(loaded.startFolder, folder);
    EXPECT_EQ(loaded.options.nLastGroupTab, 4); // the other values stay
}

std::string CameraListText(const std::string& maker, const std::string& model, const std::string& factor)
{
    // Plain text; each caller decides the encoding, and the damaged case cuts it short.
    return "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\n<efls>\n<eflitem><maker>" + maker + "</maker><model>" + model
           + "</model><factor>" + factor + "</factor></eflitem>\n</efls>\n";
}

TEST_F(FrameSettingsTest, CameraListIsReadWithoutSettings)
{
    std::filesystem::create_directories(std::filesystem::path(Paths().cameraFile).parent_path());
    ASSERT_TRUE(testsupport::WriteFile(Paths().cameraFile, Utf16File(CameraListText("Canon", "EOS 5D", "1.000000"))));

    CFrameSettings settings;
    const SettingsLoadState state = LoadFrameSettings(settings, Registry(), Paths());
    EXPECT_TRUE(state.failures.empty());
    EXPECT_FALSE(state.keepCameraFile);
    ASSERT_EQ(settings.cameras.items.size(), 1u);
    EXPECT_EQ(settings.cameras.items[0].maker, "Canon");

    // The exit save keeps the user's camera with the ones met since.
    settings.cameras.Add("NIKON", "D70", 0.0);
    EXPECT_TRUE(SaveFrameSettings(settings, Registry(), state, Paths()).empty());
    CEflList reread;
    EXPECT_EQ(reread.LoadCameraFactors(Paths().cameraFile), S_OK);
    EXPECT_EQ(reread.items.size(), 2u);
}

TEST_F(FrameSettingsTest, DamagedFilesAreReportedAndLeftAlone)
{
    struct Damage {
        const char* name;
        std::string bytes;
    };
    // The same bytes go into both the camera file and the tag file. An empty file counts as bad
    // format, and the cut case keeps only the first 40 bytes.
    const Damage damages[] = {
        {"not XML", "this is not a camera list"},
        {"cut short", Utf16File(CameraListText("Canon", "EOS 5D", "1.0")).substr(0, 40)},
        {"empty", ""},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::filesystem::create_directories(std::filesystem::path(Paths().cameraFile).parent_path());
        std::filesystem::create_directories(std::filesystem::path(Paths().tagsFile).parent_path());
        ASSERT_TRUE(testsupport::WriteFile(Paths().cameraFile, damage.bytes));
        ASSERT_TRUE(testsupport::WriteFile(Paths().tagsFile, damage.bytes));

        CFrameSettings settings;
        const SettingsLoadState state = LoadFrameSettings(settings, Registry(), Paths());
        EXPECT_TRUE(state.keepCameraFile);
        EXPECT_TRUE(state.keepTagsFile);
        const std::vector<SettingsFailure> expected = {{Paths().tagsFile, E_IMI_BAD_FORMAT},
                                                       {Paths().cameraFile, E_IMI_BAD_FORMAT}};
        // The tag file is reported before the camera file.
        EXPECT_EQ(state.failures, expected);
        EXPECT_TRUE(settings.cameras.items.empty());

        settings.cameras.Add("NIKON", "D70", 0.0);
        // The keep flags in the state make the save leave both damaged files byte for byte, while
        // the settings file is still written.
        EXPECT_TRUE(SaveFrameSettings(settings, Registry(), state, Paths()).empty());
        EXPECT_TRUE(Text(testsupport::ReadBytes(Paths().cameraFile)) == damage.bytes);
        EXPECT_TRUE(Text(testsupport::ReadBytes(Paths().tagsFile)) == damage.bytes);
        // The settings themselves were written.
        EXPECT_TRUE(std::filesystem::is_regular_file(Paths().settingsFile));
    }
}

TEST_F(FrameSettingsTest, BlockedCameraFolderDoesNotKeepTheOtherFilesFromBeingWritten)
{
    // "Brenholt" under the data folder is a plain file: the camera folder
    // cannot be made.
    const std::filesystem::path blocked = std::filesystem::path(Paths().cameraFile).parent_path().parent_path();
    std::filesystem::create_directories(blocked.parent_path());
    ASSERT_TRUE(testsupport::WriteFile(blocked.string(), "a file"));

    CFrameSettings settings;
    LoadFrameSettings(settings, Registry(), Paths());
    settings.startFolder = "/photos";
    const std::vector<SettingsFailure> failures = SaveFrameSettings(settings, Registry(), {}, Paths());
    EXPECT_EQ(failures, (std::vector<SettingsFailure>{{Paths().cameraFile, HResultFromErrno(ENOTDIR)}}));

    CFrameSettings loaded;
    LoadFrameSettings(loaded, Registry(), Paths());
    EXPECT_EQ(loaded.startFolder, "/photos");
    EXPECT_TRUE(std::filesystem::is_regular_file(Paths().tagsFile));
    EXPECT_EQ(Text(testsupport::ReadBytes(blocked.string())), "a file");
}

TEST_F(FrameSettingsTest, UnwritableSettingsFolderIsReportedAndTheCameraListStillWritten)
{
    // "Brenholt" under the config folder is a plain file: neither the
    // settings file nor the tag file can be written there.
    const std::filesystem::path blocked = std::filesystem::path(Paths().settingsFile).parent_path();
    std::filesystem::create_directories(blocked.parent_path());
    ASSERT_TRUE(testsupport::WriteFile(blocked.string(), "a file"));

    CFrameSettings settings;
    settings.cameras.Add("Canon", "EOS 5D", 1.0);
    const std::vector<SettingsFailure> failures = SaveFrameSettings(settings, Registry(), {}, Paths());
    EXPECT_EQ(failures, (std::vector<SettingsFailure>{{Paths().settingsFile, HResultFromErrno(ENOTDIR)},
                                                      {Paths().tagsFile, HResultFromErrno(ENOTDIR)}}));
    CEflList reread;
    EXPECT_EQ(reread.LoadCameraFactors(Paths().cameraFile), S_OK);
    EXPECT_EQ(reread.items.size(), 1u);
}

TEST_F(FrameSettingsTest, TagTitlesComeFromTheUsersFileElseTheProgramsAndGoToTheUsers)
{
    const char* path = "/Exif/Image/Make";
    const TagKey key = Registry().GetTagKey(path);
    const std::string original = Registry().GetTagTitle(key);
    ZEVUza::CTagsRegNode* node = Registry().FindNodeByKey(key);
    ASSERT_NE(node, nullptr);

    // The program's own file, installed beside it.
    std::filesystem::create_directories(std::filesystem::path(Paths().installedTagsFile).parent_path());
    // The title is changed only for the write, then restored, so the title seen after the load
    // comes from the installed file.
    node->SetTitle("Installed title");
    ASSERT_TRUE(Registry().SaveTagsFile(Paths().installedTagsFile));
    const std::string installedBytes = Text(testsupport::ReadBytes(Paths().installedTagsFile));
    node->SetTitle(original);

    CFrameSettings settings;
    LoadFrameSettings(settings, Registry(), Paths());
    EXPECT_EQ(Registry().GetTagTitle(key), "Installed title");

    // The user renames the tag; the save goes beside the settings only.
    node->SetTitle("User title");
    // The save writes the user's tag file only: the installed file keeps its bytes.
    EXPECT_TRUE(SaveFrameSettings(settings, Registry(), {}, Paths()).empty());
    EXPECT_TRUE(Text(testsupport::ReadBytes(Paths().installedTagsFile)) == installedBytes);

    // Restored before the load, so the "User title" seen after it comes from the user's file,
    // which the load prefers over the installed one.
    node->SetTitle(original);
    LoadFrameSettings(settings, Registry(), Paths());
    EXPECT_EQ(Registry().GetTagTitle(key), "User title");
}

// The program's own tag titles lie beside the program users start, also when
// the window program beside it is the one that reads them.
TEST(InstalledTagsFile, NamedAfterTheProgramUsersStart)
{
    // The expectations show a trailing "-window" dropped only when it ends the name, an extension
    // replaced (viewer.bin gives viewer.tags), a dot in a folder name left alone, and an empty
    // path giving an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/zandrel/bin/zandrel", "/opt/zandrel/bin/zandrel.tags"},
        {"/opt/zandrel/bin/zandrel-window", "/opt/zandrel/bin/zandrel.tags"},
        {"/opt/photo.tools/bin/zandrel-window", "/opt/photo.tools/bin/zandrel.tags"},
        {"/opt/photo.tools/bin/zandrel", "/opt/photo.tools/bin/zandrel.tags"},
        {"/usr/bin/viewer.bin", "/usr/bin/viewer.tags"},
        {"/usr/bin/zandrel-window-old", "/usr/bin/zandrel-window-old.tags"},
        {"", ""},
    };
    for (const auto& [program, tags] : cases) {
        EXPECT_EQ(InstalledTagsFileFor(program), tags) << program;
    }
}

} // namespace

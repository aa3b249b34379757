// Loading and saving the frame's settings: the settings file, the camera list
// and the tag-dictionary file. The frame loads once while it is created (after
// its tag registry is built) and saves once when it closes (after both workers
// have stopped).
//
// Values of the settings file (numbers little-endian):
//
//   name         type     content                        taken on load when
//   "ver"        dword    0x20407                        -  (gate: no other value below is
//                                                           taken unless it is exactly this)
//   "Set0"       binary   n x 8: columns {key, width}   size a multiple of 8
//   "Set1"       binary   36: the option block           size exactly 36
//   "Set2"       binary   n x 8: category states         size a multiple of 8
//   "Set3"       binary   n x 4: template keys           size a multiple of 4
//   "Set4"       string   template comment               a text; otherwise the comment is empty
//   "Set5"       binary   1: use-template flag           size exactly 1
//   "cwd"        string   start folder                   a text (whatever "ver" holds); otherwise
//                                                           the folder stays
//   "Placement"  binary   the frame's geometry           present (whatever "ver" holds)
//   "Layout"     binary   the panes' dock state          present (whatever "ver" holds)
//
// A value that is missing or of the wrong type or size leaves its record at
// its default. A column width below -1 or above 10000 reads as 100. With no
// column after loading, the five default columns are set (file name, focal
// length, exposure time, aperture, flash; 100 pixels each).
//
// Files:
//   settings      $XDG_CONFIG_HOME/Brenholt/Zandrel.conf (CSettingsKey)
//   tag titles    Zandrel.tags beside the settings file; read from the
//                 program's own zandrel.tags (beside the executable) when the
//                 user has none yet; written only beside the settings file
//   camera list   $XDG_DATA_HOME/Brenholt/Zandrel/efl.xml (~/.local/share)
//
// The camera list is read whenever it exists. A camera list or tag file that
// exists but cannot be read is reported by the load and left untouched by the
// save of that session, so the user's data is never replaced by one session's.
// The save writes the three files independently: one that fails does not keep
// the others from being written.
#pragma once

#include "platform/HResult.h"
#include "ui/model/SettingsRecords.h"

#include <string>
#include <vector>

namespace ZEVUza {
class CTagsRegistryServer;
}

constexpr std::uint32_t SETTINGS_VERSION = 0x20407;

struct SettingsPaths {
    std::string settingsFile;
    std::string tagsFile;          // the user's tag titles (read and written)
    std::string installedTagsFile; // the program's own tag titles (only read; installed
                                   // in share/zandrel); may be empty
    std::string cameraFile;

    // The places of a normal run (from the environment and the executable).
    static SettingsPaths Default();
};

// The program's own tag titles for the program file `program`: its path with
// the extension replaced by ".tags". The window program reads those of the
// program users start, which hands the window roads to it: "zandrel.tags"
// beside it. Empty for an empty path.
std::string InstalledTagsFileFor(const std::string& program);

// One file that could not be read or written: which, and the system error
// (or E_IMI_BAD_FORMAT for a file that is not what it should be).
struct SettingsFailure {
    std::string file;
    HRESULT result = S_OK;
    bool operator==(const SettingsFailure&) const = default;
};

// What a load found and the save must respect.
struct SettingsLoadState {
    std::vector<SettingsFailure> failures; // files that exist but did not read
    bool keepCameraFile = false;           // the camera list exists and did not read
    bool keepTagsFile = false;             // the user's tag file exists and did not read
};

// Fills `settings` (which should hold the defaults) and loads the tag titles
// into `registry`. Answers what did not read.
SettingsLoadState LoadFrameSettings(CFrameSettings& settings, ZEVUza::CTagsRegistryServer& registry,
                                    const SettingsPaths& paths = SettingsPaths::Default());

// Writes the settings file, the camera list and the tag file (each left alone
// where `state` says so). Answers every failure; empty when all was written.
std::vector<SettingsFailure> SaveFrameSettings(const CFrameSettings& settings,
                                               const ZEVUza::CTagsRegistryServer& registry,
                                               const SettingsLoadState& state,
                                               const SettingsPaths& paths = SettingsPaths::Default());

// Creates every missing folder of `path` (of its folder part when `isFile`);
// S_OK when the folder exists afterwards, else the system error.
HRESULT CreateDirectoryPath(const std::string& path, bool isFile);

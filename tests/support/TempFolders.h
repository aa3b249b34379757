// Private folders for tests: temporary folders that go away with everything
// in them, and a private home (HOME, the XDG folders and TMPDIR) so that no
// test reads or writes the user's own settings, Trash or temporary files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Makes "<TMPDIR or /tmp>/<prefix>-XXXXXX" (or the same under `base`), mode
// 0700. Its path, or an empty text with a test failure.
std::string MakeTempFolder(const std::string& prefix, const std::string& base = {});

// Removes a tree without following links; immutable and append-only flags
// that a failed test left behind are cleared first. False when something
// could not be removed.
bool RemoveTree(const std::string& path);

// A new empty temporary folder, removed with its content when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "zandrel-test", const std::string& base = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // <folder>/<name>
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The folder of the whole test program, with a private home inside (as
// ScopedHome, its XDG folders made): made at the first call, which names it
// and runs `prepare` on it once; removed when the program ends.
const std::string& ProgramFolder(const std::string& prefix,
                                 const std::function<void(const std::string&)>& prepare = {});

// Has `programFolder` (a function that returns ProgramFolder(...)) called
// before the first test runs, so that the folder and the settings its
// `prepare` makes are in place for every test. For a namespace-scope constant
// of the test program: `const bool g_folder = testsupport::MakeBeforeTests(&TempDir);`
bool MakeBeforeTests(const std::string& (*programFolder)());

// The folders of a private home below a root folder.
struct HomeFolders {
    std::string home;       // <root>/home: HOME
    std::string configHome; // <root>/home/.config: XDG_CONFIG_HOME
    std::string dataHome;   // <root>/home/.local/share: XDG_DATA_HOME
    std::string cacheHome;  // <root>/home/.cache: XDG_CACHE_HOME
    std::string runtimeDir; // <root>/runtime: XDG_RUNTIME_DIR
    std::string tmp;        // <root>/tmp: TMPDIR
};

// Points HOME, the XDG folders and TMPDIR into `root` for its lifetime and
// puts the old values back afterwards. The home and temporary folders are
// made (mode 0700); the XDG folders only with `makeXdgFolders`, so that code
// which must make them itself is seen to do so.
class ScopedHome {
public:
    explicit ScopedHome(const std::string& root, bool makeXdgFolders = false);
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    const HomeFolders& Folders() const { return m_folders; }
    // The environment entries ("NAME=value") of the home, for a child program.
    std::vector<std::string> Environment() const;

private:
    HomeFolders m_folders;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace testsupport

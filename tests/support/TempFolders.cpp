/*
 * Makes private temporary folders for tests, removes them, and points HOME, the XDG variables and
 * TMPDIR into them. MakeTempFolder fills a mkdtemp pattern under `base` or TMPDIR. RemoveTree
 * walks the tree depth-first with nftw, and clears the immutable and append-only flags of each
 * entry before removing it. ProgramFolder keeps one function-local static holder: its first call
 * makes the folder, installs a ScopedHome with the XDG folders and runs `prepare`. At exit the
 * holder puts the environment back, then removes the tree, but only in the process that made it.
 * MakeBeforeTests registers a gtest environment whose SetUp makes that first call before any test
 * runs.
 */
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ftw.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {
namespace {

void ClearInodeFlags(const char* path)
{
    // O_NOFOLLOW keeps a symbolic link from being opened in place of the link itself. O_NONBLOCK
    // keeps a FIFO from blocking the open. When the open fails, the flags are left alone and the
    // remove is still tried.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return;
    }
    int flags = 0;
    // Writes back only when one of the two flags is set. The result of the set is ignored: if
    // clearing fails, the remove that follows fails and RemoveTree returns false.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

// The nftw callback. A non-zero return ends the walk, and nftw passes it on. Under FTW_DEPTH the
// children come before their directory, so `remove` only meets directories that are already empty.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ClearInodeFlags(path);
    return ::remove(path);
}

bool MakeFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories makes any missing parents with the default mode; only the last folder
    // gets 0700. A folder that already exists also counts as made.
    return !ec && ::chmod(path.c_str(), 0700) == 0;
}

// The program's folder and its home, taken away at the program's end (not
// at the end of a child process it forked).
struct ProgramFolderHolder {
    std::string path;
    std::optional<ScopedHome> home;
    // Taken when the holder is built at the first ProgramFolder call. A forked child that exits
    // normally runs this destructor too, and this check keeps it from deleting its parent's
    // folder.
    pid_t owner = ::getpid();
    ~ProgramFolderHolder()
    {
        // Restores HOME, the XDG variables and TMPDIR before the folders they named are removed.
        home.reset();
        if (::getpid() == owner) {
            RemoveTree(path);
        }
    }
};

} // namespace

std::string MakeTempFolder(const std::string& prefix, const std::string& base)
{
    std::string parent = base;
    if (parent.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or relative TMPDIR falls back to /tmp. For example, TMPDIR=tmp gives
        // "/tmp/<prefix>-XXXXXX".
        parent = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    }
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, in the string's own buffer.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make " << pattern << ": " << std::strerror(errno);
        // An empty path makes RemoveTree do nothing, so a TempFolder whose folder failed removes
        // nothing.
        return {};
    }
    return pattern;
}

bool RemoveTree(const std::string& path)
{
    // Up to 32 open descriptors during the walk. FTW_PHYS lists links as links and does not follow
    // them. An empty path counts as removed.
    return path.empty() || ::nftw(path.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

TempFolder::TempFolder(const std::string& prefix, const std::string& base) : m_path(MakeTempFolder(prefix, base)) {}

TempFolder::~TempFolder()
{
    RemoveTree(m_path);
}

const std::string& ProgramFolder(const std::string& prefix, const std::function<void(const std::string&)>& prepare)
{
    // Made at the first call and destroyed at program exit; later calls return the same path and
    // ignore `prepare`.
    static ProgramFolderHolder holder;
    if (holder.path.empty()) {
        holder.path = MakeTempFolder(prefix);
        if (holder.path.empty()) {
            // Every later test relies on this folder and on the environment below it, so the
            // program stops rather than going on.
            std::abort();
        }
        // Sets HOME, the XDG variables and TMPDIR of the whole process to folders inside the
        // program folder, before `prepare` runs.
        holder.home.emplace(holder.path, true);
        if (prepare) {
            prepare(holder.path);
        }
    }
    return holder.path;
}

namespace {

class ProgramFolderEnvironment : public ::testing::Environment {
public:
    explicit ProgramFolderEnvironment(const std::string& (*programFolder)()) : m_programFolder(programFolder) {}
    void SetUp() override { m_programFolder(); }

private:
    const std::string& (*m_programFolder)();
};

} // namespace

bool MakeBeforeTests(const std::string& (*programFolder)())
{
    // gtest takes ownership of the environment and returns it, so this is always true; the value
    // only serves to initialise a namespace-scope constant.
    return ::testing::AddGlobalTestEnvironment(new ProgramFolderEnvironment(programFolder)) != nullptr;
}

ScopedHome::ScopedHome(const std::string& root, bool makeXdgFolders)
{
    m_folders.home = root + "/home";
    m_folders.configHome = m_folders.home + "/.config";
    m_folders.dataHome = m_folders.home + "/.local/share";
    m_folders.cacheHome = m_folders.home + "/.cache";
    m_folders.runtimeDir = root + "/runtime";
    m_folders.tmp = root + "/tmp";
    // Only the home and tmp folders are always made.
    std::vector<std::string> made = {m_folders.home, m_folders.tmp};
    if (makeXdgFolders) {
        made.insert(made.end(), {m_folders.configHome, m_folders.dataHome, m_folders.cacheHome, m_folders.runtimeDir});
    }
    for (const std::string& folder : made) {
        if (!MakeFolder(folder)) {
            ADD_FAILURE() << "cannot make " << folder;
        }
    }
    // Each entry is "NAME=value". The old value is read before setenv overwrites it, and the text
    // after '=' becomes the new value.
    for (const std::string& entry : Environment()) {
        const std::string name = entry.substr(0, entry.find('='));
        const char* value = std::getenv(name.c_str());
        // nullopt records that the variable was unset, so the destructor unsets it instead of
        // setting it to an empty text.
        m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        ::setenv(name.c_str(), entry.c_str() + name.size() + 1, 1);
    }
}

ScopedHome::~ScopedHome()
{
    // Each of the six names was saved once, so each is restored once.
    for (const auto& [name, value] : m_saved) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

std::vector<std::string> ScopedHome::Environment() const
{
    return {"HOME=" + m_folders.home,
            "XDG_CONFIG_HOME=" + m_folders.configHome,
            "XDG_DATA_HOME=" + m_folders.dataHome,
            "XDG_CACHE_HOME=" + m_folders.cacheHome,
            "XDG_RUNTIME_DIR=" + m_folders.runtimeDir,
            "TMPDIR=" + m_folders.tmp};
}

} // namespace testsupport

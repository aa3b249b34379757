// Shared pieces of the file-operation tests: a private test folder that HOME,
// XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR point into, file helpers, the
// immutable and append-only flags, and a tmpfs for "another device".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <ftw.h>
#include <linux/fs.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace fstest {

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    ASSERT_TRUE(out.good()) << path;
}

inline bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Names in a folder, sorted; empty when it does not exist.
inline std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> ImiFiles(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : ListDir(dir))
        if (name.rfind("IMI", 0) == 0 || (name[0] == '.' && name.find(".IMI") != std::string::npos))
            found.push_back(name);
    return found;
}

// Bytes of a given length that differ from run to run of `seed`.
inline std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Sets or clears an inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL) as chattr does.
// Returns 0, or the errno of a file system that has no such flags.
inline int SetInodeFlag(const std::string& path, int flag, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int flags = 0;
    int err = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        err = errno;
    } else {
        flags = on ? (flags | flag) : (flags & ~flag);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            err = errno;
    }
    ::close(fd);
    return err;
}

// Clears the flag again when it goes out of scope.
class InodeFlagGuard {
public:
    InodeFlagGuard(std::string path, int flag) : m_path(std::move(path)), m_flag(flag)
    {
        m_error = SetInodeFlag(m_path, m_flag, true);
    }
    ~InodeFlagGuard()
    {
        if (m_error == 0)
            SetInodeFlag(m_path, m_flag, false);
    }
    int Error() const { return m_error; }

private:
    std::string m_path;
    int m_flag;
    int m_error;
};

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // Flags set by a failed test would keep the tree alive.
    SetInodeFlag(path, FS_IMMUTABLE_FL | FS_APPEND_FL, false);
    return ::remove(path);
}

// A private folder for one test, with HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and
// TMPDIR inside it. The data folder is not created: the code under test must.
class TestHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            m_cwd = cwd;
        const char* tmp = std::getenv("TMPDIR");
        std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
        std::string pattern = base + "/zandrel-fsops-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(::mkdtemp(name.data()), nullptr) << std::strerror(errno);
        root = name.data();
        home = root + "/home";
        dataHome = home + "/.local/share";
        configHome = home + "/.config";
        work = root + "/work";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/tmp").c_str(), 0700), 0);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    }

    void TearDown() override
    {
        if (!mountPoint.empty())
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        if (!root.empty())
            ::nftw(root.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS);
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        if (!m_cwd.empty())
            (void)!::chdir(m_cwd.c_str());
    }

    std::string HomeTrash() const { return dataHome + "/Trash"; }

    // A tmpfs inside the test folder: a folder on another device. Empty when
    // mounting is not allowed here (then the test skips).
    std::string MountTmpfs()
    {
        const std::string dir = root + "/mnt";
        ::mkdir(dir.c_str(), 0755);
        if (::mount("zandrel-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0755") != 0)
            return {};
        mountPoint = dir;
        return dir;
    }

    std::string root, home, dataHome, configHome, work, mountPoint;

private:
    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    std::string m_cwd;
};

// Runs `body` in a forked child and returns its exit status (or -signal).
template <typename Body>
int RunInChild(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1000;
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace fstest

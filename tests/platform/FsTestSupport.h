// Shared pieces of the file-operation tests: a private test folder that HOME,
// the XDG folders and TMPDIR point into, the immutable and append-only flags,
// and a tmpfs for "another device".
#pragma once

#include "tests/support/Files.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fstest {

using testsupport::Exists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

inline std::vector<std::string> ImiFiles(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : ListDir(dir)) {
        if (name.rfind("IMI", 0) == 0 || (name[0] == '.' && name.find(".IMI") != std::string::npos)) {
            found.push_back(name);
        }
    }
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
    if (fd < 0) {
        return errno;
    }
    int flags = 0;
    int err = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        err = errno;
    } else {
        flags = on ? (flags | flag) : (flags & ~flag);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
            err = errno;
        }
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
        if (m_error == 0) {
            SetInodeFlag(m_path, m_flag, false);
        }
    }
    int Error() const { return m_error; }

private:
    std::string m_path;
    int m_flag;
    int m_error;
};

// A private folder for one test, with HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and
// TMPDIR inside it. The data folder is not created: the code under test must.
class TestHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) {
            m_cwd = cwd;
        }
        root = testsupport::MakeTempFolder("zandrel-fsops");
        ASSERT_FALSE(root.empty());
        m_home.emplace(root);
        home = m_home->Folders().home;
        dataHome = m_home->Folders().dataHome;
        configHome = m_home->Folders().configHome;
        work = root + "/work";
        ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    }

    void TearDown() override
    {
        if (!mountPoint.empty()) {
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        }
        testsupport::RemoveTree(root);
        m_home.reset();
        if (!m_cwd.empty()) {
            (void)!::chdir(m_cwd.c_str());
        }
    }

    std::string HomeTrash() const { return dataHome + "/Trash"; }

    // A tmpfs inside the test folder: a folder on another device. Empty when
    // mounting is not allowed here (then the test skips).
    std::string MountTmpfs()
    {
        const std::string dir = root + "/mnt";
        ::mkdir(dir.c_str(), 0755);
        if (::mount("zandrel-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0755") != 0) {
            return {};
        }
        mountPoint = dir;
        return dir;
    }

    std::string root, home, dataHome, configHome, work, mountPoint;

private:
    std::optional<testsupport::ScopedHome> m_home;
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
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1000;
    }
    if (WIFSIGNALED(status)) {
        return -WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

} // namespace fstest

#include "platform/FileLock.h"

#include "platform/FsUtil.h"
#include "platform/PlatformText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kPoll{20};

// The files this process holds locked. flock locks belong to open files, so
// a second lock of this process on a file it holds would wait for itself:
// it fails at once instead.
std::mutex g_heldMutex;
std::set<std::pair<dev_t, ino_t>> g_held;

bool HeldHere(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(g_heldMutex);
    return g_held.count({st.st_dev, st.st_ino}) != 0;
}

int OpenForLock(const std::string& path)
{
    // Reading is enough for flock; O_NONBLOCK: a FIFO must not hold us up.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

} // namespace

FileLock::FileLock(FileLock&& other) noexcept : m_fd(other.m_fd), m_device(other.m_device), m_inode(other.m_inode)
{
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        m_device = other.m_device;
        m_inode = other.m_inode;
        other.m_fd = -1;
    }
    return *this;
}

void FileLock::Release()
{
    if (m_fd >= 0) {
        {
            std::lock_guard<std::mutex> guard(g_heldMutex);
            g_held.erase({m_device, m_inode});
        }
        // Closing the only descriptor of the open file gives the lock up.
        ::close(m_fd);
        m_fd = -1;
    }
}

bool FileLock::Holds(dev_t device, ino_t inode) const
{
    return m_fd >= 0 && m_device == device && m_inode == inode;
}

HRESULT FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait, std::string* message)
{
    Release();
    const auto fail = [&](HRESULT hr, const std::string& why) {
        if (message != nullptr) {
            *message = path + ": " + why;
        }
        return hr;
    };
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int fd = -1;
    // The file opened (an open file's device and inode never change).
    struct stat locked {};
    for (;;) {
        if (fd < 0) {
            fd = OpenForLock(path);
            if (fd < 0) {
                const int err = errno;
                return fail(HResultFromErrno(err), PlatformText(TextId::LockCannotOpen, {FsUtil::ErrnoText(err)}));
            }
            if (::fstat(fd, &locked) != 0) {
                const int err = errno;
                ::close(fd);
                return fail(HResultFromErrno(err), PlatformText(TextId::LockCannotExamine, {FsUtil::ErrnoText(err)}));
            }
            if (HeldHere(locked)) {
                ::close(fd);
                return fail(E_FILE_IN_USE, PlatformText(TextId::LockOwnWriter, {}));
            }
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The file locked must still be the one the path names: a writer
            // that held it may have put its new file in its place meanwhile.
            struct stat named {};
            if (::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
                std::lock_guard<std::mutex> guard(g_heldMutex);
                if (g_held.insert({locked.st_dev, locked.st_ino}).second) {
                    m_fd = fd;
                    m_device = locked.st_dev;
                    m_inode = locked.st_ino;
                    return S_OK;
                }
            }
            ::close(fd);
            fd = -1;
            continue;
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd);
            return fail(HResultFromErrno(err), PlatformText(TextId::LockCannotLock, {FsUtil::ErrnoText(err)}));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(wait).count();
            char waited[32];
            std::snprintf(waited, sizeof waited, "%g", seconds);
            return fail(E_FILE_IN_USE, PlatformText(TextId::LockOtherWriter, {waited}));
        }
        std::this_thread::sleep_for(kPoll);
    }
}

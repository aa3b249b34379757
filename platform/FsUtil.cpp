/*
 * Linux file system helpers: path splitting and joining, locked temporary files and folders, full
 * reads and writes, and a few environment lookups. A temporary is named "." + name + ".IMI" + six
 * random characters beside its target and is locked with flock when it is made. Hold keeps a
 * duplicate descriptor for it in a process-wide map, so the lock lasts until RenameTemp,
 * RemoveTemp, RemoveTempFolder or ReleaseTemp drops it. RemoveStrayTemp relies on that lock: a
 * temporary whose lock it can take is taken to have no live owner and is removed. ReadAll and
 * ReadAllAt consult a settable fault hook before reading, and ErrnoText a settable text source.
 */
#include "platform/FsUtil.h"
#include "platform/PlatformText.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <pwd.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace FsUtil {

// Trailing slashes are dropped first, so "a/b/" gives "a", and slashes before the last part go
// too: "a//b" gives "a". A path without a slash gives ".", and one directly under the root gives
// "/".
std::string DirName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    p.resize(slash);
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    return p;
}

// Trailing slashes are ignored, so "a/b/" gives "b"; "/" stays "/", and a text without a slash,
// the empty one included, is returned as it is.
std::string BaseName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const auto slash = p.rfind('/');
    if (slash == std::string::npos || p == "/") {
        return p;
    }
    return p.substr(slash + 1);
}

std::string CutUtf8(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // text[end] is the first byte that would be dropped; while it is a UTF-8 continuation byte
    // (10xxxxxx), the cut moves back, so no character is split. Example: "é" is C3 A9, and a limit
    // of 1 finds A9 at index 1 and cuts to the empty text.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

namespace {

constexpr const char* kTempMark = ".IMI";
constexpr std::size_t kTempRandom = 6; // mkstemp's XXXXXX

// ".<name>.IMI", the name cut so that the random part still fits.
std::string TempPrefix(const std::string& name)
{
    // 1 for the leading dot, 4 for ".IMI" and 6 for the random part: with a NAME_MAX of 255 the
    // name keeps at most 244 bytes, and the whole entry still fits in one name.
    const std::size_t fixed = 1 + std::strlen(kTempMark) + kTempRandom;
    return "." + CutUtf8(name, NAME_MAX - fixed) + kTempMark;
}

} // namespace

std::string TempPatternBeside(const std::string& path)
{
    // Example: "/d/photo.jpg" gives "/d/.photo.jpg.IMIXXXXXX".
    return JoinPath(DirName(path), TempPrefix(BaseName(path)) + std::string(kTempRandom, 'X'));
}

bool IsTempNameOf(const std::string& entry, const std::string& name)
{
    const std::string prefix = TempPrefix(name);
    // The prefix must match exactly and be followed by exactly six characters; what those six are
    // is not checked.
    return entry.size() == prefix.size() + kTempRandom && entry.compare(0, prefix.size(), prefix) == 0;
}

bool IsTempName(const std::string& entry)
{
    const std::size_t mark = std::strlen(kTempMark);
    // Twelve characters at least: the dot, one character of the name, ".IMI" and the six random
    // ones.
    if (entry.size() < 2 + mark + kTempRandom || entry[0] != '.') {
        return false;
    }
    const std::size_t random = entry.size() - kTempRandom;
    if (entry.compare(random - mark, mark, kTempMark) != 0) {
        return false;
    }
    for (std::size_t i = random; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

namespace {

// Random letters and digits over the pattern's six X.
void FillRandomName(std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so no lock is taken. It is seeded from getrandom, or from
    // std::random_device when getrandom does not give all eight bytes.
    thread_local std::mt19937_64 random = [] {
        std::uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
            seed = std::random_device{}();
        }
        return std::mt19937_64(seed);
    }();
    std::uint64_t bits = random();
    // One 64-bit draw is read as base-62 digits, the lowest first: six of them need 62^6, about
    // 5.7e10 values, far below 2^64.
    for (std::size_t i = name.size() - kTempRandom; i < name.size(); ++i) {
        name[i] = kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
}

// The held temporary files: their paths and the descriptors that keep
// their locks.
struct TempHolds {
    std::mutex mutex;
    std::map<std::string, int> held;
};
TempHolds& Holds()
{
    static TempHolds* holds = new TempHolds; // never destroyed: used until the very end
    return *holds;
}

void Hold(int fd, const std::string& path)
{
    // The duplicate shares the open file, and with it the flock lock, so the lock lasts while
    // either descriptor is open and the caller may close its own.
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) {
        return; // the lock stays while the caller's descriptor does
    }
    TempHolds& holds = Holds();
    std::lock_guard<std::mutex> lock(holds.mutex);
    int& slot = holds.held[path];
    // A path held again has its older duplicate closed first, so each path keeps one descriptor.
    if (slot > 0) {
        ::close(slot);
    }
    slot = kept;
}

// The unnamed road of CreateTempFile; -1 where it is not open to us.
int CreateUnnamedThenLink(std::string& pattern)
{
    // O_TMPFILE makes a file with no name in the pattern's folder; where the kernel or file system
    // does not offer it, the open fails and the plain road is taken.
    const int fd = ::open(DirName(pattern).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    // Locked before anyone can see it by its name.
    ::flock(fd, LOCK_EX | LOCK_NB);
    char self[40];
    // /proc/self/fd/<fd> names the unnamed file, and linkat with AT_SYMLINK_FOLLOW gives that file
    // the chosen name; 40 bytes hold the path for any int descriptor.
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    std::string name = pattern;
    // Up to 100 random names are tried while the name is taken (EEXIST); any other error stops at
    // once. The pattern is rewritten only on success.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillRandomName(name);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            pattern = name;
            return fd;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    ::close(fd);
    return -1;
}

} // namespace

int CreateTempFile(std::string& pattern)
{
    const std::string tail(kTempRandom, 'X');
    // The pattern must end in six X; otherwise errno is EINVAL and the result is -1.
    if (pattern.size() < kTempRandom || pattern.compare(pattern.size() - kTempRandom, kTempRandom, tail) != 0) {
        errno = EINVAL;
        return -1;
    }
    const int fd = CreateUnnamedThenLink(pattern);
    if (fd >= 0) {
        Hold(fd, pattern);
        return fd;
    }
    // Any failure of the unnamed road is met again, and reported, by the
    // plain one.
    std::string name = pattern;
    // Here the file has its name from the start and is locked only after mkostemp returns. On
    // failure errno is mkostemp's and the pattern is left unchanged.
    const int made = ::mkostemp(name.data(), O_CLOEXEC);
    if (made >= 0) {
        pattern = std::move(name);
        ::flock(made, LOCK_EX | LOCK_NB);
        Hold(made, pattern);
    }
    return made;
}

void ReleaseTemp(const std::string& temp)
{
    TempHolds& holds = Holds();
    std::lock_guard<std::mutex> lock(holds.mutex);
    const auto it = holds.held.find(temp);
    // Closing the held duplicate gives the lock up once the caller's own descriptor is closed as
    // well; a path that is not held does nothing.
    if (it != holds.held.end()) {
        ::close(it->second);
        holds.held.erase(it);
    }
}

int RenameTemp(const std::string& temp, const std::string& target)
{
    // On a failed rename the temporary keeps its hold, and so its lock.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return -1;
    }
    ReleaseTemp(temp);
    return 0;
}

int RemoveTemp(const std::string& temp)
{
    const int result = ::unlink(temp.c_str());
    // The errno of unlink is kept across ReleaseTemp, whose close may change it.
    const int err = errno;
    ReleaseTemp(temp);
    errno = err;
    return result;
}

int CreateTempFolder(std::string& pattern)
{
    std::string name = pattern;
    if (::mkdtemp(name.data()) == nullptr) {
        return -1;
    }
    // O_NOFOLLOW refuses a link put in place of the new folder. On failure the folder is removed
    // and the first error stays in errno.
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        ::rmdir(name.c_str());
        errno = err;
        return -1;
    }
    // Only the held duplicate is kept; the lock stays with it after the close below.
    Hold(fd, name);
    ::close(fd);
    pattern = std::move(name);
    return 0;
}

namespace {

// Removes the regular files in the open folder `fd`; false with errno set
// at the first entry that is anything else or cannot be removed.
bool EmptyFolder(int fd)
{
    // fdopendir takes over the descriptor it gets, and closedir closes it, so a duplicate is
    // listed and the caller's `fd` stays open.
    const int listed = ::dup(fd);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return false;
    }
    bool emptied = true;
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = false;
            break;
        }
        // Only regular files are removed; a subfolder, a link or any other entry stops the
        // emptying with ENOTEMPTY, and the folder is kept.
        if (!S_ISREG(st.st_mode)) {
            errno = ENOTEMPTY;
            emptied = false;
            break;
        }
        if (::unlinkat(fd, name.c_str(), 0) != 0) {
            emptied = false;
            break;
        }
    }
    // The errno of the failing step is kept across closedir.
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return emptied;
}

} // namespace

int RemoveTempFolder(const std::string& folder)
{
    // -1 when the folder cannot be opened or emptied, else the result of rmdir; the hold is
    // released in every case.
    int result = -1;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (EmptyFolder(fd)) {
            result = ::rmdir(folder.c_str());
        }
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    const int err = errno;
    ReleaseTemp(folder);
    errno = err;
    return result;
}

void RemoveHeldTempFiles()
{
    TempHolds& holds = Holds();
    std::lock_guard<std::mutex> lock(holds.mutex);
    // Each held path is unlinked under the lock; the map and its descriptors are kept, so the
    // locks last until the process ends.
    for (const auto& [path, fd] : holds.held) {
        ::unlink(path.c_str());
    }
}

StrayTemp RemoveStrayTemp(const std::string& path, std::string& message)
{
    // O_NOFOLLOW: a link is not followed to something else; O_NONBLOCK: a FIFO does not hold up
    // the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            return StrayTemp::InUse; // renamed or removed by its owner meanwhile
        }
        message = PlatformText(TextId::FileCannotExamine, {path, ErrnoText(err)});
        return StrayTemp::Failed;
    }
    // The outcome stays Failed unless a step below decides otherwise. The lock is taken before
    // anything is removed, and lstat then checks that the name still names the locked file.
    StrayTemp outcome = StrayTemp::Failed;
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd, &locked) != 0 || !(S_ISREG(locked.st_mode) || S_ISDIR(locked.st_mode))) {
        message = PlatformText(TextId::FileNotRegular, {path});
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK: the owner still holds its lock, so the file is left alone.
        if (errno == EWOULDBLOCK) {
            outcome = StrayTemp::InUse;
        } else {
            message = PlatformText(TextId::FileCannotLock, {path, ErrnoText(errno)});
        }
    } else if (::lstat(path.c_str(), &named) != 0 || named.st_dev != locked.st_dev || named.st_ino != locked.st_ino) {
        outcome = StrayTemp::InUse; // its owner put it in place meanwhile
    } else if (S_ISDIR(locked.st_mode) && (!EmptyFolder(fd) || ::rmdir(path.c_str()) != 0)) {
        message = PlatformText(TextId::FileCannotRemove, {path, ErrnoText(errno)});
    } else if (!S_ISDIR(locked.st_mode) && ::unlink(path.c_str()) != 0) {
        message = PlatformText(TextId::FileCannotRemove, {path, ErrnoText(errno)});
    } else {
        outcome = StrayTemp::Removed;
    }
    ::close(fd);
    return outcome;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    // An empty first part gives `b` alone, and a slash already at the end of `a` is not doubled:
    // "/" and "x" give "/x".
    if (a.empty()) {
        return b;
    }
    if (a.back() == '/') {
        return a + b;
    }
    return a + "/" + b;
}

std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path.front() == '/') {
        return path;
    }
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
        return path;
    }
    // A leading "./" is dropped before the path is joined to the current folder.
    const std::string joined = JoinPath(cwd, path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
    std::free(cwd);
    // The folder part as it really is ("../" and links resolved), the last
    // part as given (a link there stays the link).
    const std::string base = BaseName(joined);
    // Example: in /home/u, "../a/pic" joins to "/home/u/../a/pic"; its folder "/home/u/../a"
    // resolves to "/home/a", giving "/home/a/pic". A last part of "." or ".." resolves the whole
    // path. Where realpath fails, as for a missing folder, the joined path is returned unresolved.
    char* real = ::realpath((base == "." || base == ".." ? joined : DirName(joined)).c_str(), nullptr);
    if (real == nullptr) {
        return joined;
    }
    const std::string absolute = base == "." || base == ".." ? std::string(real) : JoinPath(real, base);
    std::free(real);
    return absolute;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // -1 for any character that is not a hexadecimal digit.
    return -1;
}

namespace {
std::atomic<ErrnoTextSource> g_errnoTextSource{nullptr};
} // namespace

void SetErrnoTextSource(ErrnoTextSource source)
{
    // Atomic, so a source can be set while other threads ask for texts.
    g_errnoTextSource.store(source);
}

std::string ErrnoText(int err)
{
    if (const ErrnoTextSource source = g_errnoTextSource.load()) {
        // A source that returns null leaves the text to the system.
        if (const char* own = source(err)) {
            return own;
        }
    }
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be in the buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    // A null text falls back to the generic text with the error number.
    return text ? std::string(text) : PlatformText(TextId::ResultOther, {std::to_string(err)});
}

HRESULT WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            // EINTR retries; a partial write advances the pointer and writes the rest.
            if (errno == EINTR) {
                continue;
            }
            return HResultFromLastError();
        }
        // A write of zero bytes would make the loop spin forever, so it is reported as EIO.
        if (n == 0) {
            return HResultFromErrno(EIO);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return S_OK;
}

namespace {

std::atomic<ReadFaultHook> g_readFault{nullptr};

} // namespace

void SetReadFaultHook(ReadFaultHook hook)
{
    g_readFault.store(hook);
}

int ReadFault(int fd, off_t offset)
{
    const ReadFaultHook hook = g_readFault.load(std::memory_order_relaxed);
    // 0, taken as success, when no hook is set.
    return hook != nullptr ? hook(fd, offset) : 0;
}

namespace {

// Reads until `size` bytes are in or the file ends: at the file's position
// where `offset` is negative, else from `offset` on.
HRESULT ReadLoop(int fd, unsigned char* p, std::size_t size, off_t offset, std::size_t& got)
{
    got = 0;
    while (got < size) {
        // pread leaves the descriptor's position untouched, so a descriptor whose position is
        // shared can be read this way.
        const ssize_t n = offset < 0 ? ::read(fd, p + got, size - got)
                                     : ::pread(fd, p + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return HResultFromLastError();
        }
        // End of file stops the loop with S_OK and a short `got`; the caller compares it with
        // `size`.
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return S_OK;
}

} // namespace

HRESULT ReadAll(int fd, void* data, std::size_t size, std::size_t& got)
{
    got = 0;
    // The current position is asked for only when a hook is set, so the hook is told where the
    // read starts.
    if (g_readFault.load(std::memory_order_relaxed) != nullptr) {
        if (const int err = ReadFault(fd, ::lseek(fd, 0, SEEK_CUR)); err != 0) {
            return HResultFromErrno(err);
        }
    }
    return ReadLoop(fd, static_cast<unsigned char*>(data), size, -1, got);
}

HRESULT ReadAllAt(int fd, void* data, std::size_t size, off_t offset, std::size_t& got)
{
    got = 0;
    if (const int err = ReadFault(fd, offset); err != 0) {
        return HResultFromErrno(err);
    }
    return ReadLoop(fd, static_cast<unsigned char*>(data), size, offset, got);
}

HRESULT FsyncDir(const std::string& dir)
{
    // An fsync of the folder itself makes the entries created or renamed in it durable.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return HResultFromLastError();
    }
    HRESULT hr = S_OK;
    if (::fsync(fd) != 0) {
        hr = HResultFromLastError();
    }
    ::close(fd);
    return hr;
}

HRESULT CloseChecked(int fd)
{
    // EINTR is not reported as a failure, and the close is not repeated.
    if (::close(fd) != 0 && errno != EINTR) {
        return HResultFromLastError();
    }
    return S_OK;
}

HRESULT MakeDirs(const std::string& path, mode_t mode)
{
    if (path.empty()) {
        return E_INVALIDARG;
    }
    struct stat st {};
    // An existing path is accepted only as a folder; any error but ENOENT is returned as it is.
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? S_OK : HResultFromErrno(ENOTDIR);
    }
    if (errno != ENOENT) {
        return HResultFromLastError();
    }
    const std::string parent = DirName(path);
    // Recursion stops where DirName returns the path itself ("/" or "."). Example: "a/b/c" with
    // nothing there recurses down to ".", which exists, and then a, a/b and a/b/c are made in
    // turn.
    if (parent != path) {
        const HRESULT hr = MakeDirs(parent, mode);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // EEXIST is accepted, so a folder made by someone else meanwhile is no error; the stat after
    // it checks that a folder stands there.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        return HResultFromLastError();
    }
    if (::stat(path.c_str(), &st) != 0) {
        return HResultFromLastError();
    }
    return S_ISDIR(st.st_mode) ? S_OK : HResultFromErrno(ENOTDIR);
}

bool HasUnchangeableFlag(const std::string& path)
{
    // statx tells it without opening the file where the file system says.
    constexpr auto kFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    struct statx sx {};
    // statx is used only when its mask says both flags are supported; otherwise the file is opened
    // and its flags are read with FS_IOC_GETFLAGS.
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, 0, &sx) == 0
        && (sx.stx_attributes_mask & kFlags) == kFlags) {
        return (sx.stx_attributes & kFlags) != 0;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A file that cannot be opened counts as not flagged.
        return false;
    }
    int flags = 0;
    const bool flagged = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
    ::close(fd);
    return flagged;
}

std::string AbsoluteEnvPath(const char* name)
{
    const char* value = std::getenv(name);
    // An unset or relative value gives the empty text.
    if (!value || value[0] != '/') {
        return {};
    }
    return value;
}

std::string HomeDir()
{
    std::string home = AbsoluteEnvPath("HOME");
    if (!home.empty()) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 or a small value; 16384 bytes are used then.
    if (size < 1024) {
        size = 16384;
    }
    std::vector<char> buffer(static_cast<std::size_t>(size));
    struct passwd pw {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir) {
        return result->pw_dir;
    }
    // When neither HOME nor the passwd entry of the effective user gives a folder, the root is
    // used.
    return "/";
}

std::string ExecutablePath()
{
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink adds no NUL and truncates without saying so; a length equal to the buffer may
        // be cut, so the buffer doubles and the link is read again.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace FsUtil

/*
 * Moves a file into a Trash folder and can take it back: the home Trash under XDG_DATA_HOME (or
 * ~/.local/share) when it sits on the file's device, else a .Trash/$uid or .Trash-$uid folder at
 * the top of the file's device. Stage finds the Trash (through a Finder's per-device cache or
 * directly) and writes the .trashinfo under a temporary name. Flush puts it on disk, and Place
 * renames it to a free entry name and then moves or hard-links the file under files/. Put runs
 * these steps and fsyncs the changed folders, calling Undo when that fails. SweepStoppedJobs
 * clears the entries and temporary files that a stopped job left behind.
 */
#include "platform/Trash.h"

#include "platform/FileLock.h"
#include "platform/FsUtil.h"
#include "platform/PlatformText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using FsUtil::DirName;
using FsUtil::ErrnoText;
using FsUtil::JoinPath;

namespace Trash {
namespace {

constexpr const char* kInfoSuffix = ".trashinfo";
// The byte limit of one folder entry; EntryName keeps an entry's name short enough that the name
// plus the suffix stays within it.
constexpr std::size_t kNameMax = NAME_MAX; // bytes of one folder entry
// Place gives up with EEXIST once every numbered name up to this one is taken.
constexpr int kMaxNumber = 100000;

// Builds a message from the path and the text of the errno value `err`.
std::string Describe(TextId what, const std::string& path, int err)
{
    return PlatformText(what, {path, ErrnoText(err)});
}

// rename() that never replaces an existing file. Falls back to a check and a
// plain rename where the file system lacks RENAME_NOREPLACE.
int RenameNoReplace(const char* from, const char* to)
{
    // With RENAME_NOREPLACE the kernel itself fails with EEXIST when `to` exists, so the check and
    // the rename are one step.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only "not supported" errors fall back to the check and rename below; every other error,
    // EEXIST included, goes back to the caller unchanged.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return -1;
    }
    struct stat st {};
    // lstat, so a dangling symbolic link at `to` also counts as taken.
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

// The device of a path that may not exist yet: that of its nearest existing
// folder above.
bool DeviceOfPossiblyMissing(const std::string& path, dev_t& dev)
{
    std::string p = path;
    for (;;) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            dev = st.st_dev;
            return true;
        }
        // Any other error, such as EACCES, ends the search with no device.
        if (errno != ENOENT && errno != ENOTDIR) {
            return false;
        }
        const std::string parent = DirName(p);
        // DirName gave back the same path (the root): there is no folder left above to try.
        if (parent == p) {
            return false;
        }
        p = parent;
    }
}

// files/ and info/ in a Trash folder, made when missing.
HRESULT EnsureTrashSubdirs(const std::string& trashDir, std::string& message)
{
    for (const char* sub : {"files", "info"}) {
        const std::string dir = JoinPath(trashDir, sub);
        // EEXIST is accepted here; the stat below then checks that what exists really is a folder.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            const int err = errno;
            message = Describe(TextId::TrashCannotCreateFolder, dir, err);
            return HResultFromErrno(err);
        }
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            message = PlatformText(TextId::TrashNotAFolder, {dir});
            return HResultFromErrno(ENOTDIR);
        }
        // An entry could be made there but never taken back.
        if (FsUtil::HasUnchangeableFlag(dir)) {
            message = PlatformText(TextId::TrashFolderImmutable, {dir});
            return HResultFromErrno(EPERM);
        }
    }
    return S_OK;
}

// A top-directory Trash folder of ours ($topdir/.Trash/$uid or
// $topdir/.Trash-$uid): made with 0700 when missing, then it must be a real
// folder (not a link) that belongs to us.
bool UsableOwnTrash(const std::string& dir, std::string& why)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = Describe(TextId::TrashCannotCreate, dir, errno);
        return false;
    }
    struct stat st {};
    // lstat, not stat: a symbolic link in the folder's place fails the S_ISDIR test below instead
    // of being followed.
    if (::lstat(dir.c_str(), &st) != 0) {
        why = Describe(TextId::TrashCannotExamine, dir, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = PlatformText(TextId::TrashNotAFolder, {dir});
        return false;
    }
    // A folder that another user made at this path is refused, whatever its mode.
    if (st.st_uid != ::geteuid()) {
        why = PlatformText(TextId::TrashOtherUser, {dir});
        return false;
    }
    std::string sub;
    // The subfolder error's message becomes the reason given back in `why`.
    if (FAILED(EnsureTrashSubdirs(dir, sub))) {
        why = sub;
        return false;
    }
    return true;
}

std::string DeletionDateNow()
{
    // Local time with no zone, to the second, in the form year-month-dayThour:minute:second.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    // The text is 19 characters, which fits the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The entry name for attempt `number` (1: the file's own name, else
// "stem.N.ext"), short enough that name + ".trashinfo" fits in a folder entry.
std::string EntryName(const std::string& base, int number)
{
    std::string stem = base;
    std::string ext;
    const auto dot = base.rfind('.');
    // An extension is split off only when the dot is not the first byte and it is at most 16 bytes
    // with the dot. For example, "photo.jpg" with number 3 gives "photo.3.jpg", while ".bashrc"
    // keeps no extension and gives ".bashrc.3".
    if (dot != std::string::npos && dot > 0 && base.size() - dot <= 16) {
        stem = base.substr(0, dot);
        ext = base.substr(dot);
    }
    std::string tag;
    if (number > 1) {
        tag = '.';
        tag += std::to_string(number);
    }
    // The room for a name once the 10 bytes of ".trashinfo" are reserved; with a NAME_MAX of 255
    // that is 245 bytes.
    const std::size_t limit = kNameMax - std::char_traits<char>::length(kInfoSuffix);
    const std::size_t fixed = tag.size() + ext.size();
    if (stem.size() + fixed > limit) {
        // Only the stem is shortened, so the number tag and the extension survive; when they alone
        // fill the room, 1 byte is asked for.
        stem = FsUtil::CutUtf8(stem, limit > fixed ? limit - fixed : 1);
    }
    return stem + tag + ext;
}

} // namespace

std::string HomeTrashDir()
{
    // An unset or unusable XDG_DATA_HOME comes back empty, and the home folder's .local/share is
    // used instead.
    std::string data = FsUtil::AbsoluteEnvPath("XDG_DATA_HOME");
    if (data.empty()) {
        data = JoinPath(FsUtil::HomeDir(), ".local/share");
    }
    return JoinPath(data, "Trash");
}

std::string PercentEncodePath(const std::string& path)
{
    // Every byte outside letters, digits, -_.!~*'() and '/' becomes %XX in upper-case hex, taken
    // one byte at a time. For example, "a b.jpg" gives "a%20b.jpg", and each byte of a multi-byte
    // UTF-8 character is encoded on its own.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                          || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '('
                          || c == ')' || c == '/';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string PercentDecodePath(const std::string& text)
{
    const auto value = FsUtil::HexDigit;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it; otherwise it is kept as it is, so
        // "%zz" stays "%zz".
        if (text[i] == '%' && i + 2 < text.size() && value(text[i + 1]) >= 0 && value(text[i + 2]) >= 0) {
            out += static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Returns the mount point that holds `path` by climbing while the parent folder is on the same
// device as the path itself. The path is checked with lstat, so a link is judged by where the link
// lies; the result is empty when the path cannot be examined.
std::string TopDirOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return {};
    }
    const dev_t dev = st.st_dev;
    std::string current = path;
    for (;;) {
        const std::string parent = DirName(current);
        if (parent == current) {
            return current;
        }
        struct stat pst {};
        if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != dev) {
            return current;
        }
        current = parent;
    }
}

namespace {

// FindTrashFor for a file whose lstat is `st`; `topDir` receives the mount
// point of a top-directory Trash, empty for the home Trash.
HRESULT FindTrash(const std::string& samplePath, dev_t device, std::string& trashDir, std::string& topDir,
                  std::string& message)
{
    topDir.clear();
    const std::string home = HomeTrashDir();
    dev_t homeDev{};
    // The home Trash is used only when it, or the nearest folder above it that exists, is on the
    // file's device, so putting a file there is a rename and never a copy.
    if (DeviceOfPossiblyMissing(home, homeDev) && homeDev == device) {
        const HRESULT hr = FsUtil::MakeDirs(home, 0700);
        if (FAILED(hr)) {
            // The error number is taken from the low 16 bits of the HRESULT, as in the other
            // messages here.
            message = Describe(TextId::TrashCannotCreateFolder, home, hr & 0xFFFF);
            return E_TRASH_UNAVAILABLE;
        }
        if (FAILED(EnsureTrashSubdirs(home, message))) {
            return E_TRASH_UNAVAILABLE;
        }
        trashDir = home;
        return S_OK;
    }

    // Another device: the Trash folders at the top of that device.
    const std::string top = TopDirOf(samplePath);
    if (top.empty()) {
        message = PlatformText(TextId::TrashNoMountPoint, {samplePath});
        return E_TRASH_UNAVAILABLE;
    }
    const std::string uid = std::to_string(::geteuid());
    std::string why;

    const std::string shared = JoinPath(top, ".Trash");
    struct stat sst {};
    // The shared .Trash is used only when it is a real folder, not a link, and has the sticky bit
    // set; otherwise only .Trash-$uid is tried.
    if (::lstat(shared.c_str(), &sst) == 0 && S_ISDIR(sst.st_mode) && (sst.st_mode & S_ISVTX)) {
        const std::string mine = JoinPath(shared, uid);
        // When both candidates fail, `why` ends up holding the reason of the last one tried, and
        // the message reports that one.
        if (UsableOwnTrash(mine, why)) {
            trashDir = mine;
            topDir = top;
            return S_OK;
        }
    }
    const std::string own = JoinPath(top, ".Trash-" + uid);
    if (UsableOwnTrash(own, why)) {
        trashDir = own;
        topDir = top;
        return S_OK;
    }
    message = PlatformText(TextId::TrashNoneTakes, {top, why});
    return E_TRASH_UNAVAILABLE;
}

} // namespace

HRESULT FindTrashFor(const std::string& samplePath, std::string& trashDir, std::string& message)
{
    struct stat st {};
    // lstat: for a symbolic link, it is the link's own device that picks the Trash.
    if (::lstat(samplePath.c_str(), &st) != 0) {
        const int err = errno;
        message = Describe(TextId::TrashCannotExamine, samplePath, err);
        return HResultFromErrno(err);
    }
    std::string topDir;
    return FindTrash(samplePath, st.st_dev, trashDir, topDir, message);
}

HRESULT Finder::Find(const std::string& samplePath, dev_t device, std::string& trashDir, std::string& topDir,
                     std::string& message)
{
    // The cache is keyed by device, and it is emptied whenever the home Trash path differs from
    // the one it was filled for, because then every earlier answer may be stale.
    const std::string home = HomeTrashDir();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (home != m_home) {
        m_found.clear();
        m_home = home;
    }
    const auto found = m_found.find(device);
    if (found != m_found.end()) {
        trashDir = found->second.trashDir;
        topDir = found->second.topDir;
        return S_OK;
    }
    // FindTrash runs under the mutex, so two threads never make the same Trash folders at the same
    // time.
    const HRESULT hr = FindTrash(samplePath, device, trashDir, topDir, message);
    if (SUCCEEDED(hr)) {
        // Only successes are cached; a device that failed is searched again on its next call.
        m_found[device] = Found{trashDir, topDir};
    }
    return hr;
}

void Finder::Forget(dev_t device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_found.erase(device);
}

// The moved-from object keeps no temporary name and a descriptor of -1, so its Discard does
// nothing.
Staged::Staged(Staged&& other) noexcept
    : m_placement(other.m_placement), m_trashDir(std::move(other.m_trashDir)), m_original(std::move(other.m_original)),
      m_infoTemp(std::move(other.m_infoTemp)), m_fd(other.m_fd)
{
    other.m_infoTemp.clear();
    other.m_fd = -1;
}

Staged& Staged::operator=(Staged&& other) noexcept
{
    if (this != &other) {
        // Whatever this object still held is closed and removed before it takes the other's.
        Discard();
        m_placement = other.m_placement;
        m_trashDir = std::move(other.m_trashDir);
        m_original = std::move(other.m_original);
        m_infoTemp = std::move(other.m_infoTemp);
        m_fd = other.m_fd;
        other.m_infoTemp.clear();
        other.m_fd = -1;
    }
    return *this;
}

void Staged::Discard()
{
    // Closes the .trashinfo descriptor when it is still open and removes the temporary .trashinfo,
    // so a staged entry that is given up leaves nothing in info/.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_infoTemp.empty()) {
        FsUtil::RemoveTemp(m_infoTemp);
        m_infoTemp.clear();
    }
}

HRESULT Stage(const std::string& path, Placement placement, Staged& staged, std::string& message,
              const PutOptions& options)
{
    // A staged entry left from before is dropped, so one Staged holds at most one temporary
    // .trashinfo.
    staged.Discard();
    if (path.empty() || path[0] != '/') {
        message = PlatformText(TextId::TrashNotAbsolute, {path});
        return E_INVALIDARG;
    }
    // The original path in its canonical form (folders resolved, the file
    // itself not followed).
    std::string original = path;
    // With canonicalPath set, the caller's path is used as it stands and realpath is skipped.
    if (!options.canonicalPath) {
        // Only the folder is resolved, so a file that is itself a symbolic link is trashed as a
        // link and not replaced by its target.
        char* folder = ::realpath(DirName(path).c_str(), nullptr);
        if (!folder) {
            const int err = errno;
            message = Describe(TextId::TrashCannotResolveFolder, path, err);
            return HResultFromErrno(err);
        }
        original = JoinPath(folder, FsUtil::BaseName(path));
        std::free(folder);
    }

    struct stat st {};
    if (::lstat(original.c_str(), &st) != 0) {
        const int err = errno;
        message = Describe(TextId::TrashCannotExamine, original, err);
        return HResultFromErrno(err);
    }

    // At most two rounds: the first may drop a cached Trash that has vanished and retry, and the
    // second fails for good.
    for (int attempt = 0;; ++attempt) {
        std::string trashDir;
        std::string top;
        HRESULT hr = options.finder != nullptr ? options.finder->Find(original, st.st_dev, trashDir, top, message)
                                               : FindTrash(original, st.st_dev, trashDir, top, message);
        if (FAILED(hr)) {
            return hr;
        }

        // A top-directory Trash names its files relative to that top
        // directory (the device may be mounted elsewhere next time); the home
        // Trash names them by their absolute paths.
        std::string pathInInfo = original;
        // For example, with top "/mnt/disk" the file "/mnt/disk/a/b.jpg" is stored as "a/b.jpg";
        // with top "/", only the leading slash is dropped.
        if (!top.empty() && original.size() > top.size() && original.compare(0, top.size(), top) == 0) {
            pathInInfo = original.substr(top == "/" ? 1 : top.size() + 1);
        }
        const std::string info =
            "[Trash Info]\nPath=" + PercentEncodePath(pathInInfo) + "\nDeletionDate=" + DeletionDateNow() + "\n";
        const std::string base = FsUtil::BaseName(original);

        // The .trashinfo is written whole under a temporary name first: a
        // .trashinfo that is there is complete (Flush puts it on disk before
        // Place names it).
        std::string infoTemp = FsUtil::TempPatternBeside(JoinPath(JoinPath(trashDir, "info"), base + kInfoSuffix));
        // CreateTempFile fills in the pattern in infoTemp and returns the open descriptor, or -1
        // with errno set.
        const int fd = FsUtil::CreateTempFile(infoTemp);
        if (fd < 0) {
            const int err = errno;
            // A Trash found earlier in the job and removed since.
            if (err == ENOENT && options.finder != nullptr && attempt == 0) {
                options.finder->Forget(st.st_dev);
                continue;
            }
            message = Describe(TextId::TrashCannotCreateEntry, infoTemp, err);
            return HResultFromErrno(err);
        }
        // When the write fails, the partly written temporary file is removed, so no half entry
        // stays in info/.
        hr = FsUtil::WriteAll(fd, info.data(), info.size());
        if (FAILED(hr)) {
            ::close(fd);
            FsUtil::RemoveTemp(infoTemp);
            message = Describe(TextId::TrashCannotWriteEntry, infoTemp, hr & 0xFFFF);
            return hr;
        }
        // The write-back starts now; Flush waits for it.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        // From here `staged` owns both the descriptor and the temporary file, and its Discard
        // cleans them up.
        staged.m_placement = placement;
        staged.m_trashDir = trashDir;
        staged.m_original = original;
        staged.m_infoTemp = infoTemp;
        staged.m_fd = fd;
        return S_OK;
    }
}

HRESULT Flush(Staged& staged, std::string& message)
{
    // No descriptor means there is nothing to put on disk: the entry is already flushed or was
    // never staged.
    if (staged.m_fd < 0) {
        return S_OK;
    }
    const int fd = staged.TakeDescriptor();
    HRESULT hr = ::fsync(fd) != 0 ? HResultFromLastError() : S_OK;
    const HRESULT closed = FsUtil::CloseChecked(fd);
    // An fsync failure wins over a close failure, so the first error is the one reported.
    return Flushed(staged, SUCCEEDED(hr) ? closed : hr, message);
}

HRESULT Flushed(Staged& staged, HRESULT result, std::string& message)
{
    // On failure the staged entry is discarded, so a .trashinfo that may not be on disk is never
    // placed.
    if (FAILED(result)) {
        message = Describe(TextId::TrashCannotWriteEntry, staged.m_infoTemp, result & 0xFFFF);
        staged.Discard();
    }
    return result;
}

HRESULT Place(Staged& staged, Entry& entry, std::string& message)
{
    entry = Entry();
    if (staged.Empty()) {
        message = PlatformText(TextId::TrashNoEntryReady, {});
        return E_UNEXPECTED;
    }
    // The .trashinfo must be on disk before the rename below gives it its real name.
    HRESULT hr = Flush(staged, message);
    if (FAILED(hr)) {
        return hr;
    }
    // Moved out so that a later Discard of `staged` cannot remove the file, which from the rename
    // on may sit under its real name.
    const std::string infoTemp = std::move(staged.m_infoTemp);
    staged.m_infoTemp.clear();
    // The .trashinfo stays held, under either name, until the entry is
    // placed or given up.
    struct Release {
        const std::string& temp;
        ~Release() { FsUtil::ReleaseTemp(temp); }
    } release{infoTemp};
    const std::string& original = staged.m_original;
    const std::string& trashDir = staged.m_trashDir;
    const std::string base = FsUtil::BaseName(original);
    const std::string infoDir = JoinPath(trashDir, "info");
    const std::string filesDir = JoinPath(trashDir, "files");

    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string name = EntryName(base, number);
        const std::string infoPath = JoinPath(infoDir, name + kInfoSuffix);
        const std::string filesPath = JoinPath(filesDir, name);

        // Renamed (never over another) into place, the .trashinfo reserves
        // the entry's name.
        if (RenameNoReplace(infoTemp.c_str(), infoPath.c_str()) != 0) {
            // The name is taken: the next number is tried, with the .trashinfo still under its
            // temporary name.
            if (errno == EEXIST) {
                continue;
            }
            const int err = errno;
            ::unlink(infoTemp.c_str());
            message = Describe(TextId::TrashCannotCreateEntry, infoPath, err);
            return HResultFromErrno(err);
        }

        bool linked = false;
        int rc = -1;
        // LinkKeepOriginal puts a hard link in files/ and leaves the original in place. When the
        // file system refuses hard links, the file is moved instead and `linked` stays false.
        if (staged.m_placement == Placement::LinkKeepOriginal) {
            rc = ::link(original.c_str(), filesPath.c_str());
            if (rc == 0) {
                linked = true;
            } else if (errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP || errno == ENOSYS) {
                // No hard links here: the file itself goes.
                rc = RenameNoReplace(original.c_str(), filesPath.c_str());
            }
        } else {
            rc = RenameNoReplace(original.c_str(), filesPath.c_str());
        }
        if (rc != 0) {
            const int err = errno;
            if (err == EEXIST) { // a stray file without its .trashinfo: next name
                // The .trashinfo goes back to its temporary name, so the next number can be tried
                // with the same file.
                if (RenameNoReplace(infoPath.c_str(), infoTemp.c_str()) == 0) {
                    continue;
                }
                ::unlink(infoPath.c_str());
                message = PlatformText(TextId::TrashCannotPut, {original, trashDir, ErrnoText(err)});
                return HResultFromErrno(err);
            }
            ::unlink(infoPath.c_str());
            message = PlatformText(TextId::TrashCannotPut, {original, trashDir, ErrnoText(err)});
            return HResultFromErrno(err);
        }

        // `entry` is filled only after both renames succeed; on every failure it stays empty.
        entry.trashDir = trashDir;
        entry.name = name;
        entry.filesPath = filesPath;
        entry.infoPath = infoPath;
        entry.originalPath = original;
        entry.linked = linked;
        return S_OK;
    }
    ::unlink(infoTemp.c_str());
    message = PlatformText(TextId::TrashNoFreeName, {trashDir, original});
    return HResultFromErrno(EEXIST);
}

std::vector<std::string> FoldersToFlush(const Entry& entry)
{
    // The folders whose entries changed: info/, files/, and the original's folder when the file
    // left it rather than being linked.
    std::vector<std::string> folders = {DirName(entry.infoPath), DirName(entry.filesPath)};
    if (!entry.linked) {
        folders.push_back(DirName(entry.originalPath));
    }
    return folders;
}

std::string FlushFailureText(const Entry& entry, HRESULT hr)
{
    return PlatformText(TextId::TrashCannotFlush, {entry.trashDir, ErrnoText(hr & 0xFFFF)});
}

HRESULT Put(const std::string& path, Placement placement, Entry& entry, std::string& message, const PutOptions& options)
{
    entry = Entry();
    Staged staged;
    HRESULT hr = Stage(path, placement, staged, message, options);
    if (SUCCEEDED(hr)) {
        hr = Place(staged, entry, message);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // When any folder cannot be fsynced, the entry is undone and cleared, so the caller never
    // holds an entry that may not survive a crash.
    for (const std::string& folder : FoldersToFlush(entry)) {
        hr = FsUtil::FsyncDir(folder);
        if (FAILED(hr)) {
            std::string undoMessage;
            message = FlushFailureText(entry, hr);
            if (FAILED(Undo(entry, undoMessage))) {
                message += "; " + undoMessage;
            }
            entry = Entry();
            return hr;
        }
    }
    return S_OK;
}

HRESULT Undo(const Entry& entry, std::string& message)
{
    // An empty entry, as Put and Place leave on failure, has nothing to undo.
    if (entry.filesPath.empty()) {
        return S_OK;
    }
    struct stat inTrash {};
    if (::lstat(entry.filesPath.c_str(), &inTrash) != 0) {
        const int err = errno;
        message = Describe(TextId::TrashEntryGone, entry.filesPath, err);
        return HResultFromErrno(err);
    }
    struct stat atOrigin {};
    const bool originExists = ::lstat(entry.originalPath.c_str(), &atOrigin) == 0;
    // The same device and inode means that files/ holds a second link to a file still in place, so
    // removing that link is enough.
    if (originExists && atOrigin.st_dev == inTrash.st_dev && atOrigin.st_ino == inTrash.st_ino) {
        // A link: the original path still holds the file.
        if (::unlink(entry.filesPath.c_str()) != 0) {
            const int err = errno;
            message = Describe(TextId::TrashCannotRemoveEntry, entry.filesPath, err);
            return HResultFromErrno(err);
        }
    } else {
        // Otherwise the file moves back, but never over a file that has appeared at the original
        // path since.
        if (RenameNoReplace(entry.filesPath.c_str(), entry.originalPath.c_str()) != 0) {
            const int err = errno;
            message = PlatformText(TextId::TrashCannotRestore, {entry.originalPath, entry.filesPath, ErrnoText(err)});
            return HResultFromErrno(err);
        }
        // This fsync and the two below are best effort; their results are not checked.
        FsUtil::FsyncDir(DirName(entry.originalPath));
    }
    // A .trashinfo that is already gone counts as removed.
    if (::unlink(entry.infoPath.c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        message = Describe(TextId::TrashCannotRemoveEntry, entry.infoPath, err);
        return HResultFromErrno(err);
    }
    FsUtil::FsyncDir(DirName(entry.filesPath));
    FsUtil::FsyncDir(DirName(entry.infoPath));
    return S_OK;
}

namespace {

// The original path a .trashinfo names (absolute: a top-directory Trash
// names it relative to its top directory); empty when it names none.
std::string OriginalOf(const std::string& infoPath, const std::string& trashDir)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO in
    // info/.
    const int fd = ::open(infoPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[16384];
    std::size_t got = 0;
    // At most 16384 bytes are read; a longer .trashinfo is judged on its first 16384 bytes.
    const HRESULT hr = FsUtil::ReadAll(fd, buffer, sizeof buffer, got);
    ::close(fd);
    if (FAILED(hr)) {
        return {};
    }
    const std::string text(buffer, got);
    const std::size_t at = text.find("\nPath=");
    // The file must start with the header line, and Path= must begin a later line.
    if (text.rfind("[Trash Info]\n", 0) != 0 || at == std::string::npos) {
        return {};
    }
    const std::size_t end = text.find('\n', at + 1);
    // A Path line that is not ended by a newline names no path.
    if (end == std::string::npos) {
        return {};
    }
    // The 6 bytes skipped are those of "\nPath=".
    const std::string path = PercentDecodePath(text.substr(at + 6, end - at - 6));
    if (path.empty()) {
        return {};
    }
    // A relative path is taken from the top of the device that holds the Trash folder.
    return path[0] == '/' ? path : JoinPath(TopDirOf(trashDir), path);
}

// Whether a writer may hold the file's write lock (a replace of it is being
// committed, or the lock cannot be had to tell); when not, `lock` holds it.
bool BeingWritten(const std::string& path, FileLock& lock)
{
    // A zero wait makes Acquire fail at once when another holder has the lock.
    return FAILED(lock.Acquire(path, std::chrono::milliseconds(0)));
}

} // namespace

void SweepTemp(const std::string& path, const std::string& what, Sweep& sweep)
{
    std::string why;
    // A temporary file that is still in use is left alone and reported nowhere.
    switch (FsUtil::RemoveStrayTemp(path, why)) {
    case FsUtil::StrayTemp::Removed:
        sweep.removed.push_back(PlatformText(TextId::TrashLeftoverRemoved, {path, what}));
        break;
    case FsUtil::StrayTemp::Failed:
        sweep.kept.push_back(why);
        break;
    case FsUtil::StrayTemp::InUse:
        break;
    }
}

// Cleans a Trash folder of what a job that stopped partway left in it: temporary .trashinfo files,
// .trashinfo files whose file never arrived, and hard links made by LinkKeepOriginal whose
// original was never replaced.
void SweepStoppedJobs(const std::string& trashDir, Sweep& sweep)
{
    const std::string infoDir = JoinPath(trashDir, "info");
    const std::string filesDir = JoinPath(trashDir, "files");
    std::vector<std::string> names;
    DIR* dir = ::opendir(infoDir.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // The names are sorted so that the order of the report does not depend on the order of the
    // folder.
    std::sort(names.begin(), names.end());
    const std::size_t suffix = std::char_traits<char>::length(kInfoSuffix);
    for (const std::string& name : names) {
        const std::string infoPath = JoinPath(infoDir, name);
        // A temporary file made beside a .trashinfo name is an entry that was never placed.
        if (FsUtil::IsTempName(name) && name.find(std::string(kInfoSuffix) + ".IMI") != std::string::npos) {
            SweepTemp(infoPath, PlatformText(TextId::TrashUnfinishedEntry, {}), sweep);
            continue;
        }
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kInfoSuffix) != 0) {
            continue;
        }
        const std::string original = OriginalOf(infoPath, trashDir);
        if (original.empty()) {
            continue;
        }
        Entry entry;
        entry.trashDir = trashDir;
        entry.name = name.substr(0, name.size() - suffix);
        entry.filesPath = JoinPath(filesDir, entry.name);
        entry.infoPath = infoPath;
        entry.originalPath = original;
        // The original first: a program that moves a file into the Trash
        // after writing its .trashinfo has done so once the original is gone.
        struct stat atOrigin {};
        const bool originExists = ::lstat(original.c_str(), &atOrigin) == 0;
        struct stat inTrash {};
        FileLock lock; // held while the entry is removed
        // There is no file under files/: the .trashinfo is an orphan and is removed, unless the
        // original may be in the middle of being replaced.
        if (::lstat(entry.filesPath.c_str(), &inTrash) != 0) {
            // Any error other than ENOENT leaves the entry alone, since the file's state is then
            // unknown.
            if (errno != ENOENT || (originExists && BeingWritten(original, lock))) {
                continue;
            }
            if (::unlink(infoPath.c_str()) != 0 && errno != ENOENT) {
                sweep.kept.push_back(Describe(TextId::TrashCannotRemoveEntry, infoPath, errno));
                continue;
            }
            sweep.removed.push_back(PlatformText(TextId::TrashEntryWithoutFile, {infoPath, original}));
            continue;
        }
        // Only a files/ name that is still a hard link to the original's regular file is undone,
        // and only when no writer holds the original.
        if (!originExists || !S_ISREG(atOrigin.st_mode) || !S_ISREG(inTrash.st_mode)
            || atOrigin.st_dev != inTrash.st_dev || atOrigin.st_ino != inTrash.st_ino || BeingWritten(original, lock)) {
            continue;
        }
        // Undo sees that both names share an inode and only removes the files/ name and the
        // .trashinfo; the original stays. The lock taken above is held until this iteration ends.
        entry.linked = true;
        std::string message;
        if (FAILED(Undo(entry, message))) {
            sweep.kept.push_back(message);
            continue;
        }
        sweep.removed.push_back(PlatformText(TextId::TrashCopyNeverReplaced, {entry.filesPath, original}));
    }
}

} // namespace Trash

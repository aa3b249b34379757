#include "platform/SafeReplace.h"

#include "platform/FileLock.h"
#include "platform/Flusher.h"
#include "platform/FsUtil.h"
#include "platform/PlatformText.h"
#include "platform/SafeReplaceInternal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using FsUtil::DirName;
using FsUtil::ErrnoText;

namespace SafeReplace {
namespace {

constexpr std::size_t kBlock = 1 << 16;
constexpr std::uint64_t kDigestStart = 1469598103934665603ull;

// 64-bit FNV-1a, continued over one more block.
std::uint64_t DigestMore(std::uint64_t hash, const unsigned char* p, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// A file size limit (RLIMIT_FSIZE) must show as a failed write (EFBIG), not
// end the program with SIGXFSZ halfway through the temporary file.
void IgnoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGXFSZ, &ignore, nullptr);
        }
    });
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The change times this process moved itself: an inode's Trash link and its
// undo move its change time, and a state taken before (the caller's, or one
// a retry reuses) must still hold. `from` is the time a state saw, `to` the
// one our own changes since then left.
struct OwnChange {
    struct timespec from {};
    struct timespec to {};
};
std::mutex g_ownMutex;
std::map<std::pair<dev_t, ino_t>, OwnChange> g_ownChanges;

// Remembers that our own change of the inode moved its change time from
// `before` to `after`.
void RecordOwnChange(dev_t device, ino_t inode, const struct timespec& before, const struct timespec& after)
{
    std::lock_guard<std::mutex> lock(g_ownMutex);
    if (g_ownChanges.size() >= 4096) {
        g_ownChanges.clear();
    }
    OwnChange& change = g_ownChanges[{device, inode}];
    if (!SameTime(change.to, before)) {
        change.from = before;
    }
    change.to = after;
}

bool MovedByUs(dev_t device, ino_t inode, const struct timespec& from, const struct timespec& to)
{
    std::lock_guard<std::mutex> lock(g_ownMutex);
    const auto found = g_ownChanges.find({device, inode});
    return found != g_ownChanges.end() && SameTime(found->second.from, from) && SameTime(found->second.to, to);
}

// The same inode, size and modification time as the state saw; the change
// time is left to the caller.
bool SameInodeSizeAndTime(const struct stat& st, const FileState& state)
{
    return st.st_dev == state.device && st.st_ino == state.inode && st.st_size == state.size
           && SameTime(st.st_mtim, state.mtime);
}

// Reads the whole file at `path` and gives its digest and size.
HRESULT DigestWhole(const std::string& path, std::uint64_t& digest, off_t& total)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return HResultFromLastError();
    }
    std::vector<unsigned char> block(kBlock);
    std::uint64_t hash = kDigestStart;
    total = 0;
    HRESULT hr = S_OK;
    for (;;) {
        std::size_t got = 0;
        hr = FsUtil::ReadAll(fd, block.data(), block.size(), got);
        if (FAILED(hr)) {
            break;
        }
        hash = DigestMore(hash, block.data(), got);
        total += static_cast<off_t>(got);
        if (got < block.size()) {
            break;
        }
    }
    ::close(fd);
    digest = hash;
    return hr;
}

// Reads the whole file at `path` and compares it with `size` bytes at `data`;
// `same` tells the verdict. Stops at the first block that differs.
HRESULT CompareWhole(const std::string& path, const unsigned char* data, std::size_t size, bool& same)
{
    same = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return HResultFromLastError();
    }
    std::vector<unsigned char> block(std::min<std::size_t>(kBlock, size + 1));
    std::size_t at = 0;
    HRESULT hr = S_OK;
    bool differs = false;
    for (;;) {
        std::size_t got = 0;
        hr = FsUtil::ReadAll(fd, block.data(), block.size(), got);
        if (FAILED(hr)) {
            break;
        }
        if (got > size - at || (got > 0 && std::memcmp(block.data(), data + at, got) != 0)) {
            differs = true;
            break;
        }
        at += got;
        if (got < block.size()) {
            break;
        }
    }
    ::close(fd);
    same = SUCCEEDED(hr) && !differs && at == size;
    return hr;
}

// Copies the user's extended attributes and the access ACL of the old file
// (tags and comments that file managers keep there). Best effort: a file
// system that takes none of them still gets the image.
void CopyExtendedAttributes(const std::string& from, int toFd)
{
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0) {
        return;
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const std::string name = names.data() + at;
        at += name.size() + 1;
        if (name.rfind("user.", 0) != 0 && name != "system.posix_acl_access") {
            continue;
        }
        const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (length < 0) {
            continue;
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            ::fsetxattr(toFd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0);
        }
    }
}

// The real path of an existing file (links followed), as realpath() gives
// it: from the kernel's name of the open file instead of a walk over every
// folder of the path; realpath() where /proc is not there. 0 or the errno.
int RealPathOf(const std::string& path, std::string& real)
{
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::vector<char> name(PATH_MAX + 1);
    const ssize_t length = ::readlink(link, name.data(), name.size());
    ::close(fd);
    if (length > 0 && static_cast<std::size_t>(length) < name.size() && name[0] == '/') {
        real.assign(name.data(), static_cast<std::size_t>(length));
        // A file removed meanwhile: the kernel says so after its old name.
        if (real.size() < 10 || real.compare(real.size() - 10, 10, " (deleted)") != 0) {
            return 0;
        }
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        return errno;
    }
    real = resolved;
    std::free(resolved);
    return 0;
}

void FillFileState(const struct stat& st, FileState& state)
{
    state.valid = true;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.mtime = st.st_mtim;
    state.ctime = st.st_ctim;
}

} // namespace

bool SameState(const struct stat& st, const FileState& state)
{
    if (!SameInodeSizeAndTime(st, state)) {
        return false;
    }
    return SameTime(st.st_ctim, state.ctime) || MovedByUs(st.st_dev, st.st_ino, state.ctime, st.st_ctim);
}

using detail::FindLeftovers;
using detail::ReadBackVerifier;
using detail::SettleLeftovers;

bool Replacer::RetakeState()
{
    struct stat now {};
    if (::stat(m_target.c_str(), &now) != 0) {
        return false;
    }
    if (!SameInodeSizeAndTime(now, m_expected)) {
        return false;
    }
    RecordOwnChange(now.st_dev, now.st_ino, m_expected.ctime, now.st_ctim);
    m_expected.ctime = now.st_ctim;
    return true;
}

bool Replacer::StillAt(const FileState& expected, struct stat& now)
{
    if (::stat(m_target.c_str(), &now) != 0) {
        const int err = errno;
        return Failed(Step::Changed, HResultFromErrno(err),
                      PlatformText(TextId::FileCannotExamine, {m_target, ErrnoText(err)}));
    }
    return SameState(now, expected) || Changed();
}

void Replacer::Cleanup()
{
    // Nothing is closed or removed under a flush.
    for (std::shared_ptr<Flusher::Ticket>* ticket : {&m_tempFlush, &m_infoFlush}) {
        if (*ticket) {
            m_job->Flushes().Wait(**ticket);
            ticket->reset();
        }
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_staged.Discard();
    if (m_result.trashed) {
        const bool linked = m_result.trashEntry.linked;
        std::string undoMessage;
        if (FAILED(Trash::Undo(m_result.trashEntry, undoMessage))) {
            m_result.message += "; " + undoMessage;
        } else {
            m_result.trashed = false;
        }
        if (!m_result.trashed) {
            m_result.trashEntry = Trash::Entry();
            // The undo moved the old file's change time once more.
            if (linked) {
                RetakeState();
            }
        }
    }
    if (!m_temp.empty()) {
        if (FsUtil::RemoveTemp(m_temp) != 0 && errno != ENOENT) {
            const int err = errno;
            m_result.message += "; " + PlatformText(TextId::TempCannotRemove, {m_temp, ErrnoText(err)});
        }
        m_temp.clear();
    }
}

Result Replacer::Prepare(const Writer& write, const Verifier& defaultVerify)
{
    IgnoreFileSizeSignal();
    m_result.realPath = m_path;

    if (!m_readState.valid) {
        return Fail(Step::Resolve, E_INVALIDARG, PlatformText(TextId::FileNoReadState, {m_path}));
    }

    // 1. The real file: a linked image is rewritten at its target.
    std::string target;
    if (const int err = RealPathOf(m_path, target); err != 0) {
        return Fail(Step::Resolve, HResultFromErrno(err),
                    PlatformText(TextId::FileCannotFind, {m_path, ErrnoText(err)}));
    }
    m_result.realPath = target;
    const std::string folder = DirName(target);

    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        const int err = errno;
        return Fail(Step::Resolve, HResultFromErrno(err),
                    PlatformText(TextId::FileCannotExamine, {target, ErrnoText(err)}));
    }
    if (!S_ISREG(old.st_mode)) {
        return Fail(Step::Resolve, HResultFromErrno(EINVAL), PlatformText(TextId::FileNotRegular, {target}));
    }

    // 2. A file we cannot write (or whose folder we cannot change) is refused
    // before anything is made. access() also sees immutable files and
    // read-only mounts, even for root.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        const int err = errno;
        return Fail(Step::Access, HResultFromErrno(err),
                    PlatformText(TextId::FileCannotWrite, {target, ErrnoText(err)}));
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int err = errno;
        return Fail(Step::Access, HResultFromErrno(err),
                    PlatformText(TextId::FileCannotWriteFolder, {target, folder, ErrnoText(err)}));
    }
    // An immutable or append-only file cannot be replaced, nor can anything
    // in such a folder be renamed or removed (the temporary file included).
    for (const std::string& what : {target, folder}) {
        if (FsUtil::HasUnchangeableFlag(what)) {
            return Fail(Step::Access, HResultFromErrno(EPERM),
                        PlatformText(what == target ? TextId::FileImmutable : TextId::FolderImmutable, {target}));
        }
    }

    // 3. The temporary file beside it.
    if (const HRESULT fault = Injected(Step::CreateTemp); FAILED(fault)) {
        return Fail(Step::CreateTemp, fault,
                    PlatformText(TextId::FileCannotCreateTemp, {target, folder, HResultText(fault)}));
    }
    SettleLeftovers(m_job != nullptr ? m_job->LeftoversOf(target) : FindLeftovers(target), m_result);
    std::string name = FsUtil::TempPatternBeside(target);
    m_fd = FsUtil::CreateTempFile(name);
    if (m_fd < 0) {
        const int err = errno;
        return Fail(Step::CreateTemp, HResultFromErrno(err),
                    PlatformText(TextId::FileCannotCreateTemp, {target, folder, ErrnoText(err)}));
    }
    m_temp = name;

    // 4. Every byte of the new content.
    std::string message;
    HRESULT hr = Injected(Step::Write);
    if (SUCCEEDED(hr)) {
        hr = write(m_fd, message);
    }
    if (FAILED(hr)) {
        if (message.empty()) {
            message = HResultText(hr);
        }
        return Fail(Step::Write, hr, PlatformText(TextId::FileCannotWriteNew, {target, message}));
    }

    // 5. The old file's owner, extended attributes and mode (owner first:
    // fchown clears set-id bits; the mode last, over what an ACL set).
    struct stat mine {};
    if (::fstat(m_fd, &mine) != 0) {
        const int err = errno;
        return Fail(Step::Attributes, HResultFromErrno(err),
                    PlatformText(TextId::FileCannotExamineNew, {target, ErrnoText(err)}));
    }
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(m_fd, old.st_uid, old.st_gid) != 0) {
        const int err = errno;
        return Fail(Step::Attributes, HResultFromErrno(err),
                    PlatformText(TextId::FileCannotOwnNew, {target, ErrnoText(err)}));
    }
    CopyExtendedAttributes(target, m_fd);
    if (::fchmod(m_fd, old.st_mode & 07777) != 0) {
        const int err = errno;
        return Fail(Step::Attributes, HResultFromErrno(err),
                    PlatformText(TextId::FileCannotModeNew, {target, ErrnoText(err)}));
    }

    // 6 and 7. On disk, then closed. For a job the flush runs on the job's
    // threads while this one goes on; SettleNewFile waits for it before the
    // commit.
    m_target = target;
    if (m_job != nullptr) {
        const int fd = m_fd;
        m_fd = -1;
        m_tempFlush = m_job->Flushes().Start(fd, [this] { return Injected(Step::Flush); });
    } else {
        if (const HRESULT fault = Injected(Step::Flush); FAILED(fault)) {
            return Fail(Step::Flush, fault, PlatformText(TextId::FileCannotFlushNew, {target, HResultText(fault)}));
        }
        if (::fsync(m_fd) != 0) {
            const int err = errno;
            return Fail(Step::Flush, HResultFromErrno(err),
                        PlatformText(TextId::FileCannotFlushNew, {target, ErrnoText(err)}));
        }
        const int fd = m_fd;
        m_fd = -1;
        hr = FsUtil::CloseChecked(fd);
        if (FAILED(hr)) {
            return Fail(Step::Close, hr, PlatformText(TextId::FileCannotCloseNew, {target, HResultText(hr)}));
        }
    }

    // 8. The new file reads back.
    message.clear();
    const Verifier& verify = m_options.verify ? m_options.verify : defaultVerify;
    hr = Injected(Step::Verify);
    if (SUCCEEDED(hr)) {
        hr = verify(m_temp, message);
    }
    if (FAILED(hr)) {
        if (message.empty()) {
            message = HResultText(hr);
        }
        return Fail(Step::Verify, hr, PlatformText(TextId::FileNewNotReadBack, {target, message}));
    }
    m_folder = folder;

    // A replace of a job does the slow part of steps 10 and 11 now, on the
    // thread that prepares it: the old file compared with the bytes read,
    // and its Trash entry's .trashinfo written and flushed.
    if (m_job != nullptr) {
        Trash::PutOptions put;
        put.finder = &m_job->TrashFinder();
        put.canonicalPath = true; // the real path, resolved in step 1
        if (!CheckContent() || !StageTrash(put)) {
            return m_result;
        }
        if (!m_staged.Empty()) {
            m_infoFlush = m_job->Flushes().Start(m_staged.TakeDescriptor(), nullptr);
        }
    }
    m_result.hr = S_OK;
    return m_result;
}

bool Replacer::SettleNewFile()
{
    if (!m_tempFlush) {
        return true;
    }
    m_job->Flushes().Wait(*m_tempFlush);
    const HRESULT flushed = m_tempFlush->hr;
    const HRESULT closed = m_tempFlush->closed;
    m_tempFlush.reset();
    if (FAILED(flushed)) {
        return Failed(Step::Flush, flushed, PlatformText(TextId::FileCannotFlushNew, {m_target, HResultText(flushed)}));
    }
    if (FAILED(closed)) {
        return Failed(Step::Close, closed, PlatformText(TextId::FileCannotCloseNew, {m_target, HResultText(closed)}));
    }
    return true;
}

bool Replacer::CheckUnchanged()
{
    const std::string& target = m_target;
    std::string message;
    HRESULT hr = S_OK;
    m_committed = true;
    if (!SettleNewFile()) {
        return false;
    }

    // 9. Nobody else's rewrite of the old file can come between the change
    // check and the rename: the file's write lock is held (another writer's
    // wait is bounded).
    if (!m_options.callerHoldsLock) {
        hr = Injected(Step::Lock);
        if (SUCCEEDED(hr)) {
            hr = m_lock.Acquire(target, m_options.lockWait, &message);
        } else {
            message = target + ": " + HResultText(hr);
        }
        if (FAILED(hr)) {
            return Failed(Step::Lock, hr, message);
        }
    }
    // 10. Nobody else changed the old file since it was read.
    if (!m_contentChecked) {
        return CheckContent();
    }
    // The content was compared when the replace was prepared, after its
    // state was taken: any write since then moved its change time.
    struct stat now {};
    return StillAt(m_expected, now);
}

bool Replacer::CheckContent()
{
    const std::string& target = m_target;
    HRESULT hr = S_OK;
    struct stat now {};
    if (!StillAt(m_readState, now)) {
        return false;
    }
    // From here on the old file is expected as it is now.
    m_expected.ctime = now.st_ctim;
    if (m_readState.content != nullptr) {
        bool same = false;
        hr = CompareWhole(target, m_readState.content->data(), m_readState.content->size(), same);
        if (FAILED(hr)) {
            return Failed(Step::Changed, hr, PlatformText(TextId::FileCannotReadAgain, {target, HResultText(hr)}));
        }
        if (!same) {
            return Changed();
        }
    } else if (m_readState.hasDigest) {
        std::uint64_t digest = 0;
        off_t total = 0;
        hr = DigestWhole(target, digest, total);
        if (FAILED(hr)) {
            return Failed(Step::Changed, hr, PlatformText(TextId::FileCannotReadAgain, {target, HResultText(hr)}));
        }
        if (digest != m_readState.digest || total != m_readState.size) {
            return Changed();
        }
    }
    // Done with the bytes read: the state alone is checked from here on.
    m_contentChecked = true;
    m_readState.content.reset();
    m_expected.content.reset();
    return true;
}

bool Replacer::StageTrash(const Trash::PutOptions& put)
{
    // 11. The old file into the Trash, linked so that its path holds it until
    // the rename below; or left for the rename to delete it for good.
    if (m_options.oldFile == OldFile::Delete || m_trashStaged) {
        return true;
    }
    m_trashStaged = true;
    const std::string& target = m_target;
    HRESULT hr = Injected(Step::Trash);
    if (FAILED(hr)) {
        return Failed(Step::Trash, hr, PlatformText(TextId::FileCannotTrash, {target, HResultText(hr)}));
    }
    std::string message;
    hr = Trash::Stage(target, Trash::Placement::LinkKeepOriginal, m_staged, message, put);
    if (SUCCEEDED(hr)) {
        return true;
    }
    return Failed(Step::Trash, hr, PlatformText(TextId::FileCannotTrash, {target, message}));
}

bool Replacer::FlushTrashEntry()
{
    if (m_staged.Empty()) {
        return true;
    }
    std::string message;
    HRESULT hr = S_OK;
    if (m_infoFlush) {
        m_job->Flushes().Wait(*m_infoFlush);
        hr = Trash::Flushed(m_staged, m_infoFlush->Result(), message);
        m_infoFlush.reset();
    } else {
        hr = Trash::Flush(m_staged, message);
    }
    if (FAILED(hr)) {
        return Failed(Step::Trash, hr, PlatformText(TextId::FileCannotTrash, {m_target, message}));
    }
    return true;
}

bool Replacer::PlaceTrashEntry()
{
    if (m_staged.Empty()) {
        return true;
    }
    std::string message;
    const HRESULT hr = Trash::Place(m_staged, m_result.trashEntry, message);
    if (FAILED(hr)) {
        m_result.trashEntry = Trash::Entry();
        return Failed(Step::Trash, hr, PlatformText(TextId::FileCannotTrash, {m_target, message}));
    }
    m_result.trashed = true;
    // The link moved the old file's change time: the check before the
    // rename expects it where the link left it.
    if (m_result.trashEntry.linked && !RetakeState()) {
        return Changed();
    }
    return true;
}

void Replacer::TrashFolderFlushFailed(HRESULT hr)
{
    const std::string text = Trash::FlushFailureText(m_result.trashEntry, hr);
    Fail(Step::Trash, hr, PlatformText(TextId::FileCannotTrash, {m_target, text}));
}

bool Replacer::Rename()
{
    const std::string& target = m_target;
    // 12. The new file over the old path in one step, the old file there
    // still the one checked (our own lock keeps other writers of ours out;
    // this sees the others).
    struct stat now {};
    if (OldFileAtItsPath() && !StillAt(m_expected, now)) {
        return false;
    }
    if (const HRESULT fault = Injected(Step::Rename); FAILED(fault)) {
        return Failed(Step::Rename, fault, PlatformText(TextId::FileCannotRename, {target, HResultText(fault)}));
    }
    if (FsUtil::RenameTemp(m_temp, target) != 0) {
        const int err = errno;
        return Failed(Step::Rename, HResultFromErrno(err),
                      PlatformText(TextId::FileCannotRename, {target, ErrnoText(err)}));
    }
    m_temp.clear();
    m_lock.Release();
    if (!m_result.trashed) {
        m_result.deleted = true;
    }
    return true;
}

HRESULT Replacer::FlushFolder()
{
    // 13. The rename on disk. The file is replaced whatever happens here.
    const HRESULT fault = Injected(Step::FlushFolder);
    return FAILED(fault) ? fault : FsUtil::FsyncDir(m_folder);
}

void Replacer::Finish(HRESULT folderFlushed)
{
    if (FAILED(folderFlushed)) {
        m_result.warning += (m_result.warning.empty() ? "" : "; ")
                            + PlatformText(TextId::FolderCannotFlush, {m_target, m_folder, HResultText(folderFlushed)});
        m_result.folderFlush = folderFlushed;
    }
    m_result.hr = S_OK;
    m_result.step = Step::Done;
    m_finished = true;
}

void Replacer::Stop()
{
    m_committed = true;
    if (!m_finished) {
        Fail(Step::Stopped, E_ABORT, PlatformText(TextId::FileNotReplacedStopped, {m_target}));
    }
}

Result Replacer::Commit()
{
    Trash::PutOptions put;
    put.finder = m_job != nullptr ? &m_job->TrashFinder() : nullptr;
    put.canonicalPath = true; // the real path, resolved in step 1
    if (!CheckUnchanged() || !StageTrash(put) || !FlushTrashEntry() || !PlaceTrashEntry()) {
        return m_result;
    }
    if (const Trash::Entry* entry = PlacedEntry()) {
        for (const std::string& folder : Trash::FoldersToFlush(*entry)) {
            const HRESULT hr = FsUtil::FsyncDir(folder);
            if (FAILED(hr)) {
                TrashFolderFlushFailed(hr);
                return m_result;
            }
        }
    }
    if (!Rename()) {
        return m_result;
    }
    Finish(FlushFolder());
    return m_result;
}

namespace detail {

// Reads the new file back whole (and compares it with the content given).
HRESULT ReadBackVerifier(const std::string& tempPath, const void* data, std::size_t size, std::string& message)
{
    if (data != nullptr) {
        return VerifyFileHolds(tempPath, data, size, message);
    }
    std::uint64_t digest = 0;
    off_t total = 0;
    const HRESULT hr = DigestWhole(tempPath, digest, total);
    if (FAILED(hr)) {
        message = HResultText(hr);
    }
    return hr;
}

} // namespace detail

bool FileSystemGone(HRESULT hr)
{
    return hr == HResultFromErrno(EIO) || hr == HResultFromErrno(EROFS) || hr == HResultFromErrno(ENOSPC)
           || hr == HResultFromErrno(EDQUOT);
}

bool FailsEveryLaterFile(const Result& result)
{
    if (result.Succeeded()) {
        return false;
    }
    // The Trash takes every old file of its device, or none: a link it
    // cannot make falls back to a move there.
    return result.step == Step::Trash || FileSystemGone(result.hr);
}

const char* StepName(Step step)
{
    switch (step) {
    case Step::Done:
        return "done";
    case Step::Resolve:
        return "resolve";
    case Step::Access:
        return "access";
    case Step::CreateTemp:
        return "create temporary file";
    case Step::Write:
        return "write";
    case Step::Attributes:
        return "mode and owner";
    case Step::Flush:
        return "flush";
    case Step::Close:
        return "close";
    case Step::Verify:
        return "verify";
    case Step::Lock:
        return "lock";
    case Step::Changed:
        return "changed since read";
    case Step::Trash:
        return "trash";
    case Step::Rename:
        return "rename";
    case Step::FlushFolder:
        return "flush folder";
    case Step::Stopped:
        return "stopped";
    }
    return "?";
}

HRESULT CaptureFileState(int fd, FileState& state)
{
    state = FileState();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return HResultFromLastError();
    }
    FillFileState(st, state);
    return S_OK;
}

HRESULT CaptureFileState(const std::string& path, FileState& state)
{
    state = FileState();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return HResultFromLastError();
    }
    FillFileState(st, state);
    return S_OK;
}

void CaptureFileState(const struct stat& st, FileState& state)
{
    state = FileState();
    FillFileState(st, state);
}

std::uint64_t ContentDigest(const void* data, std::size_t size)
{
    return DigestMore(kDigestStart, static_cast<const unsigned char*>(data), size);
}

void AddContentBytes(FileState& state, const void* data, std::size_t size)
{
    state.content = ByteBlock::Copy(data, size);
}

HRESULT VerifyFileHolds(const std::string& path, const void* data, std::size_t size, std::string& message)
{
    bool same = false;
    const HRESULT hr = CompareWhole(path, static_cast<const unsigned char*>(data), size, same);
    if (FAILED(hr)) {
        message = HResultText(hr);
        return hr;
    }
    if (!same) {
        message = PlatformText(TextId::FileContentDiffers, {});
        return E_VERIFY_FAILED;
    }
    return S_OK;
}

void AddContentDigest(FileState& state, const void* data, std::size_t size)
{
    state.hasDigest = true;
    state.digest = ContentDigest(data, size);
}

Result ReplaceFile(const std::string& path, const void* data, std::size_t size, const FileState& readState,
                   const Options& options)
{
    const Writer write = [data, size](int fd, std::string& message) {
        const HRESULT hr = FsUtil::WriteAll(fd, data, size);
        if (FAILED(hr)) {
            message = HResultText(hr);
        }
        return hr;
    };
    const Verifier verify = [data, size](const std::string& temp, std::string& message) {
        return ReadBackVerifier(temp, data, size, message);
    };
    return Replacer(path, readState, options).Run(write, verify);
}

Result ReplaceFileWith(const std::string& path, const Writer& write, const FileState& readState, const Options& options)
{
    const Verifier verify = [](const std::string& temp, std::string& message) {
        return ReadBackVerifier(temp, nullptr, 0, message);
    };
    return Replacer(path, readState, options).Run(write, verify);
}

} // namespace SafeReplace

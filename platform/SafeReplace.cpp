#include "platform/SafeReplace.h"

#include "platform/FileLock.h"
#include "platform/FsUtil.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

bool SameState(const struct stat& st, const FileState& state)
{
    return st.st_dev == state.device && st.st_ino == state.inode && st.st_size == state.size
           && st.st_mtim.tv_sec == state.mtime.tv_sec && st.st_mtim.tv_nsec == state.mtime.tv_nsec;
}

// Reads the whole file at `path` and gives its digest and size.
HRESULT DigestWhole(const std::string& path, std::uint64_t& digest, off_t& total)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return HResultFromLastError();
    std::vector<unsigned char> block(kBlock);
    std::uint64_t hash = kDigestStart;
    total = 0;
    HRESULT hr = S_OK;
    for (;;) {
        std::size_t got = 0;
        hr = FsUtil::ReadAll(fd, block.data(), block.size(), got);
        if (FAILED(hr))
            break;
        hash = DigestMore(hash, block.data(), got);
        total += static_cast<off_t>(got);
        if (got < block.size())
            break;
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
    if (fd < 0)
        return HResultFromLastError();
    std::vector<unsigned char> block(std::min<std::size_t>(kBlock, size + 1));
    std::size_t at = 0;
    HRESULT hr = S_OK;
    bool differs = false;
    for (;;) {
        std::size_t got = 0;
        hr = FsUtil::ReadAll(fd, block.data(), block.size(), got);
        if (FAILED(hr))
            break;
        if (got > size - at || (got > 0 && std::memcmp(block.data(), data + at, got) != 0)) {
            differs = true;
            break;
        }
        at += got;
        if (got < block.size())
            break;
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
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0)
        return;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const std::string name = names.data() + at;
        at += name.size() + 1;
        if (name.rfind("user.", 0) != 0 && name != "system.posix_acl_access")
            continue;
        const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0)
            ::fsetxattr(toFd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0);
    }
}

// Temporary files of earlier replaces of `target` that were stopped before
// they could remove them (the program was killed, the machine went down).
std::vector<std::string> FindLeftovers(const std::string& target)
{
    std::vector<std::string> found;
    const std::string folder = DirName(target);
    const std::string name = FsUtil::BaseName(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (FsUtil::IsTempNameOf(entry->d_name, name))
            found.push_back(FsUtil::JoinPath(folder, entry->d_name));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}
} // namespace

class Replacer {
public:
    Replacer(const std::string& path, const FileState& readState, const Options& options)
        : m_path(path), m_readState(readState), m_options(options)
    {
    }
    Replacer(const Replacer&) = delete;
    Replacer& operator=(const Replacer&) = delete;
    // A replace that was prepared and never committed leaves nothing behind.
    ~Replacer()
    {
        if (!m_finished)
            Cleanup();
    }

    Result Run(const Writer& write, const Verifier& defaultVerify)
    {
        Prepare(write, defaultVerify);
        return m_result.Succeeded() ? Commit() : m_result;
    }
    // Steps 1 to 7: the new file complete beside the old one. On success the
    // temporary file waits for Commit (or the destructor removes it).
    Result Prepare(const Writer& write, const Verifier& defaultVerify);
    // Steps 8 to 11.
    Result Commit();
    const std::string& RealPath() const { return m_result.realPath; }

private:
    // The test hook's verdict on the step about to run.
    HRESULT Injected(Step step) const { return m_options.faultHook ? m_options.faultHook(step) : S_OK; }

    Result& Fail(Step step, HRESULT hr, std::string message)
    {
        m_result.hr = FAILED(hr) ? hr : E_FAIL;
        m_result.step = step;
        m_result.message = std::move(message);
        Cleanup();
        m_finished = true;
        return m_result;
    }
    void Cleanup();

    std::string m_path;
    FileState m_readState;
    Options m_options;
    Result m_result;
    std::string m_temp;
    std::string m_target;
    std::string m_folder;
    int m_fd = -1;
    // Held from the change check to the rename unless the caller holds it.
    FileLock m_lock;
    // Done or failed: nothing left to clean up.
    bool m_finished = false;
};

void Replacer::Cleanup()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_result.trashed) {
        std::string undoMessage;
        if (FAILED(Trash::Undo(m_result.trashEntry, undoMessage)))
            m_result.message += "; " + undoMessage;
        else
            m_result.trashed = false;
        if (!m_result.trashed)
            m_result.trashEntry = Trash::Entry();
    }
    if (!m_temp.empty()) {
        if (::unlink(m_temp.c_str()) != 0 && errno != ENOENT) {
            const int err = errno;
            m_result.message += "; cannot remove the temporary file " + m_temp + ": " + ErrnoText(err);
        }
        m_temp.clear();
    }
}

Result Replacer::Prepare(const Writer& write, const Verifier& defaultVerify)
{
    IgnoreFileSizeSignal();
    m_result.realPath = m_path;

    if (!m_readState.valid)
        return Fail(Step::Resolve, E_INVALIDARG, m_path + ": its state was not taken when it was read");

    // 1. The real file: a linked image is rewritten at its target.
    char* real = ::realpath(m_path.c_str(), nullptr);
    if (!real) {
        const int err = errno;
        return Fail(Step::Resolve, HResultFromErrno(err), m_path + ": cannot find it: " + ErrnoText(err));
    }
    const std::string target = real;
    std::free(real);
    m_result.realPath = target;
    const std::string folder = DirName(target);

    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        const int err = errno;
        return Fail(Step::Resolve, HResultFromErrno(err), target + ": cannot examine it: " + ErrnoText(err));
    }
    if (!S_ISREG(old.st_mode))
        return Fail(Step::Resolve, HResultFromErrno(EINVAL), target + ": not a regular file");

    // 2. A file we cannot write (or whose folder we cannot change) is refused
    // before anything is made. access() also sees immutable files and
    // read-only mounts, even for root.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        const int err = errno;
        return Fail(Step::Access, HResultFromErrno(err), target + ": cannot write it: " + ErrnoText(err));
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int err = errno;
        return Fail(Step::Access, HResultFromErrno(err),
                    target + ": cannot write in its folder " + folder + ": " + ErrnoText(err));
    }
    // An immutable or append-only file cannot be replaced, nor can anything
    // in such a folder be renamed or removed (the temporary file included).
    for (const std::string& what : {target, folder}) {
        if (FsUtil::HasUnchangeableFlag(what))
            return Fail(Step::Access, HResultFromErrno(EPERM),
                        target + ": cannot replace it: " + (what == target ? "the file" : "its folder")
                            + " is marked immutable or append-only");
    }

    // 3. The temporary file beside it.
    if (const HRESULT fault = Injected(Step::CreateTemp); FAILED(fault))
        return Fail(Step::CreateTemp, fault,
                    target + ": cannot create a temporary file in " + folder + ": " + HResultText(fault));
    m_result.leftovers = FindLeftovers(target);
    std::string pattern = FsUtil::TempPatternBeside(target);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int err = errno;
        return Fail(Step::CreateTemp, HResultFromErrno(err),
                    target + ": cannot create a temporary file in " + folder + ": " + ErrnoText(err));
    }
    m_temp = name.data();

    // 4. Every byte of the new content.
    std::string message;
    HRESULT hr = Injected(Step::Write);
    if (SUCCEEDED(hr))
        hr = write(m_fd, message);
    if (FAILED(hr)) {
        if (message.empty())
            message = HResultText(hr);
        return Fail(Step::Write, hr, target + ": cannot write the new file: " + message);
    }

    // 5. The old file's owner, extended attributes and mode (owner first:
    // fchown clears set-id bits; the mode last, over what an ACL set).
    struct stat mine {};
    if (::fstat(m_fd, &mine) != 0) {
        const int err = errno;
        return Fail(Step::Attributes, HResultFromErrno(err),
                    target + ": cannot examine the new file: " + ErrnoText(err));
    }
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(m_fd, old.st_uid, old.st_gid) != 0) {
        const int err = errno;
        return Fail(Step::Attributes, HResultFromErrno(err),
                    target + ": cannot give the new file the old one's owner: " + ErrnoText(err));
    }
    CopyExtendedAttributes(target, m_fd);
    if (::fchmod(m_fd, old.st_mode & 07777) != 0) {
        const int err = errno;
        return Fail(Step::Attributes, HResultFromErrno(err),
                    target + ": cannot give the new file the old one's mode: " + ErrnoText(err));
    }

    // 6. On disk, then closed.
    if (const HRESULT fault = Injected(Step::Flush); FAILED(fault))
        return Fail(Step::Flush, fault, target + ": cannot flush the new file: " + HResultText(fault));
    if (::fsync(m_fd) != 0) {
        const int err = errno;
        return Fail(Step::Flush, HResultFromErrno(err), target + ": cannot flush the new file: " + ErrnoText(err));
    }
    const int fd = m_fd;
    m_fd = -1;
    hr = FsUtil::CloseChecked(fd);
    if (FAILED(hr))
        return Fail(Step::Close, hr, target + ": cannot close the new file: " + HResultText(hr));

    // 7. The new file reads back.
    message.clear();
    const Verifier& verify = m_options.verify ? m_options.verify : defaultVerify;
    hr = Injected(Step::Verify);
    if (SUCCEEDED(hr))
        hr = verify(m_temp, message);
    if (FAILED(hr)) {
        if (message.empty())
            message = HResultText(hr);
        return Fail(Step::Verify, hr, target + ": the new file does not read back: " + message);
    }
    m_target = target;
    m_folder = folder;
    m_result.hr = S_OK;
    return m_result;
}

Result Replacer::Commit()
{
    const std::string& target = m_target;
    const std::string& folder = m_folder;
    std::string message;
    HRESULT hr = S_OK;

    // 8. Nobody else changed the old file since it was read, and nobody
    // else's rewrite of it can come between this check and the rename: the
    // file's write lock is held (another writer's wait is bounded).
    if (!m_options.callerHoldsLock) {
        hr = Injected(Step::Lock);
        if (SUCCEEDED(hr))
            hr = m_lock.Acquire(target, m_options.lockWait, &message);
        else
            message = target + ": " + HResultText(hr);
        if (FAILED(hr))
            return Fail(Step::Lock, hr, message);
    }
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0) {
        const int err = errno;
        return Fail(Step::Changed, HResultFromErrno(err), target + ": cannot examine it: " + ErrnoText(err));
    }
    if (!SameState(now, m_readState))
        return Fail(Step::Changed, E_FILE_CHANGED, target + ": changed by another program since it was read");
    if (m_readState.content != nullptr) {
        bool same = false;
        hr = CompareWhole(target, m_readState.content->data(), m_readState.content->size(), same);
        if (FAILED(hr))
            return Fail(Step::Changed, hr, target + ": cannot read it again: " + HResultText(hr));
        if (!same)
            return Fail(Step::Changed, E_FILE_CHANGED, target + ": changed by another program since it was read");
    } else if (m_readState.hasDigest) {
        std::uint64_t digest = 0;
        off_t total = 0;
        hr = DigestWhole(target, digest, total);
        if (FAILED(hr))
            return Fail(Step::Changed, hr, target + ": cannot read it again: " + HResultText(hr));
        if (digest != m_readState.digest || total != m_readState.size)
            return Fail(Step::Changed, E_FILE_CHANGED, target + ": changed by another program since it was read");
    }

    // 9. The old file into the Trash, linked so that its path holds it until
    // the rename below; or left for the rename to delete it for good.
    if (m_options.oldFile != OldFile::Delete) {
        hr = Injected(Step::Trash);
        if (FAILED(hr))
            return Fail(Step::Trash, hr, target + ": cannot put it into the Trash: " + HResultText(hr));
        hr = Trash::Put(target, Trash::Placement::LinkKeepOriginal, m_result.trashEntry, message);
        if (SUCCEEDED(hr)) {
            m_result.trashed = true;
        } else if (hr == Trash::E_TRASH_UNAVAILABLE && m_options.oldFile == OldFile::TrashOrDelete) {
            m_result.trashEntry = Trash::Entry();
            m_result.warning = message + "; the old " + target + " is deleted for good";
        } else {
            m_result.trashEntry = Trash::Entry();
            return Fail(Step::Trash, hr, target + ": cannot put it into the Trash: " + message);
        }
    }

    // 10. The new file over the old path in one step.
    if (const HRESULT fault = Injected(Step::Rename); FAILED(fault))
        return Fail(Step::Rename, fault, target + ": cannot put the new file in its place: " + HResultText(fault));
    if (::rename(m_temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        return Fail(Step::Rename, HResultFromErrno(err),
                    target + ": cannot put the new file in its place: " + ErrnoText(err));
    }
    m_temp.clear();
    m_lock.Release();
    if (!m_result.trashed)
        m_result.deleted = true;

    // 11. The rename on disk. The file is replaced whatever happens here.
    hr = FsUtil::FsyncDir(folder);
    if (FAILED(hr))
        m_result.warning += (m_result.warning.empty() ? "" : "; ") + std::string("Cannot flush the folder ") + folder
                            + ": " + HResultText(hr);

    m_result.hr = S_OK;
    m_result.step = Step::Done;
    m_finished = true;
    return m_result;
}

namespace {

// Reads the new file back whole (and compares it with the content given).
HRESULT ReadBackVerifier(const std::string& tempPath, const void* data, std::size_t size, std::string& message)
{
    if (data != nullptr)
        return VerifyFileHolds(tempPath, data, size, message);
    std::uint64_t digest = 0;
    off_t total = 0;
    const HRESULT hr = DigestWhole(tempPath, digest, total);
    if (FAILED(hr))
        message = HResultText(hr);
    return hr;
}

} // namespace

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
    }
    return "?";
}

HRESULT CaptureFileState(int fd, FileState& state)
{
    state = FileState();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return HResultFromLastError();
    state.valid = true;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.mtime = st.st_mtim;
    return S_OK;
}

HRESULT CaptureFileState(const std::string& path, FileState& state)
{
    state = FileState();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return HResultFromLastError();
    const HRESULT hr = CaptureFileState(fd, state);
    ::close(fd);
    return hr;
}

std::uint64_t ContentDigest(const void* data, std::size_t size)
{
    return DigestMore(kDigestStart, static_cast<const unsigned char*>(data), size);
}

void AddContentBytes(FileState& state, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    state.content = std::make_shared<const std::vector<unsigned char>>(bytes, bytes + size);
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
        message = "its content differs from what was written";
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
        if (FAILED(hr))
            message = HResultText(hr);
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

Pending::Pending(std::unique_ptr<Replacer> replacer) : m_replacer(std::move(replacer)) {}

Pending::~Pending() = default;

const std::string& Pending::RealPath() const
{
    return m_replacer->RealPath();
}

Result Pending::Commit()
{
    Result result = m_replacer->Commit();
    m_replacer.reset();
    return result;
}

Result PrepareReplaceWith(const std::string& path, const Writer& write, const FileState& readState,
                          const Options& options, std::unique_ptr<Pending>& pending)
{
    pending.reset();
    const Verifier verify = [](const std::string& temp, std::string& message) {
        return ReadBackVerifier(temp, nullptr, 0, message);
    };
    auto replacer = std::make_unique<Replacer>(path, readState, options);
    Result result = replacer->Prepare(write, verify);
    if (result.Succeeded())
        pending.reset(new Pending(std::move(replacer)));
    return result;
}

} // namespace SafeReplace

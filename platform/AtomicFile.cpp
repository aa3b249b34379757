/*
 * Writes whole files through a temporary file beside the target that is filled, given its mode,
 * flushed and renamed over it, and reads whole regular files under a size bound.
 * WriteFileAtomically either commits at once through a PendingRename or, while a DeferredRenames
 * scope is active on the thread (found through a thread_local), hands the PendingRename to that
 * scope. With a current Flusher, the file's flush and close run as a ticket that Commit,
 * RenameInGroup or Drop wait on. A PendingRename owns its temporary file until the rename, and
 * removes it if dropped or destroyed first. ReadWholeFile and CheckReadableFile share
 * OpenRegularFile, so both refuse the same files with the same texts.
 */
#include "platform/AtomicFile.h"

#include "platform/FsUtil.h"
#include "platform/PlatformText.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An explicit mode wins. Otherwise an existing regular file keeps its permission bits; lstat means
// a link there does not count. Anything else gets 0666 less the umask: with umask 022 that is
// 0644.
mode_t ModeFor(const std::string& target, int mode)
{
    if (mode >= 0) {
        return static_cast<mode_t>(mode);
    }
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        return old.st_mode & 07777;
    }
    return 0666 & ~ProcessUmask();
}

// The innermost DeferredRenames of this thread. Each scope's constructor pushes itself here and
// its destructor restores the scope it replaced.
thread_local DeferredRenames* t_deferred = nullptr;

// Maps a non-regular st_mode to the word used in the not-a-regular-file message.
TextId FileKindText(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return TextId::KindFolder;
    }
    if (S_ISFIFO(mode)) {
        return TextId::KindFifo;
    }
    if (S_ISCHR(mode)) {
        return TextId::KindCharDevice;
    }
    if (S_ISBLK(mode)) {
        return TextId::KindBlockDevice;
    }
    if (S_ISSOCK(mode)) {
        return TextId::KindSocket;
    }
    return TextId::KindOther;
}

} // namespace

HRESULT WriteFileAtomically(const std::string& path, std::string_view bytes, int mode, AtomicLinks links)
{
    std::string target = path;
    // With Follow, the temporary file and the rename go beside the resolved target, so the link
    // itself stays. If realpath fails, for example because the file does not exist yet, the path
    // is used as given.
    if (links == AtomicLinks::Follow) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    std::string temp = FsUtil::TempPatternBeside(target);
    const int fd = FsUtil::CreateTempFile(temp);
    if (fd < 0) {
        return HResultFromLastError();
    }
    HRESULT hr = FsUtil::WriteAll(fd, bytes.data(), bytes.size());
    if (SUCCEEDED(hr) && ::fchmod(fd, ModeFor(target, mode)) != 0) {
        hr = HResultFromLastError();
    }
    // The descriptor goes to the flusher and is not closed here. Its fsync and close result comes
    // back through the ticket at commit time. This branch is taken only inside a DeferredRenames
    // scope.
    if (Flusher* flusher = Flusher::Current(); SUCCEEDED(hr) && t_deferred != nullptr && flusher != nullptr) {
        t_deferred->Add(PendingRename(path, temp, target, flusher, flusher->Start(fd)));
        return S_OK;
    }
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (SUCCEEDED(hr) && ::fsync(fd) != 0) {
        hr = HResultFromLastError();
    }
    // The close result is used only when every earlier step succeeded, so the first error is the
    // one reported.
    const HRESULT closed = FsUtil::CloseChecked(fd);
    if (SUCCEEDED(hr)) {
        hr = closed;
    }
    // On any failure the temporary file is removed and path is left as it was.
    if (FAILED(hr)) {
        FsUtil::RemoveTemp(temp);
        return hr;
    }
    // The file is already flushed and closed at this point; only the rename and the folder flush
    // wait in the scope.
    if (t_deferred != nullptr) {
        t_deferred->Add(PendingRename(path, temp, target));
        return S_OK;
    }
    PendingRename rename(path, temp, target);
    return rename.Commit();
}

mode_t ProcessUmask()
{
    // A function-local static is initialised once, even with several threads, so /proc is read at
    // most once per process.
    static const mode_t mask = [] {
        // The kernel tells it without changing it; the old way changes it for
        // a moment, so it is done once, before any other thread is about.
        if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (std::fgets(line, sizeof line, status) != nullptr) {
                // Only the "Umask:" line matches, and it is read as octal; masking with 0777 keeps
                // just the permission bits.
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    found = true;
                    break;
                }
            }
            std::fclose(status);
            if (found) {
                return static_cast<mode_t>(value & 0777);
            }
        }
        // Reached only when /proc gives no answer: umask(0) returns the old mask, which is then
        // put back.
        const mode_t old = ::umask(0);
        ::umask(old);
        return old;
    }();
    return mask;
}

PendingRename::PendingRename(std::string path, std::string temp, std::string target, Flusher* flusher,
                             std::shared_ptr<Flusher::Ticket> flush)
    : m_path(std::move(path)), m_temp(std::move(temp)), m_target(std::move(target)), m_flusher(flusher),
      m_flush(std::move(flush))
{
}

// The source is left with no temporary file and no ticket, so its destructor neither waits nor
// removes the file now owned here.
PendingRename::PendingRename(PendingRename&& other) noexcept
    : m_path(std::move(other.m_path)), m_temp(std::move(other.m_temp)), m_target(std::move(other.m_target)),
      m_flusher(other.m_flusher), m_flush(std::move(other.m_flush)), m_settled(other.m_settled),
      m_result(other.m_result)
{
    other.m_temp.clear();
    other.m_flush.reset();
}

PendingRename::~PendingRename()
{
    // Nothing is removed under a flush.
    FlushDone();
    // A name still held means no rename happened, so the new file is removed.
    if (!m_temp.empty()) {
        FsUtil::RemoveTemp(m_temp);
    }
}

// Waits at most once: the ticket is reset afterwards, so later calls return S_OK.
HRESULT PendingRename::FlushDone()
{
    if (!m_flush) {
        return S_OK;
    }
    m_flusher->Wait(*m_flush);
    const HRESULT hr = m_flush->Result();
    m_flush.reset();
    return hr;
}

HRESULT PendingRename::Commit()
{
    // RenameInGroup or Drop already decided the outcome, and Commit repeats it.
    if (m_settled) {
        return m_result;
    }
    if (m_temp.empty()) {
        return E_FAIL;
    }
    // The name is taken out before any step, so neither the destructor nor a second Commit (which
    // gets E_FAIL) touches the renamed file.
    const std::string temp = std::move(m_temp);
    m_temp.clear();
    if (const HRESULT flushed = FlushDone(); FAILED(flushed)) {
        FsUtil::RemoveTemp(temp);
        return flushed;
    }
    if (FsUtil::RenameTemp(temp, m_target) != 0) {
        const HRESULT hr = HResultFromLastError();
        FsUtil::RemoveTemp(temp);
        return hr;
    }
    // Flushing the folder makes the rename itself durable; its result is the commit's result.
    return FsUtil::FsyncDir(FsUtil::DirName(m_target));
}

// Unlike Commit, this does not flush the folder. The caller flushes Folder() once for many files
// and reports the result through FolderFlushed.
HRESULT PendingRename::RenameInGroup()
{
    m_settled = true;
    if (m_temp.empty()) {
        m_result = E_FAIL;
        return m_result;
    }
    const std::string temp = std::move(m_temp);
    m_temp.clear();
    if (const HRESULT flushed = FlushDone(); FAILED(flushed)) {
        m_result = flushed;
        FsUtil::RemoveTemp(temp);
        return m_result;
    }
    if (FsUtil::RenameTemp(temp, m_target) != 0) {
        m_result = HResultFromLastError();
        FsUtil::RemoveTemp(temp);
        return m_result;
    }
    m_result = S_OK;
    return m_result;
}

std::string PendingRename::Folder() const
{
    return FsUtil::DirName(m_target);
}

// An earlier failure is kept: a failed rename followed by a successful folder flush still reports
// the rename's error.
void PendingRename::FolderFlushed(HRESULT hr)
{
    if (SUCCEEDED(m_result)) {
        m_result = hr;
    }
}

void PendingRename::Drop()
{
    FlushDone();
    if (!m_temp.empty()) {
        FsUtil::RemoveTemp(m_temp);
        m_temp.clear();
    }
    // After RenameInGroup the settled result stays; only an uncommitted rename becomes E_ABORT.
    if (!m_settled) {
        m_settled = true;
        m_result = E_ABORT;
    }
}

DeferredRenames::DeferredRenames() : m_previous(t_deferred)
{
    t_deferred = this;
}

DeferredRenames::~DeferredRenames()
{
    t_deferred = m_previous;
}

void DeferredRenames::Add(PendingRename rename)
{
    m_renames.push_back(std::move(rename));
}

std::vector<PendingRename> DeferredRenames::Take()
{
    // The moved-from vector is cleared so that renames added later start from empty.
    std::vector<PendingRename> taken = std::move(m_renames);
    m_renames.clear();
    return taken;
}

namespace {

// Opens `path` for reading without waiting and makes sure it is a regular
// file; the descriptor in `fd` and its state in `st`, or the failure with
// its text in `message`.
HRESULT OpenRegularFile(const std::string& path, int& fd, struct stat& st, std::string* message)
{
    // Fills message only when the caller asked for one, naming the path and the reason.
    const auto fail = [&](HRESULT hr, TextId verb, const std::string& why) {
        if (message != nullptr) {
            *message = PlatformText(verb, {path, why});
        }
        return hr;
    };
    // Non-blocking: opening a FIFO must not wait for a writer.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        return fail(HResultFromErrno(err), TextId::ReadCannotOpen, FsUtil::ErrnoText(err));
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        return fail(HResultFromErrno(err), TextId::ReadCannotExamine, FsUtil::ErrnoText(err));
    }
    // The descriptor is closed and fd reset, so callers see fd < 0 whenever a failure is returned.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return fail(E_NOT_REGULAR_FILE, TextId::ReadCannotRead,
                    PlatformText(TextId::ReadNotRegular, {PlatformText(FileKindText(st.st_mode), {})}));
    }
    return S_OK;
}

} // namespace

HRESULT CheckReadableFile(const std::string& path, std::string* message, std::size_t limit)
{
    int fd = -1;
    struct stat st {};
    const HRESULT hr = OpenRegularFile(path, fd, st, message);
    // The descriptor is only needed for the checks and is closed whatever the result.
    if (fd >= 0) {
        ::close(fd);
    }
    // st is filled only on success. A size of 0 always passes; for example, a 150-byte file
    // against limit 100 gives EFBIG.
    if (SUCCEEDED(hr) && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limit) {
        if (message != nullptr) {
            *message = PlatformText(TextId::ReadCannotRead,
                                    {path, PlatformText(TextId::ReadTooLarge, {std::to_string(limit)})});
        }
        return HResultFromErrno(EFBIG);
    }
    return hr;
}

HRESULT ReadWholeFile(const std::string& path, std::string& bytes, std::string* message, std::size_t limit)
{
    bytes.clear();
    const auto fail = [&](HRESULT hr, TextId verb, const std::string& why) {
        if (message != nullptr) {
            *message = PlatformText(verb, {path, why});
        }
        bytes.clear();
        return hr;
    };
    int fd = -1;
    struct stat st {};
    // OpenRegularFile has already set message, and fd is closed on this path.
    if (const HRESULT hr = OpenRegularFile(path, fd, st, message); FAILED(hr)) {
        return hr;
    }
    // A file already larger than the bound is refused by its size, before a
    // byte of it is read. Below it, the size is a hint only: the file may
    // grow or shrink while it is read.
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return fail(HResultFromErrno(EFBIG), TextId::ReadCannotRead,
                    PlatformText(TextId::ReadTooLarge, {std::to_string(limit)}));
    }
    if (st.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        // A count shorter than the 64 KiB buffer is taken as the end of the file.
        const HRESULT hr = FsUtil::ReadAll(fd, buffer, sizeof buffer, got);
        if (FAILED(hr)) {
            ::close(fd);
            return fail(hr, TextId::ReadCannotRead, HResultText(hr));
        }
        bytes.append(buffer, got);
        // The bound is checked after each block. With limit 100000, a file that grows during the
        // read fails once the second block brings the total to 131072.
        if (bytes.size() > limit) {
            ::close(fd);
            return fail(HResultFromErrno(EFBIG), TextId::ReadCannotRead,
                        PlatformText(TextId::ReadTooLarge, {std::to_string(limit)}));
        }
        if (got < sizeof buffer) {
            break;
        }
    }
    ::close(fd);
    return S_OK;
}

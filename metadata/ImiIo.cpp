#include "metadata/ImiIo.h"

#include "metadata/TiffLayout.h"
#include "platform/FsUtil.h"
#include "platform/SafeReplace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <new>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ZEVUza {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Largest piece handed to one read() or write() call.
constexpr std::uint64_t kChunk = 1ull << 30;

HRESULT LastErrno()
{
    return HResultFromLastError();
}

// Physical memory of the machine: a file larger than this cannot be held.
std::uint64_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// A write beyond the file size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose
// default action ends the process in the middle of the write. Ignored, the write
// fails with EFBIG and the caller keeps the original file.
// A handler that the program installed stays.
void IgnoreFileSizeSignal()
{
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0
        && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

// Files from this size on are read into memory of their own (a memfd) that
// is mapped twice (see CImiMemFileIo::GetPristineBytes); smaller ones into a
// block of the heap.
constexpr std::uint64_t kTwinFrom = 4ull << 20;

// A mapping of a memfd's pages, unmapped with the block.
class FileMapping final : public ByteBlock {
public:
    FileMapping(void* at, std::size_t size) : ByteBlock(static_cast<unsigned char*>(at), size) {}
    ~FileMapping() override { ::munmap(data(), size()); }
};

// The `length` bytes of `from` at `offset` into `memfd` at the same offset,
// copied by the kernel (no mapping touched, `from`'s position kept). False
// with errno set where that cannot be done.
bool SendRange(int memfd, int from, std::uint64_t offset, std::uint64_t length)
{
    if (::lseek(memfd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return false;
    }
    auto at = static_cast<off_t>(offset);
    if (const int err = FsUtil::ReadFault(from, at); err != 0) {
        errno = err;
        return false;
    }
    const std::uint64_t end = offset + length;
    while (static_cast<std::uint64_t>(at) < end) {
        const ssize_t n = ::sendfile(memfd, from, &at,
                                     static_cast<std::size_t>(std::min(end - static_cast<std::uint64_t>(at), kChunk)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
    }
    return true;
}

// The `size` bytes of `fd` from its start in a memfd, but for the ranges
// of `leaveOut` (sorted, apart), which stay holes that read as zeros;
// -1 where that cannot be done (the file is then read the other way, which
// reports why).
int CopyIntoMemfd(int fd, std::uint64_t size, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& leaveOut)
{
    const int memfd = ::memfd_create("zandrel-image", MFD_CLOEXEC);
    if (memfd < 0) {
        return -1;
    }
    bool copied = ::ftruncate(memfd, static_cast<off_t>(size)) == 0;
    std::uint64_t from = 0;
    for (std::size_t i = 0; copied && i <= leaveOut.size(); ++i) {
        const std::uint64_t to = i < leaveOut.size() ? leaveOut[i].first : size;
        copied = to <= from || SendRange(memfd, fd, from, to - from);
        if (i < leaveOut.size()) {
            from = leaveOut[i].first + leaveOut[i].second;
        }
    }
    if (!copied) {
        const int err = errno;
        ::close(memfd);
        errno = err;
        return -1;
    }
    return memfd;
}

// Exactly `length` bytes of `fd` at `offset`; false at the file's end or on
// an error.
bool ReadAt(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset)
{
    std::size_t got = 0;
    return SUCCEEDED(FsUtil::ReadAllAt(fd, out, length, static_cast<off_t>(offset), got)) && got == length;
}

// A descriptor closed with its holder unless released.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int Release()
    {
        const int kept = fd;
        fd = -1;
        return kept;
    }
};

// A picture smaller than this is read with the rest of the file.
constexpr std::uint64_t kDeferFrom = 1ull << 20;

CImiFileTime MakeTime(std::int64_t seconds, std::uint32_t nanoseconds)
{
    CImiFileTime time;
    time.seconds = seconds;
    time.nanoseconds = nanoseconds;
    time.valid = true;
    return time;
}

} // namespace

std::uint64_t CImiFileTime::ToFileTime() const
{
    if (!valid) {
        return 0;
    }
    // Times before 1601 cannot be expressed.
    constexpr std::int64_t kEarliest = -static_cast<std::int64_t>(kUnixEpochAsFileTime / 10000000ull);
    if (seconds < kEarliest
        || seconds > static_cast<std::int64_t>((UINT64_MAX - kUnixEpochAsFileTime) / 10000000ull) - 1) {
        return 0;
    }
    return static_cast<std::uint64_t>(seconds - kEarliest) * 10000000ull + nanoseconds / 100;
}

// ---------------------------------------------------------------- CImiMemIo

CImiMemIo::~CImiMemIo()
{
    if (m_open) {
        m_data = nullptr;
        m_size = 0;
        m_position = 0;
        m_open = false;
    }
}

HRESULT CImiMemIo::Open(int mode)
{
    if (m_open) {
        return E_IMI_IO_ALREADY_OPEN;
    }
    if (m_data == nullptr || m_size == 0) {
        return E_IMI_IO_NO_DATA;
    }
    m_mode = mode;
    m_position = 0;
    m_open = true;
    return S_OK;
}

HRESULT CImiMemIo::Close()
{
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    m_open = false;
    return S_OK;
}

// ------------------------------------------------------------ CImiMemFileIo

CImiMemFileIo::CImiMemFileIo(const std::string& path)
{
    SetPath(path);
}

CImiMemFileIo::~CImiMemFileIo()
{
    Release();
}

void CImiMemFileIo::SetPath(const std::string& path)
{
    if (path.empty() || path.find('/') != std::string::npos) {
        m_path = path;
        return;
    }
    // A bare file name: in the current directory.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) {
        m_path = path;
        return;
    }
    std::string folder = cwd;
    std::free(cwd);
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    m_path = folder + "/" + path;
}

void CImiMemFileIo::Release()
{
    DropDeferral();
    m_buffer.reset();
    m_pristine.reset();
    m_stat = {};
    m_created = {};
    m_accessed = false;
}

HRESULT CImiMemFileIo::Open(int mode)
{
    if (IsOpen()) {
        return E_IMI_IO_ALREADY_OPEN;
    }
    if (mode != ImiIoRead) {
        return E_INVALIDARG; // this object only reads
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return LastErrno();
    }
    const HRESULT hr = ReadFrom(fd);
    ::close(fd);
    return hr;
}

HRESULT CImiMemFileIo::OpenDescriptor(int fd)
{
    if (IsOpen()) {
        return E_IMI_IO_ALREADY_OPEN;
    }
    if (fd < 0) {
        return E_INVALIDARG;
    }
    return ReadFrom(fd);
}

HRESULT CImiMemFileIo::ReadFrom(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return LastErrno();
    }
    if (S_ISDIR(st.st_mode)) {
        return HResultFromErrno(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return HResultFromErrno(EINVAL);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size == 0) {
        return E_IMI_IO_NO_DATA;
    }
    if (size > PhysicalMemory() || size > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
        return E_OUTOFMEMORY;
    }
    std::shared_ptr<ByteBlock> buffer;
    std::shared_ptr<const ByteBlock> pristine;
    // A TIFF's picture left for later where asked (SetDeferTiffPicture).
    std::optional<TiffPictureLayout> deferred;
    if (size >= kTwinFrom && m_deferTiffPicture) {
        deferred = FindTiffPicture([fd](std::uint64_t offset, std::size_t length,
                                        std::uint8_t* out) { return ReadAt(fd, out, length, offset); },
                                   size);
        if (deferred && deferred->pictureBytes < kDeferFrom) {
            deferred.reset();
        }
    }
    OwnedFd keptMemfd;
    if (size >= kTwinFrom) {
        // A large file: its bytes in a memfd, mapped twice: privately for
        // the reader (a writer's change in place copies the pages it
        // changes), and shared and read-only as the bytes read. One copy of
        // the file in memory, where a copy of the bytes read kept apart
        // would be a second.
        int memfd = deferred ? CopyIntoMemfd(fd, size, deferred->ranges) : -1;
        if (memfd < 0) {
            deferred.reset();
            memfd = CopyIntoMemfd(fd, size, {});
        }
        if (memfd >= 0) {
            const auto length = static_cast<std::size_t>(size);
            void* own = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, memfd, 0);
            void* shared = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, memfd, 0);
            if (deferred) {
                keptMemfd.fd = memfd; // the picture goes into it later
            } else {
                ::close(memfd);
            }
            try {
                if (own != MAP_FAILED && shared != MAP_FAILED) {
                    buffer = std::make_shared<FileMapping>(own, length);
                    own = MAP_FAILED;
                    pristine = std::make_shared<FileMapping>(shared, length);
                    shared = MAP_FAILED;
                }
            } catch (const std::bad_alloc&) {
                buffer.reset();
            }
            if (own != MAP_FAILED) {
                ::munmap(own, length);
            }
            if (shared != MAP_FAILED) {
                ::munmap(shared, length);
            }
        }
        // Where no memfd can be had, the file is read as a smaller one.
    }
    if (!pristine) {
        deferred.reset();
    }
    OwnedFd source;
    if (deferred) {
        source.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (source.fd < 0) {
            return LastErrno();
        }
    }
    if (!buffer) {
        try {
            buffer = ByteBlock::Allocate(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // pread from the start: a caller's descriptor keeps its position. An
    // I/O error is the system's (a failing disk stops a job).
    if (!pristine) {
        std::size_t got = 0;
        const HRESULT hr = FsUtil::ReadAllAt(fd, buffer->data(), static_cast<std::size_t>(size), 0, got);
        if (FAILED(hr)) {
            return hr;
        }
        if (got < size) {
            return E_IMI_READ_FAILED; // the file got shorter while it was read
        }
    }
    // The file must end here: one that grew while it was read is not held in part.
    std::uint8_t extra;
    std::size_t past = 0;
    if (const HRESULT hr = FsUtil::ReadAllAt(fd, &extra, 1, static_cast<off_t>(size), past); FAILED(hr)) {
        return hr;
    }
    if (past > 0) {
        return E_IMI_READ_FAILED;
    }
    // What the file is right after the read: its times, and the state the
    // safe replace checks the file against before it replaces it.
    struct statx stx {};
    bool accessed = true;
    constexpr unsigned kNeeded = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) == 0
        && (stx.stx_mask & kNeeded) == kNeeded) {
        st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        st.st_ino = stx.stx_ino;
        st.st_mode = stx.stx_mode;
        st.st_nlink = stx.stx_nlink;
        st.st_uid = stx.stx_uid;
        st.st_gid = stx.stx_gid;
        st.st_size = static_cast<off_t>(stx.stx_size);
        st.st_mtim = {stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec};
        st.st_ctim = {stx.stx_ctime.tv_sec, stx.stx_ctime.tv_nsec};
        st.st_atim = {stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec};
        accessed = (stx.stx_mask & STATX_ATIME) != 0;
        m_created =
            (stx.stx_mask & STATX_BTIME) != 0 ? MakeTime(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec) : CImiFileTime();
    } else if (::fstat(fd, &st) != 0) {
        // Without statx (old kernels, filters): no creation time.
        return LastErrno();
    }
    m_stat = st;
    m_accessed = accessed;
    m_deferred = std::move(deferred);
    m_memfd = keptMemfd.Release();
    m_source = source.Release();
    m_buffer = std::move(buffer);
    m_pristine = std::move(pristine);
    m_data = m_buffer->data();
    m_size = size;
    const HRESULT hr = CImiMemIo::Open(ImiIoRead);
    if (FAILED(hr)) {
        Release();
        CImiMemIo::Close();
    }
    return hr;
}

HRESULT CImiMemFileIo::Close()
{
    Release();
    return CImiMemIo::Close();
}

HRESULT CImiMemFileIo::OpenHeld(const std::string& path, std::shared_ptr<ByteBlock> bytes, const struct stat& state)
{
    if (IsOpen()) {
        return E_IMI_IO_ALREADY_OPEN;
    }
    if (!bytes || bytes->size() == 0) {
        return E_IMI_IO_NO_DATA;
    }
    SetPath(path);
    m_stat = state;
    m_buffer = std::move(bytes);
    m_data = m_buffer->data();
    m_size = m_buffer->size();
    const HRESULT hr = CImiMemIo::Open(ImiIoRead);
    if (FAILED(hr)) {
        Release();
        CImiMemIo::Close();
    }
    return hr;
}

std::shared_ptr<ByteBlock> CImiMemFileIo::MapWithShrunkPicture() const
{
    if (!m_deferred || m_memfd < 0) {
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(m_size);
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, m_memfd, 0);
    if (view == MAP_FAILED) {
        return nullptr;
    }
    std::shared_ptr<ByteBlock> block;
    try {
        block = std::make_shared<FileMapping>(view, length);
    } catch (const std::bad_alloc&) {
        ::munmap(view, length);
        return nullptr;
    }
    ShrinkTiffPictureCounts(*m_deferred, block->data(), length);
    return block;
}

HRESULT CImiMemFileIo::ReadDeferredPicture()
{
    if (!m_deferred) {
        return S_OK;
    }
    for (const auto& [offset, length] : m_deferred->ranges) {
        if (!SendRange(m_memfd, m_source, offset, length)) {
            return LastErrno();
        }
    }
    // The file must be the one read, by the safe replace's own rule (a
    // change that put the times back still moved the change time).
    struct stat now {};
    if (::fstat(m_source, &now) != 0) {
        return LastErrno();
    }
    SafeReplace::FileState read;
    SafeReplace::CaptureFileState(m_stat, read);
    if (!SafeReplace::SameState(now, read)) {
        return E_FILE_CHANGED;
    }
    DropDeferral();
    return S_OK;
}

void CImiMemFileIo::DropDeferral()
{
    for (int* fd : {&m_memfd, &m_source}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    m_deferred.reset();
}

CImiFileTime CImiMemFileIo::GetCreationTime() const
{
    return m_buffer ? m_created : CImiFileTime();
}

CImiFileTime CImiMemFileIo::GetLastWriteTime() const
{
    return m_buffer ? MakeTime(m_stat.st_mtim.tv_sec, static_cast<std::uint32_t>(m_stat.st_mtim.tv_nsec))
                    : CImiFileTime();
}

CImiFileTime CImiMemFileIo::GetLastAccessTime() const
{
    if (!m_buffer || !m_accessed) {
        return {};
    }
    return MakeTime(m_stat.st_atim.tv_sec, static_cast<std::uint32_t>(m_stat.st_atim.tv_nsec));
}

std::string CImiMemFileIo::GetFileName() const
{
    const std::size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

std::string CImiMemFileIo::GetFileLocation() const
{
    const std::size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
}

std::string CImiMemFileIo::GetFileExtension() const
{
    const std::string name = GetFileName();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

// --------------------------------------------------------- CImiStreamFileIo

CImiStreamFileIo::CImiStreamFileIo(const std::string& path) : m_path(path) {}

CImiStreamFileIo::~CImiStreamFileIo()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

HRESULT CImiStreamFileIo::Open(int mode)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (mode == ImiIoWrite) {
        IgnoreFileSizeSignal();
    }
    const int fd = mode == ImiIoWrite
                       ? ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666)
                       : ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return LastErrno();
    }
    m_fd = fd;
    return S_OK;
}

HRESULT CImiStreamFileIo::Close()
{
    if (m_fd < 0) {
        return S_OK;
    }
    const int fd = m_fd;
    m_fd = -1;
    // The descriptor is gone after close() whatever it reports; an error here
    // (EIO, ENOSPC, EDQUOT on some file systems) means written data were lost.
    if (::close(fd) != 0 && errno != EINTR) {
        return LastErrno();
    }
    return S_OK;
}

HRESULT CImiStreamFileIo::Write(const void* buffer, std::uint64_t count)
{
    if (m_fd < 0) {
        return HResultFromErrno(EBADF);
    }
    if (count != 0 && buffer == nullptr) {
        return E_INVALIDARG;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, bytes + done, static_cast<std::size_t>(std::min(count - done, kChunk)));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastErrno();
        }
        if (n == 0) {
            return HResultFromErrno(EIO);
        }
        done += static_cast<std::uint64_t>(n);
    }
    return S_OK;
}

HRESULT CImiStreamFileIo::Read(void* buffer, std::uint64_t count, std::uint64_t* read)
{
    if (read != nullptr) {
        *read = 0;
    }
    if (m_fd < 0) {
        return HResultFromErrno(EBADF);
    }
    if (count != 0 && buffer == nullptr) {
        return E_INVALIDARG;
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, bytes + done, static_cast<std::size_t>(std::min(count - done, kChunk)));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastErrno();
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::uint64_t>(n);
    }
    if (read != nullptr) {
        *read = done;
    }
    return S_OK;
}

HRESULT CImiStreamFileIo::Flush()
{
    if (m_fd < 0) {
        return HResultFromErrno(EBADF);
    }
    if (::fsync(m_fd) != 0) {
        return LastErrno();
    }
    return S_OK;
}

} // namespace ZEVUza

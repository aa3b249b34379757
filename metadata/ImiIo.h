// File and memory I/O of the metadata library. An image file is read whole
// into one block of memory (platform/ByteBlock.h, or for a large file a memfd
// the kernel copies it into; never a mapping of the file itself: a file
// truncated under one would raise SIGBUS) that exiv2 then parses in memory;
// a large TIFF's picture may be left for later where the work needs the
// metadata first (SetDeferTiffPicture); the rebuilt file
// is written through a plain file object that writes every byte or fails.
// Sizes are 64-bit throughout.
#pragma once

#include "metadata/ImiResults.h"
#include "metadata/TiffLayout.h"
#include "platform/ByteBlock.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZEVUza {

// Open modes.
enum EImiIoMode : int {
    ImiIoRead = 1,
    ImiIoWrite = 2,
};

// A file time: seconds and nanoseconds since 1970-01-01 00:00 UTC; not valid
// when the file system does not give it (a file's creation time on many).
struct CImiFileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool valid = false;

    // The same time in 100-nanosecond units since 1601-01-01 UTC, as the
    // program's date conversions take it; 0 when not valid.
    std::uint64_t ToFileTime() const;
};

class CImiBaseIo {
public:
    CImiBaseIo() = default;
    CImiBaseIo(const CImiBaseIo&) = delete;
    CImiBaseIo& operator=(const CImiBaseIo&) = delete;
    virtual ~CImiBaseIo() = default;

    virtual HRESULT Open(int mode) = 0;
    // S_OK, or the system error of closing a written file (data not stored).
    virtual HRESULT Close() = 0;
    virtual bool IsOpen() const = 0;
};

// A memory block that the object does not own.
class CImiMemIo : public CImiBaseIo {
public:
    CImiMemIo() = default;
    CImiMemIo(const std::uint8_t* data, std::uint64_t size) : m_data(data), m_size(size) {}
    ~CImiMemIo() override;

    // E_IMI_IO_ALREADY_OPEN when open, E_IMI_IO_NO_DATA without data or with size 0.
    HRESULT Open(int mode) override;
    // Forgets the data: data, size and position 0 (the mode stays).
    HRESULT Close() override;
    bool IsOpen() const override { return m_open; }

    const std::uint8_t* GetData() const { return m_data; }
    std::uint64_t GetSize() const { return m_size; }
    std::uint64_t GetPosition() const { return m_position; }
    int GetMode() const { return m_mode; }

protected:
    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
    int m_mode = 0;
    bool m_open = false;
};

// A whole file read into a heap buffer that this object owns while open.
class CImiMemFileIo : public CImiMemIo {
public:
    explicit CImiMemFileIo(const std::string& path = {});
    ~CImiMemFileIo() override;

    // Stores the path; a bare file name (no "/") gets the current directory.
    void SetPath(const std::string& path);
    const std::string& GetPath() const { return m_path; }

    // Reads the whole existing file (mode 1; nothing is ever created). Results:
    // S_OK; E_IMI_IO_ALREADY_OPEN; the system error (a missing file gives
    // HResultFromErrno(ENOENT)); HResultFromErrno(EISDIR) or (EINVAL) for a
    // directory or another non-regular file; E_IMI_IO_NO_DATA for an empty file;
    // E_OUTOFMEMORY for a file too large to hold in memory; E_IMI_READ_FAILED
    // when the file changed size while it was read. On failure nothing is held.
    // The file is closed again once read: the object holds its bytes and
    // what its descriptor said of it right after the read (GetStat).
    HRESULT Open(int mode) override;
    // The same through a descriptor the caller has open on the file the path
    // names (a write lock's, platform/FileLock.h): the file is read with
    // pread from its start and not opened again; the descriptor stays the
    // caller's. E_INVALIDARG for a negative descriptor.
    HRESULT OpenDescriptor(int fd);
    // Bytes the caller already holds, as the file of `path` whose state
    // was `state` (a trial write on a changed copy of another io's bytes).
    // E_IMI_IO_ALREADY_OPEN; E_IMI_IO_NO_DATA without bytes.
    HRESULT OpenHeld(const std::string& path, std::shared_ptr<ByteBlock> bytes, const struct stat& state);
    HRESULT Close() override;

    // Asked before Open, for work that needs a large TIFF's metadata before
    // its picture (a clear of every block, which the format may refuse):
    // the read leaves the picture of the file's first directory out
    // (metadata/TiffLayout.h), holes of zeros in the bytes held, where the
    // file is a TIFF of 4 MiB or more whose picture takes 1 MiB or more and
    // lies apart from its directory. Everything else is read as always.
    void SetDeferTiffPicture(bool defer) { m_deferTiffPicture = defer; }
    // The picture was left out and is not read yet.
    bool HasDeferredPicture() const { return m_deferred.has_value(); }
    // A private copy of the bytes held whose picture byte counts are 1
    // (each strip or tile one byte): enough for a trial rebuild of the file
    // without the picture. Null without a deferred picture or on failure.
    std::shared_ptr<ByteBlock> MapWithShrunkPicture() const;
    // Reads the picture left out into the bytes held (both views), through
    // the descriptor the read used, then checks that the file is still the
    // one read. S_OK (also without a deferred picture); the system error;
    // E_FILE_CHANGED when the file changed since it was read (the bytes
    // held are then no file's: the caller writes nothing from them).
    HRESULT ReadDeferredPicture();

    // Times of the file as it was read; not valid while closed or when not
    // available.
    CImiFileTime GetCreationTime() const;
    CImiFileTime GetLastWriteTime() const;
    CImiFileTime GetLastAccessTime() const;
    // The file's device, inode, size and times right after it was read (for
    // the safe replace's change check); zeros while closed.
    const struct stat& GetStat() const { return m_stat; }

    // The path's parts: the name after the last "/" (the whole path without
    // one); the folder up to and including that "/" (empty without one); the
    // name's extension after its last "." without the dot (empty when there is
    // none, or when the only dot starts the name).
    std::string GetFileName() const;
    std::string GetFileLocation() const;
    std::string GetFileExtension() const;

    // The bytes read, shared: the caller's hold keeps them after Close. They
    // are what the file held unless a writer changed them in place (see
    // CImiImage::WriteLeavesBytes). Null while closed.
    std::shared_ptr<const ByteBlock> GetSharedBytes() const { return m_buffer; }
    // The bytes as they were read, whatever a writer changed in place in
    // GetData() since, shared; null where they are not kept apart (files
    // under a few MiB, and where the system gives no memfd). A large file is
    // read into a memfd that is mapped twice: privately for GetData(), whose
    // pages a change in place copies one by one, and shared for these; both
    // hold the same pages until then, so the file is in memory once.
    std::shared_ptr<const ByteBlock> GetPristineBytes() const { return m_pristine; }

private:
    HRESULT ReadFrom(int fd);
    void Release();
    // Closes what a deferred picture kept open and forgets the picture.
    void DropDeferral();

    std::string m_path;
    bool m_deferTiffPicture = false;
    // The picture left out, the memfd holding the bytes read and a
    // descriptor of the file, while it is.
    std::optional<TiffPictureLayout> m_deferred;
    int m_memfd = -1;
    int m_source = -1;
    std::shared_ptr<ByteBlock> m_buffer;
    std::shared_ptr<const ByteBlock> m_pristine;
    struct stat m_stat {};
    CImiFileTime m_created;
    bool m_accessed = false;
};

// A plain file to write (or read).
class CImiStreamFileIo : public CImiBaseIo {
public:
    explicit CImiStreamFileIo(const std::string& path = {});
    ~CImiStreamFileIo() override;

    // Mode 2 creates the file or truncates an existing one (permissions 0666
    // less the umask); any other mode opens an existing file for reading. A
    // second Open closes the first file. The system error on failure.
    HRESULT Open(int mode) override;
    // Closes the file; the system error when closing reports that written data
    // were not stored.
    HRESULT Close() override;
    bool IsOpen() const override { return m_fd >= 0; }

    // Writes every byte of the buffer, or fails with the system error (no space,
    // quota, file size limit). A short write is never success.
    HRESULT Write(const void* buffer, std::uint64_t count);
    // Reads up to `count` bytes; *read gets the number read (0 at the end).
    HRESULT Read(void* buffer, std::uint64_t count, std::uint64_t* read);
    // Forces the written data to the disk (fsync).
    HRESULT Flush();

    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace ZEVUza

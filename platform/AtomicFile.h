// Whole files: written so that readers see either the old file or the
// complete new one, never a part; read only when they are regular files.
#pragma once

#include "platform/Flusher.h"
#include "platform/HResult.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// What becomes of a symbolic link at the path written.
enum class AtomicLinks {
    // The file the link names is replaced and the link stays (the program's
    // own files: settings, tag files).
    Follow,
    // The new file takes the link's place; the file the link named is not
    // touched (files named after an image: a link planted there must not
    // send the write elsewhere).
    Replace,
};

// Writes `bytes` into a temporary file ".<name>.IMIxxxxxx" beside `path` (or
// beside the link's target, see AtomicLinks), flushes it to disk and renames
// it over the path. The file gets `mode`; with -1 a replaced file keeps its
// mode and a new one (or one that replaces a link) gets 0666 less the umask.
// On failure `path` is untouched, no temporary file is left, and the result is
// the system error.
// While a DeferredRenames scope is active on the calling thread, the file is
// written and flushed and the result is S_OK, but the rename (and the flush
// of the folder) waits in the scope for its commit; with a current Flusher
// (Flusher::Scope) the file is flushed and closed on its threads, and a
// failure of that is the commit's result.
HRESULT WriteFileAtomically(const std::string& path, std::string_view bytes, int mode = -1,
                            AtomicLinks links = AtomicLinks::Follow);

// The process's file creation mask, read once without changing it (umask()
// would change it for a moment under the feet of other threads).
mode_t ProcessUmask();

// A new file complete and flushed (or being flushed by a Flusher) beside its
// target, waiting to be renamed over it. Destroyed without a commit, it
// removes the temporary file.
class PendingRename {
public:
    PendingRename(std::string path, std::string temp, std::string target, Flusher* flusher = nullptr,
                  std::shared_ptr<Flusher::Ticket> flush = nullptr);
    PendingRename(PendingRename&& other) noexcept;
    PendingRename(const PendingRename&) = delete;
    PendingRename& operator=(const PendingRename&) = delete;
    PendingRename& operator=(PendingRename&&) = delete;
    ~PendingRename();
    // The rename (once the file's flush, if under way, is done) and the flush
    // of the folder: the result WriteFileAtomically would have given. Call
    // once; after a commit in steps (below) it gives that commit's result.
    HRESULT Commit();
    // The path as the writer named it.
    const std::string& Path() const { return m_path; }

    // The commit in steps, for a commit of many files that flushes each
    // folder once (SafeReplace::Group): the rename (a failure is final and
    // removes the new file), then the result of the flush of Folder().
    HRESULT RenameInGroup();
    std::string Folder() const;
    void FolderFlushed(HRESULT hr);
    // Not committed (a file before it failed): the new file is removed, and
    // Commit gives E_ABORT.
    void Drop();

private:
    // The result of the file's flush and close under way (S_OK: none).
    HRESULT FlushDone();

    std::string m_path;
    std::string m_temp;
    std::string m_target;
    Flusher* m_flusher = nullptr;
    std::shared_ptr<Flusher::Ticket> m_flush;
    // Settled by the steps above: Commit gives m_result.
    bool m_settled = false;
    HRESULT m_result = S_OK;
};

// Holds back the renames of the files WriteFileAtomically writes on this
// thread while the scope lives (scopes nest; the innermost takes them).
// Renames not taken are dropped with the scope: their files are removed.
class DeferredRenames {
public:
    DeferredRenames();
    DeferredRenames(const DeferredRenames&) = delete;
    DeferredRenames& operator=(const DeferredRenames&) = delete;
    ~DeferredRenames();
    void Add(PendingRename rename);
    // The renames held so far, in the order of the writes.
    std::vector<PendingRename> Take();

private:
    DeferredRenames* m_previous;
    std::vector<PendingRename> m_renames;
};

// Reads a whole regular file into `bytes`. The file is opened without
// waiting (a FIFO with no writer does not hold the caller up) and refused
// unless it is a regular file: a folder, FIFO, device or socket gives
// E_NOT_REGULAR_FILE and nothing is read from it. Other failures give the
// system error. `message`, when given, receives on failure a text that names
// the file and says why ("Cannot read /x/f.xml: it is a FIFO, not a regular
// file"). `bytes` is empty after a failure. A file of more than `limit`
// bytes gives HResultFromErrno(EFBIG): one that is larger when it is opened
// is refused by its size without a byte read; one that grows while it is
// read, after at most `limit` and one block more.
HRESULT ReadWholeFile(const std::string& path, std::string& bytes, std::string* message = nullptr,
                      std::size_t limit = static_cast<std::size_t>(-1));

// The checks of ReadWholeFile alone, for a file that another reader (a
// database driver) will read: it can be opened for reading and is a regular
// file, of at most `limit` bytes. The same results and texts; nothing is read.
HRESULT CheckReadableFile(const std::string& path, std::string* message = nullptr,
                          std::size_t limit = static_cast<std::size_t>(-1));

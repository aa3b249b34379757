// The safe replace: the one way the program rewrites an image file.
//
// The new content is written into a temporary file ".<name>.IMIxxxxxx" in the
// image's real folder, flushed to disk, given the old file's mode and owner
// and read back; then, under the file's write lock (platform/FileLock.h), the
// old file is checked to be the one the caller read, put into the Trash (or,
// where the caller allows it, deleted for good) and the new file renamed over
// the path in one step. Whatever fails, the old file stays byte-identical at
// its path, nothing new is left in the Trash, no temporary file is left
// behind, and the result names the step, the file and the system error. A
// Trash that cannot take the old file is such a failure: the old file is
// deleted for good only where the caller asks for that instead of the Trash.
// Only a process that is killed leaves its temporary file. It holds no lock
// then (FsUtil::CreateTempFile): the next replace of the same file removes it
// and names it in its result; one that a running program holds is that
// program's and is left alone.
//
// Use:
//   int fd = open(path, O_RDONLY);            // when the image is read
//   SafeReplace::FileState state;
//   SafeReplace::CaptureFileState(fd, state);  // before or right after read()
//   SafeReplace::AddContentBytes(state, bytes.data(), bytes.size()); // optional
//   (or AddContentDigest where the bytes are not kept)
//   ...
//   SafeReplace::Options options;              // the old file into the Trash
//   options.verify = [](const std::string& temp, std::string& message) {
//       return OpenAndParseImage(temp, message); // the image reader's check
//   };
//   auto r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state, options);
//   if (!r.Succeeded()) report(r.message);      // the old file is untouched
//
// The code, by concern:
//   SafeReplace.cpp          the single replace: the steps one by one (Replacer)
//   SafeReplaceJob.h, .cpp   what the replaces of a job share: the Trash
//                            folders, the flush threads, the temporary files
//                            stopped replaces left (SweepStoppedJobs)
//   SafeReplaceGroup.h, .cpp a replace prepared and committed later (Pending)
//                            and many committed together (Group)
//   SafeReplaceInternal.h    what those files share and callers do not use
// Callers include this header alone; it gives the job and the group too.
#pragma once

#include "platform/ByteBlock.h"
#include "platform/FileLock.h"
#include "platform/HResult.h"
#include "platform/SafeReplaceJob.h"
#include "platform/Trash.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace SafeReplace {

// The old file was changed by another program since it was read; the new
// file does not read back as it should (platform/HResult.h).
using ::E_FILE_CHANGED;
using ::E_VERIFY_FAILED;

// What the caller saw of the file when it read it. Capture it from the
// descriptor the file was read through, then (optionally) add a digest of the
// bytes read: the replace refuses when any of it differs from the file on disk.
struct FileState {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec mtime {};
    // The inode's change time: any write, even one whose time was put back,
    // or a change of its links, mode or owner moves it. The replace's own
    // Trash link and its undo move it too; it remembers what it moved, so a
    // state taken before still holds for a retry.
    struct timespec ctime {};
    bool hasDigest = false;
    std::uint64_t digest = 0;
    // The bytes read, as they were read (null: none): a copy, or the
    // reader's own block where nothing changes it until the commit.
    std::shared_ptr<const ByteBlock> content;
};

// The state of an open file (fstat).
HRESULT CaptureFileState(int fd, FileState& state);
// The state of the file a path names (links followed).
HRESULT CaptureFileState(const std::string& path, FileState& state);
// The state from what the reader's own fstat (or statx) of its descriptor
// gave, taken right after the read: no further system call.
void CaptureFileState(const struct stat& st, FileState& state);
// The file an fstat describes is the one the state saw: the same inode,
// size, modification time and change time, or a change time only this
// process's own changes moved (a Trash link and its undo).
bool SameState(const struct stat& st, const FileState& state);
// Adds a digest of the whole content as it was read.
void AddContentDigest(FileState& state, const void* data, std::size_t size);
// The digest used for the content (64-bit FNV-1a).
std::uint64_t ContentDigest(const void* data, std::size_t size);
// Adds a copy of the bytes read: the file on disk is compared with it byte
// for byte (copying and comparing cost a fraction of a digest's pass).
void AddContentBytes(FileState& state, const void* data, std::size_t size);

// Whether the regular file at `path` holds exactly `size` bytes at `data`
// (read back in blocks and compared). S_OK; E_VERIFY_FAILED with `message`
// when it differs; the system error when it cannot be read.
HRESULT VerifyFileHolds(const std::string& path, const void* data, std::size_t size, std::string& message);

// What becomes of the old file.
enum class OldFile {
    Trash,  // into the Trash: where none takes it, the replace fails
    Delete, // deleted for good (the window mode's option)
};

// The steps of a replace, in the order they run, by the numbers that the
// code's comments, the crash table below and a Group's steps use. A failed
// replace names the step that failed (Result::step); the fault hook
// (Options::faultHook) is asked before a step by its name.
enum class Step {
    Done = 0, // not a step: the replace went through
    // Preparing: the new file complete and checked beside the old one, which
    // nothing has touched yet.
    Resolve = 1,    // the real path of the file
    Access = 2,     // the file or its folder cannot be written
    CreateTemp = 3, // mkstemp of the ".<name>.IMI" file
    Write = 4,      // the new content
    Attributes = 5, // mode and owner of the old file
    Flush = 6,      // fsync of the new file
    Close = 7,      // close of the new file
    Verify = 8,     // re-reading the new file
    // Committing: the old file into the Trash and the new one into its place.
    Lock = 9,         // the file's write lock (another writer kept it)
    Changed = 10,     // the old file changed since it was read
    Trash = 11,       // putting the old file into the Trash
    Rename = 12,      // the new file over the old path
    FlushFolder = 13, // the rename on disk (a failure: Result::folderFlush)
    // Not a step: committed with others, and one before it failed: not replaced.
    Stopped = 14,
};
const char* StepName(Step step);

// A replace on its own runs the steps one after the other. A replace of a Job
// (SafeReplaceJob.h) does the slow part of 10 and 11 while it is prepared,
// after 8, and runs 6 and 7 on the job's threads meanwhile; its commit waits
// for them before 9. A Group (SafeReplaceGroup.h) commits many prepared
// replaces: it runs each of 9 to 13 for every member before the next.
//
// Where a crash (the program killed, the machine down) leaves things:
//   | during            | every image path holds     | the Trash holds               | left beside the images  |
//   |-------------------|----------------------------|-------------------------------|-------------------------|
//   | 1 to 11           | its old file               | nothing, or entries of old    | the temporary files of  |
//   |                   |                            | files that are still in place | the files prepared,     |
//   |                   |                            | (info/: temporary .trashinfo  | named after them        |
//   |                   |                            | files of the files prepared;  |                         |
//   |                   |                            | for the file being placed, a  |                         |
//   |                   |                            | named .trashinfo whose file   |                         |
//   |                   |                            | is not in files/ yet)         |                         |
//   | 12 (the renames)  | the complete old or the    | every old file renamed away,  | the temporary files of  |
//   |                   | complete new file          | on disk with its .trashinfo   | the files not renamed   |
//   | 13 and after      | the complete old or new    | as in 12                      | those of the files      |
//   |                   |                            |                               | prepared after them     |
// Nothing is lost: a .trashinfo that is there is whole (flushed before it is
// named), and no rename happens before the old file's entry is on disk.
// Debris is bounded by the files prepared and not committed (a job prepares a
// window of them ahead of its commits, a few dozen per thread, within its
// limit of open files): each leaves its temporary file beside
// it and, for a replace of a Job, a temporary .trashinfo in the Trash's info/.
// The next job in the folder (SweepStoppedJobs) removes it all, and names
// what it removed: a temporary file or temporary .trashinfo that no running
// program holds (every one is held from its making to its rename or
// removal); an entry of an old file still in place (its file in files/ is the
// very file at the original path, a hard link); a named .trashinfo without
// its file. Neither of the last two is touched while a writer holds the
// original's write lock (it is between its Trash step and its rename). So a
// re-run puts each old file into the Trash once.

// Checks the new file at `tempPath`; a failure result and a message stop the
// replace.
using Verifier = std::function<HRESULT(const std::string& tempPath, std::string& message)>;
// Writes the new content into the open temporary file. Use FsUtil::WriteAll;
// the replace itself flushes and closes the file.
using Writer = std::function<HRESULT(int fd, std::string& message)>;

struct Options {
    OldFile oldFile = OldFile::Trash;
    // The job the replace is part of (see Job); null: the calling thread's
    // job (Job::Scope), if any; without one the replace is on its own.
    Job* job = nullptr;
    // Null: the new file is read back whole (and, for ReplaceFile, compared
    // byte for byte with the content given).
    Verifier verify;
    // Called before steps 3 CreateTemp, 4 Write, 6 Flush, 8 Verify, 9 Lock
    // (where the replace takes the lock), 11 Trash, 12 Rename and 13
    // FlushFolder; a failure result makes that step fail with it. For tests
    // that inject faults where the system offers no handle; production code
    // leaves it empty.
    std::function<HRESULT(Step)> faultHook;
    // The caller holds the file's write lock since its read (a FileLock on
    // the file the path names); otherwise the replace takes it for the
    // change check and the rename, waiting up to `lockWait` for another writer.
    bool callerHoldsLock = false;
    std::chrono::milliseconds lockWait = FileLock::kDefaultWait;
};

struct Result {
    HRESULT hr = S_OK;
    Step step = Step::Done;
    std::string message;  // what failed, naming the file; empty on success
    std::string realPath; // the file that was (or would have been) replaced
    bool trashed = false; // the old file is in the Trash: trashEntry
    bool deleted = false; // the old file was deleted for good
    // Success without a replace: the caller found that the new content
    // would change nothing (metadata/ImageSave.h), and the file was left
    // as it was.
    bool unchanged = false;
    Trash::Entry trashEntry;
    // Success, but the folder could not be flushed: `warning` says so and
    // `folderFlush` holds the error. The new file is in place, yet a power
    // cut may still bring the old one back at the path (the Trash keeps its
    // copy of it either way): the work is not done as asked, and callers
    // count the file as not written.
    std::string warning;
    HRESULT folderFlush = S_OK;
    // Temporary files of earlier replaces of this file that were stopped
    // before they could remove them, found beside it: removed, and those
    // that could not be removed (left where they are). A temporary file that
    // a running program holds is not one of them.
    std::vector<std::string> removedLeftovers;
    std::vector<std::string> leftovers;

    bool Succeeded() const { return SUCCEEDED(hr); }
};

// Whether a failure's result means that the file system takes no more
// work, whatever the file: an I/O error (EIO: a failing disk, a file system
// shut down or cut off), a read-only file system (EROFS), no space (ENOSPC,
// EDQUOT). A job meets it at any step of a file (locking the file, reading
// it, writing, checking or putting the new one in place) and stops there:
// every later file would fail too.
bool FileSystemGone(HRESULT hr);

// Whether a failed replace failed for a cause that lies with the file
// system or the Trash rather than with the file, so that a replace of any
// other file there would fail too: the file system is gone (FileSystemGone)
// at any step, or a Trash cannot take the old file (step Trash: none there,
// Trash::E_TRASH_UNAVAILABLE, or one that refuses its entries). A job stops
// at such a failure; any other is the file's own (it cannot be written or
// locked, it changed, its content is refused) and a job goes on past it.
bool FailsEveryLaterFile(const Result& result);

// Replaces the file at `path` with `size` bytes at `data`. `readState` is the
// file's state when the caller read it; an invalid state is refused.
Result ReplaceFile(const std::string& path, const void* data, std::size_t size, const FileState& readState,
                   const Options& options = {});

// The same with the content written by `write` into the temporary file.
Result ReplaceFileWith(const std::string& path, const Writer& write, const FileState& readState,
                       const Options& options = {});

} // namespace SafeReplace

// The prepared replace and the group commit (they build on the above).
#include "platform/SafeReplaceGroup.h"

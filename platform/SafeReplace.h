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
#pragma once

#include "platform/AtomicFile.h"
#include "platform/ByteBlock.h"
#include "platform/FileLock.h"
#include "platform/Flusher.h"
#include "platform/HResult.h"
#include "platform/Trash.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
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

// The step that failed (or Done).
enum class Step {
    Done,
    Resolve,     // the real path of the file
    Access,      // the file or its folder cannot be written
    CreateTemp,  // mkstemp of the ".<name>.IMI" file
    Write,       // the new content
    Attributes,  // mode and owner of the old file
    Flush,       // fsync of the new file
    Close,       // close of the new file
    Verify,      // re-reading the new file
    Lock,        // the file's write lock (another writer kept it)
    Changed,     // the old file changed since it was read
    Trash,       // putting the old file into the Trash
    Rename,      // the new file over the old path
    FlushFolder, // the rename on disk (a failure is a warning)
    Stopped,     // committed with others, and one before it failed: not replaced
};
const char* StepName(Step step);

// Checks the new file at `tempPath`; a failure result and a message stop the
// replace.
using Verifier = std::function<HRESULT(const std::string& tempPath, std::string& message)>;
// Writes the new content into the open temporary file. Use FsUtil::WriteAll;
// the replace itself flushes and closes the file.
using Writer = std::function<HRESULT(int fd, std::string& message)>;

class Job;

struct Options {
    OldFile oldFile = OldFile::Trash;
    // The job the replace is part of (see Job); null: the calling thread's
    // job (Job::Scope), if any; without one the replace is on its own.
    Job* job = nullptr;
    // Null: the new file is read back whole (and, for ReplaceFile, compared
    // byte for byte with the content given).
    Verifier verify;
    // Called before each step from CreateTemp on; a failure result makes that
    // step fail with it. For tests that inject faults where the system offers
    // no handle; production code leaves it empty.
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
    // Success, but the folder could not be flushed.
    std::string warning;
    // Temporary files of earlier replaces of this file that were stopped
    // before they could remove them, found beside it: removed, and those
    // that could not be removed (left where they are). A temporary file that
    // a running program holds is not one of them.
    std::vector<std::string> removedLeftovers;
    std::vector<std::string> leftovers;

    bool Succeeded() const { return SUCCEEDED(hr); }
};

// Whether a failed replace failed for a cause that lies with the file
// system or the Trash rather than with the file, so that a replace of any
// other file there would fail too: no space (ENOSPC, EDQUOT), a read-only
// file system (EROFS), an I/O error (EIO) while writing, and a Trash that
// cannot take the old file (step Trash: none there, Trash::E_TRASH_UNAVAILABLE,
// or one that refuses its entries). A job stops at such a
// failure; any other is the file's own (it cannot be written or locked, it
// changed, its content is refused) and a job goes on past it.
bool FailsEveryLaterFile(const Result& result);

// Replaces the file at `path` with `size` bytes at `data`. `readState` is the
// file's state when the caller read it; an invalid state is refused.
Result ReplaceFile(const std::string& path, const void* data, std::size_t size, const FileState& readState,
                   const Options& options = {});

// The same with the content written by `write` into the temporary file.
Result ReplaceFileWith(const std::string& path, const Writer& write, const FileState& readState,
                       const Options& options = {});

// What stopped jobs (killed, or the machine down) left in `folder` and in
// the Trash that takes its files, removed where it is provably theirs (see
// Trash::SweepStoppedJobs for the Trash) and named in `sweep`: temporary
// files of images and exports (".<name>.IMIxxxxxx") that no running program
// holds. A job calls it for each folder it writes in before it starts there.
void SweepStoppedJobs(const std::string& folder, Trash::Sweep& sweep);

class Replacer;
class Group;

// What the replaces of one job (the files of a folder, prepared by several
// threads and committed in batches) share: the Trash folders of their devices
// (looked up once), and the temporary files that earlier, stopped replaces
// left in each folder (sought once per folder, when the job first writes
// there: the folder is not read again for every file), and threads that flush
// the replaces' files. A replace of a job does the slow part of its commit
// while it is prepared: the old file is compared with the bytes read (its
// state taken first: a write after that moves its change time, which the
// commit's checks see) and the .trashinfo of its Trash entry is written under
// a temporary name; the new file and the .trashinfo are flushed on the job's
// threads meanwhile, and the commit waits for them (a failed flush fails the
// replace as it would have failed it when prepared). The commit then only
// checks the old file's state, names the entry, links and renames.
// Safe for use by many threads. It must outlive the replaces prepared in it.
class Job {
public:
    Job();
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    Trash::Finder& TrashFinder() { return m_finder; }
    // The threads that flush and close the new files of the job's replaces
    // and exports.
    Flusher& Flushes() { return m_flusher; }
    // The temporary files of earlier replaces of `target` (a real path) in
    // its folder, sorted, as the folder held them when the job first asked
    // about it.
    std::vector<std::string> LeftoversOf(const std::string& target);

    // The calling thread's job, or null.
    static Job* Current();
    // Makes `job` the calling thread's for the scope's life.
    class Scope {
    public:
        explicit Scope(Job& job);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        Job* m_previous;
        // The exports written in the scope are flushed by the job's threads.
        Flusher::Scope m_flushes;
    };

private:
    // Per folder: the temporary names found, by the name of the file they
    // were made for (".<name>.IMI"), as full paths.
    using Index = std::map<std::string, std::vector<std::string>>;
    std::mutex m_mutex;
    std::map<std::string, Index> m_leftovers;
    Trash::Finder m_finder;
    // Last: its threads end before the rest goes.
    Flusher m_flusher;
};

// A replace whose new file is complete and checked beside the old one (and
// flushed, or for a replace of a Job, being flushed on the job's threads),
// waiting for its commit: the change check, the Trash and the rename.
// Destroyed without a commit, it removes its temporary file and the old file
// stays as it was. It may be committed on another thread than the one that
// prepared it; the bytes of the read state must stay alive until then.
class Pending {
public:
    explicit Pending(std::unique_ptr<Replacer> replacer);
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending();
    // The rest of the replace; the result is that ReplaceFileWith would give.
    // Call once.
    // After a Group's commit: the result the group left.
    Result Commit();
    const std::string& RealPath() const;

private:
    friend class Group;
    std::unique_ptr<Replacer> m_replacer;
};

// ReplaceFileWith up to the check of the new file. A failure result is final
// (nothing is left behind, `pending` stays null); on success `pending` holds
// the rest of the replace.
Result PrepareReplaceWith(const std::string& path, const Writer& write, const FileState& readState,
                          const Options& options, std::unique_ptr<Pending>& pending);

// The commit of many prepared replaces (and of export files waiting for their
// renames, see DeferredRenames) together, in the order they were added, with
// each flush that all of them need done once: a folder job commits its files
// in batches this way. Its outcome is that of committing them one after the
// other and stopping at the first that fails: the members before it are
// committed, the failing one is left as its own commit would leave it, and
// the members after it are not committed, their temporary files removed and
// nothing of them left in the Trash. A group told to go on past the failures
// of a file alone (a folder job's) leaves such a replace out, as its own
// commit leaves it, and commits the members after it; it stops only at a
// failure that FailsEveryLaterFile, and at any failure of an export file.
// Each Pending::Commit or PendingRename::Commit then gives its member's
// result.
//
// The steps (the new files were flushed when they were prepared; for a
// replace of a Job, its old file was compared with the bytes read and its
// .trashinfo written then too, and both files' flushes started on the job's
// threads):
//   1. for each member in order: its new file's flush done (for a Job), the
//      change check of the old file (under its write lock), its .trashinfo
//      written under a temporary name;
//   2. every .trashinfo flushed; for each member in order the entry named and
//      the old file linked into the Trash (the old file's state is taken
//      again after that link: it moves the inode's change time); each Trash's
//      info/ and files/ flushed once;
//   3. for each member in order: the old file checked again and the new file
//      renamed over its path;
//   4. each folder that got a new file flushed once.
// Groups of a job may overlap: the next group's steps 1 and 2 run while this
// group's folders are flushed (step 4), and its renames wait for that flush.
//
// Where a crash (the program killed, the machine down) leaves things:
//   | during            | every image path holds     | the Trash holds               | left beside the images  |
//   |-------------------|----------------------------|-------------------------------|-------------------------|
//   | preparing, 1, 2   | its old file               | nothing, or entries of old    | the temporary files of  |
//   |                   |                            | files that are still in place | the files prepared,     |
//   |                   |                            | (info/: temporary .trashinfo  | named after them        |
//   |                   |                            | files of the files prepared;  |                         |
//   |                   |                            | for the file being placed, a  |                         |
//   |                   |                            | named .trashinfo whose file   |                         |
//   |                   |                            | is not in files/ yet)         |                         |
//   | 3 (the renames)   | the complete old or the    | every old file renamed away,  | the temporary files of  |
//   |                   | complete new file          | on disk with its .trashinfo   | the members not renamed |
//   | 4 and after       | the complete old or new    | as in 3                       | those of the files      |
//   |                   |                            |                               | prepared after them     |
// Nothing is lost: a .trashinfo that is there is whole (flushed before it is
// named), and no rename happens before the old file's entry is on disk.
// Debris is bounded by the files prepared and not committed (a job prepares a
// few per thread ahead of its commits): each leaves its temporary file beside
// it and, for a replace of a Job, a temporary .trashinfo in the Trash's info/.
// The next job in the folder (SweepStoppedJobs) removes it all, and names
// what it removed: a temporary file or temporary .trashinfo that no running
// program holds (every one is held from its making to its rename or
// removal); an entry of an old file still in place (its file in files/ is the
// very file at the original path, a hard link); a named .trashinfo without
// its file. Neither of the last two is touched while a writer holds the
// original's write lock (it is between its Trash step and its rename). So a
// re-run puts each old file into the Trash once.
// A folder whose flush in 4 fails is reported as the replace's warning, as one
// commit reports it; an export's file there fails, and (unlike files committed
// one after the other) the members renamed after it in its group keep their
// new files; a later group that overlapped that flush renames nothing.
class Group {
public:
    // `finder`: the job's Trash folders (null: looked up for each file);
    // `goOnPastFileFailures`: see above.
    explicit Group(Trash::Finder* finder = nullptr, bool goOnPastFileFailures = false);
    // Waits for a flush of its folders still running (Finish not called).
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    // Members are committed in the order added; each outlives the commit.
    void Add(Pending& pending);
    void Add(PendingRename& rename);
    std::size_t Size() const { return m_members.size(); }
    // Commits the members (once). The index of the first member whose
    // failure stopped the group, or Size() when it went through (every
    // member committed but those left out).
    std::size_t Commit();

    // Commit in two parts, for groups that follow each other. Begin runs
    // steps 1 to 3 and starts step 4 (the folders flushed on another
    // thread); it returns the index of the first member whose failure
    // stopped it so far, or Size(). With `earlier` (a group begun and not finished), that
    // group's step 4 goes on while this group's steps 1 and 2 run, and it is
    // finished before this group's renames; where it failed a member, this
    // group renames nothing (every member stopped, as after a failure).
    std::size_t Begin(Group* earlier = nullptr);
    // Step 4 done: the index of the first member whose failure stopped the
    // group, or Size(); each member's result is final. Call once after Begin (a later group's
    // Begin calls it for its `earlier`; it then gives the same again).
    std::size_t Finish();

private:
    struct Member {
        Replacer* replacer = nullptr;
        PendingRename* rename = nullptr;
    };
    // Drops the members from `from` on (the first failed or was dropped).
    void DropFrom(std::size_t from);

    Trash::Finder* m_finder;
    bool m_goOn;
    std::vector<Member> m_members;
    // Members left out after a failure of their own file (Begin).
    std::vector<bool> m_leftOut;
    // After Begin: members committed up to here (the first that failed).
    std::size_t m_stop = 0;
    // Step 4: the folders to flush, by the members that need them (an index
    // into the folders, or -1 for a flush the test hook failed), and the
    // results once flushed.
    std::vector<std::string> m_folders;
    std::vector<int> m_memberFolder;
    std::vector<HRESULT> m_memberFault;
    std::thread m_flusher;
    std::vector<HRESULT> m_flushed;
    bool m_begun = false;
    bool m_finished = false;
    std::size_t m_failed = 0;
};

} // namespace SafeReplace

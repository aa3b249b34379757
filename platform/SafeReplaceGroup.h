// A safe replace prepared now and committed later (Pending), and many such
// replaces committed together (Group): see platform/SafeReplace.h.
#pragma once

#include "platform/AtomicFile.h"
#include "platform/HResult.h"
#include "platform/SafeReplace.h"
#include "platform/Trash.h"

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace SafeReplace {

class Replacer;
class Group;

// A replace whose new file is complete and checked beside the old one (and
// flushed, or for a replace of a Job, being flushed on the job's threads),
// waiting for its commit: the change check, the Trash and the rename (steps 1
// to 8 of SafeReplace.h done, 9 to 13 to come).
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

// ReplaceFileWith up to the check of the new file (step 8). A failure result
// is final (nothing is left behind, `pending` stays null); on success
// `pending` holds the rest of the replace.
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
// The steps are those of one replace (SafeReplace.h), each run for every
// member before the next. The members were prepared (1 to 8: the new files
// flushed then; for a replace of a Job, its old file was compared with the
// bytes read (10) and its .trashinfo written (11) then too, and both files'
// flushes started on the job's threads). The commit:
//   9, 10, 11 begun: for each member in order: its new file's flush done (6
//      and 7, for a Job), the change check of the old file (under its write
//      lock), its .trashinfo written under a temporary name;
//   11: every .trashinfo flushed; for each member in order the entry named and
//      the old file linked into the Trash (the old file's state is taken
//      again after that link: it moves the inode's change time); each Trash's
//      info/ and files/ flushed once;
//   12: for each member in order: the old file checked again and the new file
//      renamed over its path;
//   13: each folder that got a new file flushed once.
// Groups of a job may overlap: the next group's steps 9 to 11 run while this
// group's folders are flushed (step 13), and its renames wait for that flush.
// A crash leaves things as the table in SafeReplace.h says for these steps.
// A folder whose flush in 13 fails is reported as the replace's warning, as
// one commit reports it; an export's file there fails, and (unlike files
// committed one after the other) the members renamed after it in its group
// keep their new files; a later group that overlapped that flush renames
// nothing.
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
    // steps 9 to 12 and starts step 13 (the folders flushed on another
    // thread); it returns the index of the first member whose failure
    // stopped it so far, or Size(). With `earlier` (a group begun and not finished), that
    // group's step 13 goes on while this group's steps 9 to 11 run, and it is
    // finished before this group's renames; where it failed a member, this
    // group renames nothing (every member stopped, as after a failure).
    std::size_t Begin(Group* earlier = nullptr);
    // Step 13 done: the index of the first member whose failure stopped the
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
    // Step 13: the folders to flush, by the members that need them (an index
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

// What the files of the safe replace share and its callers do not use: the
// Replacer, which runs the steps of one replace (SafeReplace.cpp) alone or
// in a Group (SafeReplaceGroup.cpp), and the temporary files that stopped
// replaces left (SafeReplaceJob.cpp).
#pragma once

#include "platform/FileLock.h"
#include "platform/Flusher.h"
#include "platform/HResult.h"
#include "platform/PlatformText.h"
#include "platform/SafeReplace.h"
#include "platform/Trash.h"

#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace SafeReplace {
namespace detail {

// Temporary files of earlier replaces of `target` that were stopped before
// they could remove them (the program was killed, the machine went down).
std::vector<std::string> FindLeftovers(const std::string& target);

// The temporary files found of earlier replaces of a file: removed where no
// running program holds them, named where they could not be removed, left
// alone (and not named) where one holds them.
void SettleLeftovers(const std::vector<std::string>& found, Result& result);

// Reads the new file back whole (and compares it with the content given).
HRESULT ReadBackVerifier(const std::string& tempPath, const void* data, std::size_t size, std::string& message);

} // namespace detail

// One replace of one file through the steps of SafeReplace.h (Step): all of
// them one after the other (Run), or prepared (1 to 8) and committed later (9
// to 13) on its own or, step by step, with the other members of a Group.
class Replacer {
public:
    Replacer(const std::string& path, const FileState& readState, const Options& options)
        : m_path(path), m_readState(readState), m_options(options), m_expected(readState),
          m_job(options.job != nullptr ? options.job : Job::Current())
    {
    }
    Replacer(const Replacer&) = delete;
    Replacer& operator=(const Replacer&) = delete;
    // A replace that was prepared and never committed leaves nothing behind.
    ~Replacer()
    {
        if (!m_finished) {
            Cleanup();
        }
    }

    // Steps 1 to 13.
    Result Run(const Writer& write, const Verifier& defaultVerify)
    {
        Prepare(write, defaultVerify);
        return m_result.Succeeded() ? Commit() : m_result;
    }
    // Steps 1 to 8: the new file complete beside the old one. On success the
    // temporary file waits for Commit (or the destructor removes it).
    Result Prepare(const Writer& write, const Verifier& defaultVerify);
    // Steps 9 to 13 for this file alone.
    Result Commit();

    // The steps of the commit, one by one, for a Group. Each returns false
    // when it failed: the replace is then over and undone (Result says why).
    // 6 and 7, for a replace of a Job: the new file's flush, started on the
    // job's threads, done and the file closed (false: that failed).
    bool SettleNewFile();
    // 9 and 10. The file's write lock taken, and nobody else changed the old
    // file since it was read.
    bool CheckUnchanged();
    // 10 for a replace of a Job: the old file's state taken and its content
    // compared with the bytes read when it is prepared; the commit's check
    // then compares the state alone.
    bool CheckContent();
    // 11. The old file into the Trash: the entry made ready, its .trashinfo
    // flushed, the entry named and linked; then the Trash's folders are
    // flushed by the caller (TrashFolderFlushFailed when that fails).
    bool StageTrash(const Trash::PutOptions& put);
    bool FlushTrashEntry();
    bool PlaceTrashEntry();
    const Trash::Entry* PlacedEntry() const { return m_result.trashed ? &m_result.trashEntry : nullptr; }
    void TrashFolderFlushFailed(HRESULT hr);
    // 12. The old file checked again and the new file over its path.
    bool Rename();
    // 13. The folder on disk (the result of its flush).
    HRESULT FlushFolder();
    // The test hook's verdict on the flush of the folder.
    HRESULT FolderFault() const { return Injected(Step::FlushFolder); }
    void Finish(HRESULT folderFlushed);
    // Committed with others, after one that failed: undone, not replaced.
    void Stop();

    const std::string& RealPath() const { return m_result.realPath; }
    const std::string& Folder() const { return m_folder; }
    // The commit ran (on its own or in a Group): Result is final.
    bool Committed() const { return m_committed; }
    const Result& GetResult() const { return m_result; }

private:
    // The test hook's verdict on the step about to run.
    HRESULT Injected(Step step) const { return m_options.faultHook ? m_options.faultHook(step) : S_OK; }

    Result& Fail(Step step, HRESULT hr, std::string message)
    {
        // A later step failed while the new file was being flushed: a failed
        // flush comes first, as it would one step after the other.
        if (m_tempFlush && step != Step::Stopped && !SettleNewFile()) {
            return m_result;
        }
        m_result.hr = FAILED(hr) ? hr : E_FAIL;
        m_result.step = step;
        m_result.message = std::move(message);
        Cleanup();
        m_finished = true;
        return m_result;
    }
    bool Failed(Step step, HRESULT hr, std::string message)
    {
        Fail(step, hr, std::move(message));
        return false;
    }
    void Cleanup();
    // The old file changed since it was read: the replace stops (false).
    bool Changed()
    {
        return Failed(Step::Changed, E_FILE_CHANGED, PlatformText(TextId::FileChangedByOther, {m_target}));
    }
    // Whether the file at the path still has `expected`'s state (`now` gets
    // what stat gave); false, the replace stopped, when not or when it
    // cannot be examined.
    bool StillAt(const FileState& expected, struct stat& now);
    // The old file's state taken again after our own change of its inode
    // (its Trash link or the undo of it). False when it is not the old file.
    bool RetakeState();
    // Whether the old file is still expected at its path (it was not moved
    // into the Trash for want of hard links).
    bool OldFileAtItsPath() const { return !(m_result.trashed && !m_result.trashEntry.linked); }

    std::string m_path;
    FileState m_readState;
    Options m_options;
    // The old file as the change checks expect it: the read state, its
    // change time as our own changes left it.
    FileState m_expected;
    Result m_result;
    std::string m_temp;
    std::string m_target;
    std::string m_folder;
    int m_fd = -1;
    // Held from the change check to the rename unless the caller holds it.
    FileLock m_lock;
    // The job the replace is part of, or null.
    Job* m_job;
    // The content was compared (CheckContent): the change check compares the
    // state alone.
    bool m_contentChecked = false;
    // Step 11's first part ran: the entry is staged (or no Trash takes it).
    bool m_trashStaged = false;
    // The flushes of the new file and of the staged .trashinfo under way on
    // the job's threads.
    std::shared_ptr<Flusher::Ticket> m_tempFlush;
    std::shared_ptr<Flusher::Ticket> m_infoFlush;
    // The Trash entry made ready and not yet named.
    Trash::Staged m_staged;
    // Done or failed: nothing left to clean up.
    bool m_finished = false;
    bool m_committed = false;
};

} // namespace SafeReplace

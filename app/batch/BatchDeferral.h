// What a batch worker leaves for the main thread. The files of a folder job
// are prepared on worker threads (opened, read, the command run, the new
// image or export file written, flushed and checked beside the old one);
// everything the user or the folder would see — the texts shown, the new
// files put in place, the old images moved into the Trash — is held as a
// list of actions, which the main thread runs file by file in the folder's
// order. So the output, its order and the stop at the first failing file are
// those of one file after another; a file after the failing one may have
// been prepared, but its actions are dropped and its temporary files removed.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class DeferredRenames;
class PendingRename;
namespace SafeReplace {
class Group;
class Pending;
} // namespace SafeReplace

// The outcome of one file prepared on a worker.
class BatchDeferral {
public:
    BatchDeferral();
    BatchDeferral(const BatchDeferral&) = delete;
    BatchDeferral& operator=(const BatchDeferral&) = delete;
    // Drops the actions not run: pending files are removed, nothing shown.
    ~BatchDeferral();

    // The deferral active on the calling thread, or null (then everything
    // happens at once, as on the main thread).
    static BatchDeferral* Current();
    // Holds an action (a text to show, a pending save to commit) after the
    // ones before it, the export files written so far included.
    void Add(std::function<void()> action);
    // The same for a text the job's sink counts (BatchMessageSink::Show): a
    // job on one file that shows one fails (EndsFileJob).
    void AddShown(std::function<void()> action);
    // Holds a save's replace, prepared, and the action that commits it and
    // reports the result. Where the file is committed with others
    // (AddToGroup), the action finds it committed and only reports.
    void AddCommit(std::shared_ptr<SafeReplace::Pending> pending, std::function<void()> action);
    // What the preparation threw: thrown again after the actions have run.
    void SetThrown(std::exception_ptr thrown) { m_thrown = std::move(thrown); }
    // Whether running it ends the job: the preparation threw something other
    // than a refusal of the file (a refused file is reported and the job goes
    // on).
    bool StopsJob() const;
    // Whether running it ends a job on this one file as a failure (a command
    // file's line, which then ends the command file): the preparation threw,
    // a refusal included, or a counted text waits to be shown.
    bool EndsFileJob() const;

    // The most files committed together.
    static constexpr std::size_t kGroupFiles = 64;
    // Adds the replaces and export files held by `outcomes` (consecutive
    // files, in their order) to `group`, to be committed together
    // (SafeReplace::Group) as running their actions one after the other
    // would have: up to the first that fails, the rest dropped. Their actions
    // then report what was done. The outcomes given must end at the first
    // one whose run ends the work (StopsJob, EndsFileJob).
    static void AddToGroup(const std::vector<BatchDeferral*>& outcomes, SafeReplace::Group& group);

    // Runs the actions in order on the calling thread, then throws what the
    // preparation threw. An action that throws ends the run there; the
    // actions after it are dropped.
    void Run();

    // Makes this deferral the calling thread's for the scope's life; the
    // files WriteFileAtomically writes meanwhile wait for their renames in it.
    class Scope {
    public:
        explicit Scope(BatchDeferral& deferral);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        BatchDeferral& m_deferral;
        BatchDeferral* m_previous;
    };

private:
    // Moves the renames held by the scope into the actions.
    void TakeRenames();

    // A commit held among the actions: a save's or an export file's.
    struct Commit {
        std::shared_ptr<SafeReplace::Pending> save;
        std::shared_ptr<PendingRename> rename;
    };

    std::vector<std::function<void()>> m_actions;
    std::vector<Commit> m_commits;
    std::exception_ptr m_thrown;
    bool m_shows = false; // a counted text is among the actions
    std::unique_ptr<DeferredRenames> m_renames;
};

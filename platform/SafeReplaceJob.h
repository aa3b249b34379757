// The job of the safe replace (platform/SafeReplace.h): what the replaces of
// one folder job share, and the clean-up of what stopped jobs left behind.
#pragma once

#include "platform/Flusher.h"
#include "platform/Trash.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace SafeReplace {

// What stopped jobs (killed, or the machine down) left in `folder` and in
// the Trash that takes its files, removed where it is provably theirs (see
// Trash::SweepStoppedJobs for the Trash) and named in `sweep`: temporary
// files of images and exports, and temporary folders of workbooks, with the
// files in them (".<name>.IMIxxxxxx"), that no running program holds. A job calls it for each folder it writes in before it starts there.
void SweepStoppedJobs(const std::string& folder, Trash::Sweep& sweep);

// What the replaces of one job (the files of a folder, prepared by several
// threads and committed in batches) share: the Trash folders of their devices
// (looked up once), and the temporary files that earlier, stopped replaces
// left in each folder (sought once per folder, when the job first writes
// there: the folder is not read again for every file), and threads that flush
// the replaces' files. A replace of a job does the slow part of its commit
// (steps 10 and 11 of SafeReplace.h) while it is prepared, after step 8: the
// old file is compared with the bytes read (its state taken first: a write
// after that moves its change time, which the commit's checks see) and the
// .trashinfo of its Trash entry is written under a temporary name; the new
// file and the .trashinfo are flushed on the job's threads meanwhile, and the
// commit waits for them (a failed flush fails the replace as it would have
// failed it when prepared). The commit then only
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

} // namespace SafeReplace

// Replaces committed together (SafeReplace::Group): a failure at any step
// leaves the files, the Trash and the results exactly as committing them one
// after the other and stopping there does; a crash at any step leaves every
// image old or new, every replaced old file whole in the Trash, and nothing
// but the group's named temporary files beside the images.
#include "FsTestSupport.h"

#include "platform/AtomicFile.h"
#include "platform/FsUtil.h"
#include "platform/SafeReplace.h"
#include "platform/Trash.h"

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <time.h>

using namespace fstest;
using SafeReplace::Result;
using SafeReplace::Step;

namespace {

constexpr int kFiles = 5;

std::string OldBytes(int i)
{
    return Pattern(3000 + 100 * i, 40 + i);
}
std::string NewBytes(int i)
{
    return Pattern(2000 + 100 * i, 60 + i);
}
std::string Name(int i)
{
    return "g" + std::to_string(i) + ".jpg";
}

// A fault at one step of one file: a failure result, or the process ends there.
struct Fault {
    Step step = Step::Done;
    int file = -1;
    bool crash = false;
    // What the step fails with: an I/O error, unless told otherwise.
    HRESULT hr = HResultFromErrno(EIO);
};

// How the files are committed: each on its own, stopping at the first
// failure (as a job of one file after another); all in one group; or, as a
// folder job with workers does, prepared in a SafeReplace::Job (the old file
// compared and the .trashinfo flushed then) and committed in two groups, the
// second going ahead while the first's folders are flushed.
enum class Mode { OneByOne, Together, JobInTwoGroups };
// The first file of the second group.
constexpr int kSecondGroup = 2;

class GroupCommitTest : public TestHome {
protected:
    // The images of a folder, each with an export file beside it, prepared:
    // image i's replace and the held rename of "g<i>.jpg.txt".
    struct Prepared {
        std::unique_ptr<SafeReplace::Job> job;
        std::vector<std::unique_ptr<SafeReplace::Pending>> saves;
        std::vector<PendingRename> exports;
        // The result of each image's preparation.
        std::vector<Result> prepared;
    };

    Prepared Prepare(const std::string& folder, const Fault& fault, bool inJob = false)
    {
        Prepared p;
        if (inJob) {
            p.job = std::make_unique<SafeReplace::Job>();
        }
        {
            // In a job, the exports are flushed on the job's threads too.
            Flusher::Scope flushes(inJob ? &p.job->Flushes() : nullptr);
            DeferredRenames held;
            for (int i = 0; i < kFiles; ++i) {
                WriteFile(folder + "/" + Name(i), OldBytes(i));
            }
            for (int i = 0; i < kFiles; ++i) {
                const std::string path = folder + "/" + Name(i);
                SafeReplace::FileState state;
                EXPECT_EQ(SafeReplace::CaptureFileState(path, state), S_OK);
                const std::string old = OldBytes(i);
                SafeReplace::AddContentBytes(state, old.data(), old.size());
                SafeReplace::Options options;
                options.job = p.job.get();
                options.faultHook = [fault, i](Step step) {
                    if (step != fault.step || i != fault.file) {
                        return S_OK;
                    }
                    if (fault.crash) {
                        ::_exit(0);
                    }
                    return fault.hr;
                };
                const std::string bytes = NewBytes(i);
                const SafeReplace::Writer write = [bytes](int fd, std::string&) {
                    return FsUtil::WriteAll(fd, bytes.data(), bytes.size());
                };
                std::unique_ptr<SafeReplace::Pending> pending;
                const Result r = SafeReplace::PrepareReplaceWith(path, write, state, options, pending);
                // A fault of the flush comes while preparing (in a job, at
                // the commit), one of the Trash step in a job while preparing.
                const bool failsHere =
                    i == fault.file && (inJob ? fault.step == Step::Trash : fault.step == Step::Flush);
                EXPECT_EQ(r.Succeeded(), !failsHere) << r.message;
                p.saves.push_back(std::move(pending));
                p.prepared.push_back(r);
                EXPECT_EQ(WriteFileAtomically(path + ".txt", "export " + std::to_string(i), -1, AtomicLinks::Replace),
                          S_OK);
            }
            p.exports = held.Take();
        }
        return p;
    }

    // What a folder and its Trash hold, with the Trash's deletion dates out
    // and the folder's path as "<folder>".
    std::map<std::string, std::string> Snapshot(const std::string& folder, const std::string& trash)
    {
        std::map<std::string, std::string> all;
        for (const std::string& name : ListDir(folder)) {
            all[name] = ReadFile(folder + "/" + name);
        }
        for (const std::string& name : ListDir(trash + "/files")) {
            all["files/" + name] = ReadFile(trash + "/files/" + name);
        }
        for (const std::string& name : ListDir(trash + "/info")) {
            const std::string text = ReadFile(trash + "/info/" + name);
            all["info/" + name] = std::regex_replace(text.substr(0, text.find("DeletionDate=")),
                                                     std::regex(Trash::PercentEncodePath(folder)), "<folder>");
        }
        return all;
    }

    static std::string Texts(const std::vector<std::string>& results, const std::string& folder)
    {
        std::string all;
        for (const std::string& r : results) {
            all += std::regex_replace(r, std::regex(folder), "<folder>") + "\n";
        }
        return all;
    }

    // Commits image and export of each file in turn, stopping at the first
    // failure, or together (see Mode); the results of the files in turn.
    std::vector<std::string> Commit(Prepared& p, Mode mode)
    {
        std::vector<std::string> results;
        const auto report = [&](const Result& r) {
            results.push_back(std::string(SafeReplace::StepName(r.step)) + " " + r.message + " | " + r.warning);
            return r.Succeeded();
        };
        if (mode == Mode::Together) {
            SafeReplace::Group group;
            for (int i = 0; i < kFiles && p.saves[i]; ++i) {
                group.Add(*p.saves[i]);
                group.Add(p.exports[i]);
            }
            group.Commit();
        } else if (mode == Mode::JobInTwoGroups) {
            // The files up to the first whose preparation failed; the second
            // group goes ahead only where the first committed all of its own.
            SafeReplace::Group first(&p.job->TrashFinder());
            SafeReplace::Group second(&p.job->TrashFinder());
            for (int i = 0; i < kFiles && p.saves[i]; ++i) {
                SafeReplace::Group& group = i < kSecondGroup ? first : second;
                group.Add(*p.saves[i]);
                group.Add(p.exports[i]);
            }
            if (first.Begin() == first.Size()) {
                second.Begin(&first);
                second.Finish();
            } else {
                first.Finish();
            }
        }
        for (int i = 0; i < kFiles; ++i) {
            if (!report(p.saves[i] ? p.saves[i]->Commit() : p.prepared[i])) {
                break;
            }
            const HRESULT hr = p.exports[i].Commit();
            results.push_back("export " + HResultText(hr));
            if (FAILED(hr)) {
                break;
            }
        }
        return results;
    }
};

// A failure at each step of the third file, committed together and one by
// one: the same files, Trash entries and results; the files after the failing
// one untouched, with no temporary file and no Trash entry left of them.
TEST_F(GroupCommitTest, FailureAtEachStepEndsAsOneByOne)
{
    struct Case {
        const char* name;
        Fault fault;
        int replaced; // images new afterwards
    };
    const Case cases[] = {
        {"flush", {Step::Flush, 2}, 2},
        {"lock", {Step::Lock, 2}, 2},
        {"trash", {Step::Trash, 2}, 2},
        {"rename", {Step::Rename, 2}, 2},
        {"rename of the first", {Step::Rename, 0}, 0},
        {"folder flush", {Step::FlushFolder, 2}, kFiles},
        {"changed by another program", {Step::Done, 2}, 2},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> snapshots[3];
        std::string texts[3];
        for (const Mode mode : {Mode::OneByOne, Mode::Together, Mode::JobInTwoGroups}) {
            const int m = static_cast<int>(mode);
            SCOPED_TRACE(m);
            // Each run in a fresh folder and Trash of the same names.
            const std::string base = work + "/run" + std::to_string(run++);
            const std::string folder = base + "/pics";
            ASSERT_EQ(FsUtil::MakeDirs(folder, 0755), S_OK);
            ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
            Prepared p = Prepare(folder, c.fault, mode == Mode::JobInTwoGroups);
            if (std::string(c.name) == "changed by another program") {
                // Same size, same modification time: only the bytes and the change time differ.
                struct stat st {};
                ASSERT_EQ(::stat((folder + "/" + Name(2)).c_str(), &st), 0);
                std::string other = OldBytes(2);
                other[7] ^= 1;
                WriteFile(folder + "/" + Name(2), other);
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + Name(2)).c_str(), times, 0), 0);
            }
            texts[m] = Texts(Commit(p, mode), folder);
            // Whatever was not committed goes (before the job it was prepared in).
            p.saves.clear();
            p.exports.clear();
            snapshots[m] = Snapshot(folder, base + "/data/Trash");
            for (int i = 0; i < kFiles; ++i) {
                const std::string bytes = ReadFile(folder + "/" + Name(i));
                EXPECT_EQ(bytes,
                          i < c.replaced ? NewBytes(i) : (i == 2 && c.fault.step == Step::Done ? bytes : OldBytes(i)))
                    << i;
            }
            EXPECT_TRUE(ImiFiles(folder).empty());
        }
        for (int m = 1; m < 3; ++m) {
            EXPECT_EQ(texts[m], texts[0]) << m;
            EXPECT_EQ(snapshots[m], snapshots[0]) << m;
            EXPECT_EQ(snapshots[m].count("files/" + Name(c.replaced)), 0u) << m;
        }
    }
}

// A folder job's group goes on past a replace that fails for a cause of its
// own file (another writer holds it, it changed since it was read): that
// file keeps its old content and result, and the files after it are
// committed. A failure every later file would meet too (an I/O error while
// locking or renaming) stops the group there, as before.
TEST_F(GroupCommitTest, GoesOnPastAFileOfItsOwn)
{
    struct Case {
        const char* name;
        Fault fault;
        bool changed;      // file 2 changed by another program
        std::string after; // 'n' new, 'o' old, per file
        std::size_t stop;  // where the group stopped (kFiles: it went through)
    };
    const Case cases[] = {
        {"changed by another program", {Step::Done, 2}, true, "nnonn", kFiles},
        {"locked by another writer", {Step::Lock, 2, false, E_FILE_IN_USE}, false, "nnonn", kFiles},
        {"the first locked", {Step::Lock, 0, false, E_FILE_IN_USE}, false, "onnnn", kFiles},
        {"an I/O error locking", {Step::Lock, 2}, false, "nnooo", 2},
        {"an I/O error renaming", {Step::Rename, 2}, false, "nnooo", 2},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = work + "/own" + std::to_string(run++);
        const std::string folder = base + "/pics";
        ASSERT_EQ(FsUtil::MakeDirs(folder, 0755), S_OK);
        ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        Prepared p = Prepare(folder, c.fault, true);
        if (c.changed) {
            WriteFile(folder + "/" + Name(2), OldBytes(2) + "x");
        }
        SafeReplace::Group group(&p.job->TrashFinder(), true);
        for (int i = 0; i < kFiles; ++i) {
            group.Add(*p.saves[i]);
        }
        EXPECT_EQ(group.Commit(), c.stop);
        for (int i = 0; i < kFiles; ++i) {
            SCOPED_TRACE(i);
            const Result r = p.saves[i]->Commit();
            EXPECT_EQ(r.Succeeded(), c.after[i] == 'n') << r.message;
            const std::string bytes = ReadFile(folder + "/" + Name(i));
            if (c.after[i] == 'n') {
                EXPECT_EQ(bytes, NewBytes(i));
            } else {
                EXPECT_NE(bytes, NewBytes(i));
            }
        }
        p.saves.clear();
        p.exports.clear();
        EXPECT_EQ(ListDir(base + "/data/Trash/files").size(),
                  static_cast<std::size_t>(std::count(c.after.begin(), c.after.end(), 'n')));
        EXPECT_TRUE(ImiFiles(folder).empty());
    }
}

// The program killed at each step of a group's commit, and of a job's two
// groups (the crash while preparing included).
TEST_F(GroupCommitTest, CrashAtEachStepLosesNothing)
{
    struct Case {
        const char* name;
        Fault fault;
        int renamed;      // images new afterwards
        int renamedInJob; // the same, committed as a job's two groups
    };
    const Case cases[] = {
        {"checks and .trashinfo files", {Step::Trash, 3, true}, 0, 0},
        {"Trash on disk, no rename yet", {Step::Rename, 0, true}, 0, 0},
        {"during the renames", {Step::Rename, 3, true}, 3, 3},
        {"folders not flushed", {Step::FlushFolder, 0, true}, kFiles, kSecondGroup},
        {"the second group's Trash on disk", {Step::Rename, kSecondGroup, true}, kSecondGroup, kSecondGroup},
        {"the second group's folders not flushed", {Step::FlushFolder, kFiles - 1, true}, kFiles, kFiles},
    };
    int run = 0;
    for (const Case& c : cases) {
        for (const Mode mode : {Mode::Together, Mode::JobInTwoGroups}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(static_cast<int>(mode));
            const bool inJob = mode == Mode::JobInTwoGroups;
            const int renamed = inJob ? c.renamedInJob : c.renamed;
            const std::string base = work + "/crash" + std::to_string(run++);
            const std::string folder = base + "/pics";
            const std::string trash = base + "/data/Trash";
            ASSERT_EQ(FsUtil::MakeDirs(folder, 0755), S_OK);
            ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
            ASSERT_EQ(RunInChild([&] {
                          Prepared p = Prepare(folder, c.fault, inJob);
                          Commit(p, mode);
                          return 1; // the fault never came
                      }),
                      0);
            for (int i = 0; i < kFiles; ++i) {
                const std::string path = folder + "/" + Name(i);
                const std::string bytes = ReadFile(path);
                EXPECT_EQ(bytes, i < renamed ? NewBytes(i) : OldBytes(i)) << i;
                // A replaced image's old file is whole in the Trash, its
                // .trashinfo whole and naming it.
                if (i < renamed) {
                    EXPECT_EQ(ReadFile(trash + "/files/" + Name(i)), OldBytes(i)) << i;
                    const std::string info = ReadFile(trash + "/info/" + Name(i) + ".trashinfo");
                    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + Trash::PercentEncodePath(path) + "\nDeletionDate=", 0),
                              0u)
                        << info;
                }
            }
            // Every .trashinfo there is whole; the rest of info/ are their
            // temporary files; every Trash file is an old image.
            for (const std::string& name : ListDir(trash + "/info")) {
                const std::string text = ReadFile(trash + "/info/" + name);
                if (name.size() > 10 && name.compare(name.size() - 10, 10, ".trashinfo") == 0) {
                    EXPECT_TRUE(
                        std::regex_match(text, std::regex("\\[Trash Info\\]\nPath=[^\n]+\nDeletionDate=[^\n]+\n")))
                        << name << ": " << text;
                } else {
                    EXPECT_NE(name.find(".trashinfo.IMI"), std::string::npos) << name;
                }
            }
            for (const std::string& name : ListDir(trash + "/files")) {
                const int i = name[1] - '0';
                EXPECT_EQ(ReadFile(trash + "/files/" + name), OldBytes(i)) << name;
            }
            // Beside the images: their exports, or the exports' and images'
            // temporary files, one for each file at most.
            std::size_t leftovers = 0;
            for (const std::string& name : ListDir(folder)) {
                bool known = false;
                for (int i = 0; i < kFiles; ++i) {
                    known = known || name == Name(i) || name == Name(i) + ".txt" || FsUtil::IsTempNameOf(name, Name(i))
                            || FsUtil::IsTempNameOf(name, Name(i) + ".txt");
                }
                EXPECT_TRUE(known) << name;
                leftovers += name[0] == '.' ? 1 : 0;
            }
            EXPECT_LE(leftovers, 2u * kFiles);
            if (renamed == kFiles) {
                EXPECT_EQ(leftovers, 0u);
            }
        }
    }
}

// A retry with the state taken before a failed attempt: the attempt's Trash
// link and its undo moved the file's change time, yet the file is the one
// read. A write whose size and time were put back is still seen.
TEST_F(GroupCommitTest, ChangeTimeSeesWritesButNotOurOwnTrashLink)
{
    const std::string path = work + "/c.jpg";
    WriteFile(path, OldBytes(0));
    SafeReplace::FileState state; // no bytes, no digest: the state alone decides
    ASSERT_EQ(SafeReplace::CaptureFileState(path, state), S_OK);
    SafeReplace::Options failing;
    failing.faultHook = [](Step step) { return step == Step::Rename ? HResultFromErrno(EIO) : S_OK; };
    const std::string bytes = NewBytes(0);
    Result r = SafeReplace::ReplaceFile(path, bytes.data(), bytes.size(), state, failing);
    EXPECT_EQ(r.step, Step::Rename) << r.message;
    r = SafeReplace::ReplaceFile(path, bytes.data(), bytes.size(), state);
    ASSERT_TRUE(r.Succeeded()) << r.message;
    EXPECT_EQ(ReadFile(path), bytes);

    WriteFile(path, OldBytes(1));
    ASSERT_EQ(SafeReplace::CaptureFileState(path, state), S_OK);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // File times tick with the kernel's clock, which may be coarse: the write
    // below must come after the next tick to show in the change time.
    for (struct timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0
                                && (now.tv_sec < st.st_ctim.tv_sec
                                    || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));) {
        ::usleep(1000);
    }
    std::string other = OldBytes(1);
    other[0] ^= 1;
    ASSERT_EQ(RunInChild([&] {
                  std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
                  const struct timespec times[2] = {st.st_atim, st.st_mtim};
                  return ::utimensat(AT_FDCWD, path.c_str(), times, 0);
              }),
              0);
    r = SafeReplace::ReplaceFile(path, bytes.data(), bytes.size(), state);
    EXPECT_EQ(r.hr, SafeReplace::E_FILE_CHANGED) << r.message;
    EXPECT_EQ(ReadFile(path), other);
}

// The Trash folders a job found are used for its later files; one removed
// meanwhile is looked up (and made) again.
TEST_F(GroupCommitTest, TrashFolderIsLookedUpOncePerJob)
{
    Trash::Finder finder;
    Trash::PutOptions options;
    options.finder = &finder;
    for (int i = 0; i < 3; ++i) {
        const std::string path = work + "/" + Name(i);
        WriteFile(path, OldBytes(i));
        if (i == 2) {
            ASSERT_TRUE(testsupport::RemoveTree(HomeTrash()));
        }
        Trash::Entry entry;
        std::string message;
        ASSERT_EQ(Trash::Put(path, Trash::Placement::Move, entry, message, options), S_OK) << message;
        EXPECT_EQ(entry.trashDir, HomeTrash());
        EXPECT_EQ(ReadFile(HomeTrash() + "/files/" + Name(i)), OldBytes(i));
    }
    // Another home (another job's environment) is not mixed up with it.
    ::setenv("XDG_DATA_HOME", (root + "/other").c_str(), 1);
    const std::string path = work + "/last.jpg";
    WriteFile(path, "last");
    Trash::Entry entry;
    std::string message;
    ASSERT_EQ(Trash::Put(path, Trash::Placement::Move, entry, message, options), S_OK) << message;
    EXPECT_EQ(entry.trashDir, root + "/other/Trash");
}

} // namespace

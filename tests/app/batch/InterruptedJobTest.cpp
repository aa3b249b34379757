// Folder jobs stopped from outside, as real processes with a real Trash
// under the test home: Ctrl+C and SIGTERM stop a job between its groups of
// files, a second signal ends it at once, and a second writer of the same
// folder is not taken for a stopped one (a crash on a worker thread:
// tests/app/crash/WorkerCrashTest.cpp). The moments are made certain with
// the program's pause hook, not with sleeps.
#include "BatchTestSupport.h"

#include "platform/FsUtil.h"
#include "platform/Trash.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

using namespace cmdtest;

namespace {

class InterruptedJob : public ProgramTest {
protected:
    static constexpr int kImages = 30;

    void SetUp() override
    {
        ProgramTest::SetUp();
        folder = work + "/album";
    }

    // A fresh folder of copies of one image and an empty Trash.
    void MakeFolder()
    {
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(HomeTrash());
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        names = FillWithCopies(folder, kImages);
        oldBytes = ReadFile(folder + "/" + names[0]);
    }

    std::vector<std::string> EditArgs() const { return {folder, "Exif/Image/Artist", "Stopped Artist"}; }

    // The new file of an image, from a whole job on a folder of its own.
    std::string NewBytes()
    {
        const std::string image = CopyFile(Fixture("images/jpeg/orientation_1.jpg"), "whole.jpg");
        const Outcome r = Run({image, "Exif/Image/Artist", "Stopped Artist"});
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadFile(image);
    }

    // Waits for a file the program makes (a hook's marker); false after a minute.
    static bool WaitFor(const std::string& path)
    {
        for (int i = 0; i < 6000; ++i) {
            if (fstest::Exists(path)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Temporary names in a folder.
    static std::vector<std::string> TempNames(const std::string& dir)
    {
        std::vector<std::string> found;
        for (const std::string& entry : ListDir(dir)) {
            if (FsUtil::IsTempName(entry)) {
                found.push_back(dir + "/" + entry);
            }
        }
        return found;
    }

    // Every image is its whole old or whole new file. Returns how many were
    // replaced.
    std::size_t ExpectWhole(const std::string& newBytes)
    {
        std::size_t replaced = 0;
        for (const std::string& name : names) {
            const std::string bytes = ReadFile(folder + "/" + name);
            EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << name << " is neither its old nor its new file";
            replaced += bytes == newBytes ? 1 : 0;
        }
        return replaced;
    }

    // Every image is whole, nothing else is beside them, and the Trash holds
    // exactly the old file of each one replaced, once, each entry with its
    // .trashinfo. Returns how many were replaced.
    std::size_t ExpectWholeAndClean(const std::string& newBytes)
    {
        const std::size_t replaced = ExpectWhole(newBytes);
        EXPECT_EQ(ListDir(folder), names) << "something else is left in the folder";
        EXPECT_EQ(TrashFiles().size(), replaced);
        for (const std::string& entry : TrashFiles()) {
            EXPECT_TRUE(ReadFile(HomeTrash() + "/files/" + entry) == oldBytes) << entry << " is not an old file";
            EXPECT_TRUE(fstest::Exists(HomeTrash() + "/info/" + entry + ".trashinfo")) << entry;
        }
        EXPECT_EQ(ListDir(HomeTrash() + "/info").size(), replaced) << "the Trash's info folder holds more";
        return replaced;
    }

    // The "N of M files done" of a stopped job.
    static long FilesDone(const std::string& err)
    {
        std::smatch match;
        static const std::regex done("обработано файлов: (\\d+) из (\\d+)");
        if (!std::regex_search(err, match, done) || match[2] != std::to_string(kImages)) {
            return -1;
        }
        return std::stol(match[1]);
    }

    std::string folder;
    std::vector<std::string> names;
    std::string oldBytes;
};

TEST_F(InterruptedJob, SigintAndSigtermStopTheJobWithEveryPathWholeAndNothingLeft)
{
    const std::string newBytes = NewBytes();
    // One worker stopped at file 10 has done ten; eight stopped before the
    // first commit have done none, with files prepared ahead to drop.
    struct Case {
        int signal;
        const char* name;
        int status;
        const char* workers;
        int pauseAt;
    } cases[] = {
        {SIGINT, "SIGINT", 130, "1", 10},
        {SIGINT, "SIGINT", 130, "8", 0},
        {SIGTERM, "SIGTERM", 143, "1", 10},
        {SIGTERM, "SIGTERM", 143, "8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", workers " + c.workers);
        MakeFolder();
        const std::string paused = root + "/paused";
        std::filesystem::remove(paused);
        const Started job = Start(EditArgs(), root + "/run",
                                  {std::string("ZANDREL_WORKERS=") + c.workers,
                                   "ZANDREL_PAUSE=file" + std::to_string(c.pauseAt) + ":" + paused});
        ASSERT_TRUE(WaitFor(paused));
        if (c.pauseAt == 0) {
            for (int i = 0; i < 6000 && TempNames(folder).empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_FALSE(TempNames(folder).empty()) << "nothing was prepared ahead";
        }
        ::kill(job.pid, c.signal);
        const Outcome r = WaitCaptured(job);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, folder + ": остановлено сигналом " + c.name + " перед " + folder + "/img"))
            << r.err;
        EXPECT_EQ(FilesDone(r.err), c.pauseAt) << r.err;
        EXPECT_EQ(ExpectWholeAndClean(newBytes), static_cast<std::size_t>(c.pauseAt));
    }
}

TEST_F(InterruptedJob, ASecondSignalEndsTheJobAtOnceAndTheNextJobFinishesIt)
{
    const std::string newBytes = NewBytes();
    // Eight workers held before the first commit drop the files they
    // prepared ahead; one worker held at file 10 has replaced ten, which the
    // next job must not send to the Trash a second time. Both are held where
    // the first signal's stop begins, so the second signal comes mid-stop.
    struct Case {
        const char* workers;
        int pauseAt;
    } cases[] = {{"8", 0}, {"1", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("workers ") + c.workers);
        MakeFolder();
        const std::string paused = root + "/paused";
        const std::string stopping = root + "/stopping";
        std::filesystem::remove(paused);
        std::filesystem::remove(stopping);
        const Started job =
            Start(EditArgs(), root + "/run",
                  {std::string("ZANDREL_WORKERS=") + c.workers,
                   "ZANDREL_PAUSE=file" + std::to_string(c.pauseAt) + ":" + paused + "|stopping:" + stopping});
        ASSERT_TRUE(WaitFor(paused));
        if (c.pauseAt == 0) {
            for (int i = 0; i < 6000 && TempNames(folder).empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_FALSE(TempNames(folder).empty()) << "nothing was prepared ahead";
        }
        ::kill(job.pid, SIGINT);
        ASSERT_TRUE(WaitFor(stopping));
        ::kill(job.pid, SIGINT);
        const Outcome r = WaitCaptured(job);
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_TRUE(Contains(r.err, "Остановлено сразу по второму сигналу")) << r.err;
        EXPECT_FALSE(Contains(r.err, "обработано файлов")) << r.err;
        // Every path is whole. A file a worker was naming just then may be
        // left beside them, with its Trash entry: that is the next job's to
        // remove.
        EXPECT_EQ(ExpectWhole(newBytes), static_cast<std::size_t>(c.pauseAt));

        const Outcome again = Run(EditArgs(), {.environment = {std::string("ZANDREL_WORKERS=") + c.workers}});
        EXPECT_EQ(again.status, 0) << again.err;
        // Each old file is in the Trash once, and nothing else is left.
        EXPECT_EQ(ExpectWholeAndClean(newBytes), names.size());
    }
}

TEST_F(InterruptedJob, ASecondWriterOfTheFolderTakesNoTemporaryFileOfTheFirstForALeftover)
{
    const std::string newBytes = NewBytes();
    MakeFolder();
    const std::string paused = root + "/paused";
    std::filesystem::create_directories(root + "/run/a");
    // Held before it commits anything: its workers prepare the files ahead.
    const Started first = Start(EditArgs(), root + "/run/a", {"ZANDREL_WORKERS=8", "ZANDREL_PAUSE=file0:" + paused});
    ASSERT_TRUE(WaitFor(paused));
    // The first job's files prepared ahead, and their Trash entries on the way.
    std::vector<std::string> held;
    for (int i = 0; i < 6000 && held.size() < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = TempNames(folder);
    }
    ASSERT_FALSE(held.empty());
    const std::vector<std::string> heldInTrash = TempNames(HomeTrash() + "/info");

    // A second job writes in the same folder meanwhile: its exports, and an
    // edit of a file of its own there.
    CopyFile(Fixture("images/jpeg/orientation_1.jpg"), "album/other.jpg");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{folder + "/other.jpg", "ExportXML"},
          std::vector<std::string>{folder + "/other.jpg", "Exif/Image/Artist", "Second"}}) {
        const Outcome second = Run(args);
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_FALSE(Contains(second.err, "left by")) << second.err;
        EXPECT_FALSE(Contains(second.err, "removed")) << second.err;
    }
    for (const std::string& path : held) {
        EXPECT_TRUE(fstest::Exists(path)) << path << " was taken from the job using it";
    }
    for (const std::string& path : heldInTrash) {
        EXPECT_TRUE(fstest::Exists(path)) << path << " was taken from the job using it";
    }

    std::filesystem::remove(paused);
    const Outcome r = WaitCaptured(first);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& name : names) {
        EXPECT_TRUE(ReadFile(folder + "/" + name) == newBytes) << name;
    }
    EXPECT_TRUE(TempNames(folder).empty());
}

} // namespace

// The two worker threads against recording sinks: what the folder reader
// lists, what the command worker asks for and in which order, and how both
// stop, also while they wait for an answer.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include "FoldersTestSupport.h"
#include "metadata/ImiResults.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/BackgroundWorkers.h"

using namespace folderstest;

namespace {

// Records the reader's calls as "start", the file names, "done".
class ReadRecorder final : public QObject, public IFolderReadSink {
public:
    // In call order: "start", each file name, "done".
    std::vector<std::string> events;
    std::vector<std::string> files;
    // The folder of the last row seen.
    std::string folder;
    // Called after each file is recorded.
    std::function<void()> onFile;

    void OnFolderReadStart() override { events.push_back("start"); }
    // Each call counts as one batch; `onFile` runs inside the reader's call for each row, so a
    // delay there holds the reader.
    void OnFolderReadRows(std::vector<CFolderReadRow>& rows) override
    {
        ++batches;
        for (const CFolderReadRow& read : rows) {
            folder = read.row.folder;
            files.push_back(PidlItemName(read.row.pidl, 0));
            events.push_back(files.back());
            if (onFile) {
                onFile();
            }
        }
    }
    int batches = 0;
    void OnFolderReadDone() override { events.push_back("done"); }
    // True only once "done" is the last event.
    bool Done() const { return !events.empty() && events.back() == "done"; }
};

TEST(FolderReaderTest, ListsOnlyImageFilesInNameOrder)
{
    const std::string dir = guitest::ScratchDir("reader-kinds");
    MakeFile(dir + "/a.JPG");
    MakeFile(dir + "/b.jpeg");
    MakeFile(dir + "/c.txt");
    MakeFolder(dir + "/d.jpg");
    MakeFile(dir + "/.e.jpg");
    MakeFifo(dir + "/f.jpg");
    // A link to a file that does not exist.
    MakeLink(dir + "/nothing-here", dir + "/g.jpg");
    MakeFile(dir + "/h.xmp");
    MakeLink(dir + "/a.JPG", dir + "/l.jpg");

    ReadRecorder sink;
    CBackgroundFolderReader reader;
    // The recorder is passed twice, as the QObject and as the sink.
    ASSERT_TRUE(reader.Start(&sink, &sink, FolderItem(dir)));
    ASSERT_TRUE(WaitUntil([&] { return sink.Done() && !reader.IsRunning(); }));
    // Kept: both extensions in any case, the .xmp file and the link to a real file; dropped: the
    // text file, the folder, the hidden file, the FIFO and the dangling link.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"start", "a.JPG", "b.jpeg", "h.xmp", "l.jpg", "done"}));
    EXPECT_EQ(sink.folder, dir);
    // Stopping an ended worker answers at once.
    EXPECT_TRUE(reader.StopWithMessageLoop());
    EXPECT_FALSE(reader.IsRunning());
}

TEST(FolderReaderTest, EmptyFolderGivesStartAndDoneAndMissingFolderNothing)
{
    const std::string dir = guitest::ScratchDir("reader-empty");
    ReadRecorder sink;
    CBackgroundFolderReader reader;
    ASSERT_TRUE(reader.Start(&sink, &sink, FolderItem(dir)));
    ASSERT_TRUE(WaitUntil([&] { return !reader.IsRunning(); }));
    // One more dispatch, so any call sent just as the thread ended reaches the sink before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.events, (std::vector<std::string>{"start", "done"}));

    // A folder that went away since it was put in the tree: no call at all.
    CFolderTreeItem gone = FolderItem(dir);
    std::filesystem::remove(dir);
    ReadRecorder none;
    ASSERT_TRUE(reader.Start(&none, &none, gone));
    ASSERT_TRUE(WaitUntil([&] { return !reader.IsRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(none.events.empty());
}

// Names img000.jpg onward, returned in the order made, which is also name order.
std::vector<std::string> NumberedFiles(const std::string& dir, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%03d.jpg", i);
        MakeFile(dir + "/" + name);
        names.push_back(name);
    }
    return names;
}

TEST(FolderReaderTest, StopDuringASleepingBatchKeepsTheRowsAndStillSendsDone)
{
    const std::string dir = guitest::ScratchDir("reader-stop-inside");
    const std::vector<std::string> names = NumberedFiles(dir, 40);
    ReadRecorder sink;
    CBackgroundFolderReader reader;
    // Set once, so the stop below runs only on the first file of the first batch.
    std::size_t firstBatch = 0;
    sink.onFile = [&] {
        // Sleeps inside the reader's call, then stops from that same call.
        if (sink.batches == 1 && firstBatch == 0) {
            firstBatch = sink.files.size();
            QThread::msleep(100);
            // From inside the reader's own call: the flag is set, the call
            // does not wait for a thread that waits for it.
            EXPECT_FALSE(reader.StopWithMessageLoop());
        }
    };
    ASSERT_TRUE(reader.Start(&sink, &sink, FolderItem(dir)));
    ASSERT_TRUE(WaitUntil([&] { return !reader.IsRunning(); }));
    QCoreApplication::processEvents();
    // The first batch, whole and in order, and nothing after it.
    EXPECT_EQ(sink.batches, 1);
    ASSERT_GE(sink.files.size(), 1u);
    // The files seen are a prefix of the folder's names, so no row was lost or reordered.
    EXPECT_EQ(sink.files, std::vector<std::string>(names.begin(), names.begin() + sink.files.size()));
    EXPECT_EQ(sink.events.back(), "done");
}

TEST(FolderReaderTest, StopOfAReaderWaitingForItsSinkEndsIt)
{
    const std::string dir = guitest::ScratchDir("reader-stop-outside");
    const std::vector<std::string> names = NumberedFiles(dir, 40);
    ReadRecorder sink;
    CBackgroundFolderReader reader;
    // 5 ms per file keeps the reader busy inside its calls.
    sink.onFile = [] { QThread::msleep(5); };
    ASSERT_TRUE(reader.Start(&sink, &sink, FolderItem(dir)));
    // Without dispatching, the reader is blocked in its first call; the stop
    // answers it and whatever follows, until the thread ends.
    ASSERT_TRUE(reader.StopWithMessageLoop());
    EXPECT_FALSE(reader.IsRunning());
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.front(), "start");
    EXPECT_EQ(sink.events.back(), "done");
    // At most one batch got through before the stop ended the thread.
    EXPECT_LE(sink.batches, 1);
}

// A file list of `rows` rows with a selection, recording the worker's calls.
class WorkRecorder final : public QObject, public IWorkSink {
public:
    std::set<int> selected;
    std::vector<std::string> events;
    // By default every row succeeds.
    std::function<HRESULT(int row)> step = [](int) { return S_OK; };
    bool done = false;

    std::function<void()> onCount;

    // `onCount` runs first, so a test can act from inside the worker's first call to the sink.
    int GetSelectedCount() override
    {
        if (onCount) {
            onCount();
        }
        return static_cast<int>(selected.size());
    }
    // The smallest selected row greater than `after`, or -1 when none; e.g. with {0, 2, 5}, after
    // 0 gives 2 and after 5 gives -1.
    int GetNextSelectedRow(int after) override
    {
        const auto it = selected.upper_bound(after);
        return it == selected.end() ? -1 : *it;
    }
    void OnWorkStart(int count, int code) override
    {
        events.push_back("start(" + std::to_string(count) + "," + std::to_string(code) + ")");
    }
    HRESULT OnWorkItem(int row, int code) override
    {
        events.push_back("item(" + std::to_string(row) + "," + std::to_string(code) + ")");
        return step(row);
    }
    void OnWorkDone(HRESULT result, int code) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "done(0x%08X,%d)", static_cast<unsigned>(result), code);
        events.push_back(text);
        done = true;
    }
};

// Same format as OnWorkDone, so expected strings compare equal; e.g. S_OK with code 2 gives
// "done(0x00000000,2)".
std::string DoneText(HRESULT result, int code)
{
    char text[64];
    std::snprintf(text, sizeof text, "done(0x%08X,%d)", static_cast<unsigned>(result), code);
    return text;
}

TEST(CommandWorkerTest, Runs)
{
    constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
    struct Case {
        const char* name;
        std::set<int> selected;
        std::function<HRESULT(WorkRecorder&, CBackgroundWork&, int row)> step;
        std::vector<std::string> events;
    };
    // Each run is started with code 2, which every call echoes; the count in start is the
    // selection size at the start.
    const std::vector<Case> cases = {
        {"no selection", {}, nullptr, {"start(0,2)", DoneText(S_OK, 2)}},
        {"three rows in view order",
         {0, 2, 5},
         nullptr,
         {"start(3,2)", "item(0,2)", "item(2,2)", "item(5,2)", DoneText(S_OK, 2)}},
        {"the last row's answer",
         {1},
         [](WorkRecorder&, CBackgroundWork&, int) { return static_cast<HRESULT>(1); },
         {"start(1,2)", "item(1,2)", DoneText(1, 2)}},
        {"a negative answer ends the run",
         {0, 2, 5},
         [kFail](WorkRecorder&, CBackgroundWork&, int row) { return row == 2 ? kFail : S_OK; },
         {"start(3,2)", "item(0,2)", "item(2,2)", DoneText(kFail, 2)}},
        {"a stop during a sleeping step",
         {0, 2, 5},
         [](WorkRecorder&, CBackgroundWork& worker, int row) {
             if (row == 0) {
                 QThread::msleep(100);
                 EXPECT_FALSE(worker.StopWithMessageLoop());
             }
             return S_OK;
         },
         {"start(3,2)", "item(0,2)", DoneText(E_WORK_CANCELLED, 2)}},
        {"row 2 deselected during row 0",
         {0, 2, 5, 7},
         [](WorkRecorder& sink, CBackgroundWork&, int row) {
             if (row == 0) {
                 sink.selected.erase(2);
             }
             return S_OK;
         },
         {"start(4,2)", "item(0,2)", "item(5,2)", "item(7,2)", DoneText(S_OK, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkRecorder sink;
        CBackgroundWork worker;
        sink.selected = c.selected;
        if (c.step) {
            // Captures the sink and worker of this pass by reference; both outlive the run, which
            // ends before the next pass.
            sink.step = [&](int row) { return c.step(sink, worker, row); };
        }
        ASSERT_TRUE(worker.Start(&sink, &sink, 2));
        ASSERT_TRUE(WaitUntil([&] { return sink.done && !worker.IsRunning(); }));
        EXPECT_EQ(sink.events, c.events);
        EXPECT_EQ(worker.GetWorkCode(), 2);
        // Stopping the ended worker answers at once.
        EXPECT_TRUE(worker.StopWithMessageLoop());
    }
}

TEST(CommandWorkerTest, StopOfAWorkerWaitingForItsSinkCancelsBeforeAnyRow)
{
    WorkRecorder sink;
    sink.selected = {0, 1, 2};
    CBackgroundWork worker;
    // The stop is made without dispatching, so the worker is still held in its first call to the
    // sink.
    ASSERT_TRUE(worker.Start(&sink, &sink, 5));
    // A second start while the run goes on is refused.
    EXPECT_FALSE(worker.Start(&sink, &sink, 6));
    ASSERT_TRUE(worker.StopWithMessageLoop());
    // Start and a cancelled end, with no item run.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"start(3,5)", DoneText(E_WORK_CANCELLED, 5)}));
    EXPECT_EQ(worker.GetWorkCode(), 5);
}

TEST(CommandWorkerTest, WhileAStopWaitsNothingStarts)
{
    // The first call that the stop dispatches tries to start another worker.
    QObject probe;
    WorkRecorder sink;
    WorkRecorder otherSink;
    CBackgroundWork worker;
    CBackgroundWork other;
    bool waiting = false;
    // Starts true, so the false check proves Start ran and was refused; `waiting` starts false, so
    // its true check proves `onCount` ran.
    bool started = true;
    // Runs inside the dispatch of the stop below: records whether a stop is waiting and tries to
    // start `other`.
    sink.onCount = [&] {
        waiting = CThreadImpl::IsStopWaiting();
        started = other.Start(&probe, &otherSink, 3);
    };
    ASSERT_TRUE(worker.Start(&sink, &sink, 1));
    ASSERT_TRUE(worker.StopWithMessageLoop());
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(started);
    EXPECT_FALSE(other.IsRunning());
    EXPECT_TRUE(otherSink.events.empty());
    // The flag is cleared once the stop has returned.
    EXPECT_FALSE(CThreadImpl::IsStopWaiting());
}

} // namespace

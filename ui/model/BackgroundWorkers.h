// The two worker threads of the window mode: the folder reader lists a folder
// and the command worker paces a command over the selected rows of the file
// list. Neither touches images, widgets or the tag registry: every step is a
// blocking call into its sink on the sink's (the UI) thread, and the worker
// waits for its answer. The threads share nothing with the UI thread but an
// atomic stop flag and the start parameters, written before the thread
// starts.
//
// Stopping (StopWithMessageLoop, UI thread only): the flag is set, then the
// UI thread runs an event loop without user input until the thread has ended,
// so that a worker blocked in a call to its sink gets its answer and can end
// (a plain wait would never return). While such a stop waits, no worker
// starts and no other stop begins: whatever the dispatched events ask for is
// refused until the wait is over.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>
#include <functional>
#include <memory>
#include <string>

#include "platform/HResult.h"
#include "platform/ItemIdList.h"
#include "ui/model/FolderRowReader.h"
#include "ui/model/FolderTreeItem.h"

#include <QObject>
#include <QThread>

// One worker thread, run after run.
class CThreadImpl {
public:
    CThreadImpl() = default;
    virtual ~CThreadImpl();
    CThreadImpl(const CThreadImpl&) = delete;
    CThreadImpl& operator=(const CThreadImpl&) = delete;

    // Asks a started run to stop and waits for its thread while the UI
    // thread's events (not the user's input) go on; the run's final call
    // to the sink is answered during the wait. Answers at once for a worker
    // without a running thread.
    //   true   no thread of this worker runs any more;
    //   false  refused: another stop is waiting, or the call came from inside
    //          this worker's own call to its sink (the flag is set then, and
    //          the run ends at its next test of it).
    bool StopWithMessageLoop();

    // True from a successful start until the thread has ended.
    bool IsRunning() const;
    // True while any worker's stop waits.
    static bool IsStopWaiting();

protected:
    // Starts Run on a new thread with the stop flag cleared; `sink` is the
    // object on whose thread the calls of CallSink run. False (nothing
    // started) while a run of this worker is still going, while a stop
    // waits, or when the thread cannot be made.
    bool Start(QObject* sink);
    // The thread's body.
    virtual void Run() = 0;
    // Runs `call` on the sink's thread and waits until it has returned.
    void CallSink(const std::function<void()>& call);
    bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }
    // Derived destructors call this first, so that their Run never outlives
    // their members.
    void StopBeforeDestruction();

private:
    std::unique_ptr<QThread> m_thread;
    QObject* m_sink = nullptr;
    std::atomic<bool> m_stop{false};
    // Set on the UI thread while it runs one of this worker's calls.
    std::atomic<bool> m_inCall{false};
};

// What the folder reader calls, in this order: Start, Rows for each batch of
// files read, Done (also after a stop). Nothing at all when the folder cannot
// be listed.
class IFolderReadSink {
public:
    virtual ~IFolderReadSink() = default;
    virtual void OnFolderReadStart() = 0;
    // The next files of the folder, in its order, each read as the read's
    // spec asks (a file that does not open is there, not `opened`). The
    // rows are the sink's to take.
    virtual void OnFolderReadRows(std::vector<CFolderReadRow>& rows) = 0;
    virtual void OnFolderReadDone() = 0;
};

// Lists one folder: the files (regular files, links to them) whose names end
// in a supported image extension, in byte order of their names, and reads
// them on reader threads of its own (CFolderReadSpec::workers, else
// FolderReadWorkers; never more than the files), handing the rows to the
// sink in that order and in batches: the first row as soon as it is read,
// then whatever has been read when the sink is done with the last batch and
// a tenth of a second has passed. A batch holds no more rows than the sink
// took about kBatchBudgetMs for in the last one (at least kLeastBatchRows, at
// most kBatchRows), so that the window goes on answering the user; while
// read rows wait for their turn, the next batch follows kBacklogIntervalMs
// after the last. The readers keep at most kReadAhead rows ahead of the sink.
class CBackgroundFolderReader final : public CThreadImpl {
public:
    static constexpr std::size_t kBatchRows = 2000;
    static constexpr std::size_t kLeastBatchRows = 50;
    static constexpr std::size_t kReadAhead = 1024;
    static constexpr int kBatchIntervalMs = 100;
    static constexpr int kBacklogIntervalMs = 20;
    static constexpr int kBatchBudgetMs = 80;

    ~CBackgroundFolderReader() override;
    // Keeps a copy of `folder` and of `spec` and starts the run;
    // `sinkObject` is the QObject whose thread runs the sink's calls
    // (usually the sink itself). Without a registry in `spec` the files are
    // listed, not read.
    bool Start(QObject* sinkObject, IFolderReadSink* sink, const CFolderTreeItem& folder, CFolderReadSpec spec = {});

protected:
    void Run() override;

private:
    IFolderReadSink* m_sinkCalls = nullptr;
    CFolderTreeItem m_folder;
    CFolderReadSpec m_spec;
};

// The reader threads of a folder read whose spec names no number: as many as
// a batch job's workers (WorkerThreadCount).
unsigned FolderReadWorkers();

// What the command worker calls: two queries of the file list (in view
// order) and the three steps of a run.
class IWorkSink {
public:
    virtual ~IWorkSink() = default;
    // The number of selected rows.
    virtual int GetSelectedCount() = 0;
    // The first selected row after `after` (-1: from the top); -1 when none.
    virtual int GetNextSelectedRow(int after) = 0;
    virtual void OnWorkStart(int count, int code) = 0;
    // The step of one row; a negative answer ends the run.
    virtual HRESULT OnWorkItem(int row, int code) = 0;
    virtual void OnWorkDone(HRESULT result, int code) = 0;
};

// Paces one command over the selected rows: Start(n), Item per row, Done.
// Done carries 0 when no row was selected, the last row's answer when every
// row was done, E_WORK_CANCELLED after a stop, or the first negative answer.
class CBackgroundWork final : public CThreadImpl {
public:
    ~CBackgroundWork() override;
    bool Start(QObject* sinkObject, IWorkSink* sink, int code);
    // The code of the last run started (kept after it ends).
    int GetWorkCode() const { return m_code; }

protected:
    void Run() override;

private:
    IWorkSink* m_sinkCalls = nullptr;
    int m_code = 0;
};

#include "ui/model/BackgroundWorkers.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "metadata/ImiResults.h"
#include "platform/ImageExtensions.h"
#include "platform/WorkerThreads.h"

namespace {

// Stops waiting now (UI thread only).
int g_stopsWaiting = 0;

// Runs an event loop without user input until `thread` has ended, then joins
// it.
void WaitDispatching(QThread& thread)
{
    ++g_stopsWaiting;
    QEventLoop loop;
    // Connected before the look at the thread: an end between the two still
    // reaches the loop as a queued call.
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // A stop asked for from inside the delivery of posted events (a queued
    // call, a zero timer) runs this loop there; a worker's call that was
    // already posted then does not wake it, and the loop would sleep while
    // the worker waits for its answer. The timer delivers what is posted.
    QTimer deliver;
    QObject::connect(&deliver, &QTimer::timeout, &loop, [] { QCoreApplication::sendPostedEvents(); });
    deliver.start(10);
    if (!thread.isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    thread.wait();
    --g_stopsWaiting;
}

} // namespace

CThreadImpl::~CThreadImpl()
{
    StopBeforeDestruction();
}

bool CThreadImpl::IsStopWaiting()
{
    return g_stopsWaiting > 0;
}

bool CThreadImpl::IsRunning() const
{
    return m_thread != nullptr && !m_thread->isFinished();
}

bool CThreadImpl::Start(QObject* sink)
{
    if (g_stopsWaiting > 0 || IsRunning()) {
        return false;
    }
    if (m_thread != nullptr) {
        m_thread->wait();
        m_thread.reset();
    }
    m_sink = sink;
    m_stop.store(false, std::memory_order_release);
    std::unique_ptr<QThread> thread(QThread::create([this] { Run(); }));
    if (thread == nullptr) {
        return false;
    }
    thread->start();
    m_thread = std::move(thread);
    return true;
}

bool CThreadImpl::StopWithMessageLoop()
{
    if (m_thread == nullptr) {
        return true;
    }
    if (m_thread->isFinished()) {
        m_thread->wait();
        m_thread.reset();
        return true;
    }
    if (m_inCall.load()) {
        // The worker waits for this very call to return: it cannot end
        // before, so only ask.
        m_stop.store(true, std::memory_order_release);
        return false;
    }
    if (g_stopsWaiting > 0) {
        return false;
    }
    m_stop.store(true, std::memory_order_release);
    WaitDispatching(*m_thread);
    m_thread.reset();
    return true;
}

void CThreadImpl::StopBeforeDestruction()
{
    if (m_thread == nullptr) {
        return;
    }
    // At destruction the thread must end whatever else is waiting.
    m_stop.store(true, std::memory_order_release);
    if (!m_thread->isFinished()) {
        WaitDispatching(*m_thread);
    }
    m_thread->wait();
    m_thread.reset();
}

void CThreadImpl::CallSink(const std::function<void()>& call)
{
    if (m_sink == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        m_sink,
        [this, &call] {
            m_inCall.store(true);
            call();
            m_inCall.store(false);
        },
        Qt::BlockingQueuedConnection);
}

// --- The folder reader.

CBackgroundFolderReader::~CBackgroundFolderReader()
{
    StopBeforeDestruction();
}

bool CBackgroundFolderReader::Start(QObject* sinkObject, IFolderReadSink* sink, const CFolderTreeItem& folder,
                                    CFolderReadSpec spec)
{
    if (IsRunning() || IsStopWaiting()) {
        return false;
    }
    m_sinkCalls = sink;
    m_folder = folder;
    m_spec = std::move(spec);
    return CThreadImpl::Start(sinkObject);
}

unsigned FolderReadWorkers()
{
    return WorkerThreadCount();
}

namespace {

using Clock = std::chrono::steady_clock;

// How much nicer the reader threads are than the UI thread.
constexpr int kReaderNiceness = 5;

// Makes the calling thread kReaderNiceness nicer than the thread that calls
// with `base` (its nice value, read before). Nothing when that fails.
void BeNicer(int base)
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(base + kReaderNiceness, 19));
}

// The files of one read, read by the reader threads and taken in order.
class ReadQueue {
public:
    ReadQueue(const std::vector<CItemIDList>& files, const std::string& folder, const CFolderReadSpec& spec,
              const std::function<bool()>& stopRequested)
        : m_files(files), m_folder(folder), m_spec(spec), m_stopRequested(stopRequested), m_rows(files.size())
    {
    }

    // A reader thread: the next file not yet taken, until none is left or a
    // stop; never more than kReadAhead files past the next one to hand.
    void Read()
    {
        for (;;) {
            const std::size_t index = m_nextToRead.fetch_add(1);
            if (index >= m_files.size()) {
                return;
            }
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                while (index >= m_handed + CBackgroundFolderReader::kReadAhead && !Stopped()) {
                    m_changed.wait_for(lock, std::chrono::milliseconds(20));
                }
            }
            if (Stopped()) {
                return;
            }
            std::unique_ptr<CFolderReadRow> row;
            if (m_spec.registry == nullptr) {
                row = std::make_unique<CFolderReadRow>();
                row->row.folder = m_folder;
                row->row.pidl = m_files[index];
                GetDisplayName(m_folder, m_files[index], SHGDN_FORPARSING, row->row.path);
            } else {
                row = std::make_unique<CFolderReadRow>(ReadFolderRow(m_spec, m_folder, m_files[index]));
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_rows[index] = std::move(row);
            }
            m_changed.notify_all();
        }
    }

    // The next batch in order: waits for the next row, then gathers what is
    // read until `until` (or `limit` rows, or the end). Empty after a stop or
    // at the end.
    std::vector<CFolderReadRow> Take(Clock::time_point until, std::size_t limit)
    {
        std::vector<CFolderReadRow> batch;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_handed < m_rows.size() && !Stopped()) {
            while (m_handed < m_rows.size() && m_rows[m_handed] != nullptr && batch.size() < limit) {
                batch.push_back(std::move(*m_rows[m_handed]));
                m_rows[m_handed].reset();
                ++m_handed;
            }
            if (m_handed == m_rows.size() || batch.size() >= limit || (!batch.empty() && Clock::now() >= until)) {
                break;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
        lock.unlock();
        m_changed.notify_all();
        return batch;
    }

    bool AllHanded() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_handed == m_rows.size();
    }

private:
    bool Stopped() const { return m_stopRequested(); }

    const std::vector<CItemIDList>& m_files;
    const std::string& m_folder;
    const CFolderReadSpec& m_spec;
    const std::function<bool()>& m_stopRequested;
    std::atomic<std::size_t> m_nextToRead{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<CFolderReadRow>> m_rows;
    std::size_t m_handed = 0;
};

} // namespace

void CBackgroundFolderReader::Run()
{
    // 1. - 2. The folder's image files; a folder that cannot be listed sends
    // nothing.
    const std::string path = m_folder.Path();
    std::vector<CItemIDList> items;
    if (path.empty() || FAILED(EnumFolderFiles(path, items))) {
        return;
    }
    std::vector<CItemIDList> files;
    for (CItemIDList& item : items) {
        if (HasSupportedExtension(PidlItemName(item, 0))) {
            files.push_back(std::move(item));
        }
    }
    // 3. Start.
    CallSink([this] { m_sinkCalls->OnFolderReadStart(); });
    // 4. The rows, read by the reader threads, handed over in order until
    // the last or a stop.
    const std::function<bool()> stopRequested = [this] { return StopRequested(); };
    ReadQueue queue(files, path, m_spec, stopRequested);
    std::vector<std::thread> readers;
    RaiseMallocThresholds();
    const int niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    const unsigned workers = static_cast<unsigned>(
        std::min<std::size_t>(files.size(), m_spec.workers > 0 ? m_spec.workers : FolderReadWorkers()));
    for (unsigned i = 0; i < workers; ++i) {
        readers.emplace_back([&queue, niceness] {
            // Named for the crash report and the debugger; a little behind the
            // UI thread when processors are short, so that the window answers.
            ::pthread_setname_np(::pthread_self(), "folder reader");
            BeNicer(niceness);
            queue.Read();
        });
    }
    // The first rows as soon as they are read; later batches a while after
    // the last one, each no larger than the sink handles in its budget, so
    // that the window goes on answering the user.
    Clock::time_point until = Clock::now();
    std::size_t limit = kBatchRows;
    while (!StopRequested() && !queue.AllHanded()) {
        std::vector<CFolderReadRow> batch = queue.Take(until, limit);
        if (batch.empty()) {
            break;
        }
        const std::size_t rows = batch.size();
        const Clock::time_point start = Clock::now();
        CallSink([this, &batch] { m_sinkCalls->OnFolderReadRows(batch); });
        const Clock::time_point end = Clock::now();
        // Rows were left waiting when the batch was full. The next one holds
        // what the sink handles in its budget at this batch's pace.
        const bool full = rows >= limit;
        const double took = std::chrono::duration<double, std::milli>(end - start).count();
        const double fits = took > 0 ? static_cast<double>(rows) * kBatchBudgetMs / took : kBatchRows;
        limit = std::clamp(static_cast<std::size_t>(std::min<double>(fits, kBatchRows)), kLeastBatchRows, kBatchRows);
        until = end + std::chrono::milliseconds(full ? kBacklogIntervalMs : kBatchIntervalMs);
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    // 5. Done, also after a stop.
    CallSink([this] { m_sinkCalls->OnFolderReadDone(); });
}

// --- The command worker.

CBackgroundWork::~CBackgroundWork()
{
    StopBeforeDestruction();
}

bool CBackgroundWork::Start(QObject* sinkObject, IWorkSink* sink, int code)
{
    if (IsRunning() || IsStopWaiting()) {
        return false;
    }
    m_sinkCalls = sink;
    m_code = code;
    return CThreadImpl::Start(sinkObject);
}

void CBackgroundWork::Run()
{
    const int code = m_code;
    // 1. - 2. The number of selected rows, then Start.
    int count = 0;
    CallSink([this, &count] { count = m_sinkCalls->GetSelectedCount(); });
    CallSink([this, count, code] { m_sinkCalls->OnWorkStart(count, code); });
    // 3. Each next selected row after the previous one, until none is left,
    // a stop or a negative answer.
    HRESULT result = S_OK;
    int row = -1;
    while (result >= 0) {
        int next = -1;
        CallSink([this, row, &next] { next = m_sinkCalls->GetNextSelectedRow(row); });
        if (next < 0) {
            break;
        }
        row = next;
        if (StopRequested()) {
            result = E_WORK_CANCELLED;
            break;
        }
        CallSink([this, row, code, &result] { result = m_sinkCalls->OnWorkItem(row, code); });
    }
    // 4. Done with the run's result.
    CallSink([this, result, code] { m_sinkCalls->OnWorkDone(result, code); });
}

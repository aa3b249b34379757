#include "ui/model/BackgroundWorkers.h"

#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "metadata/ImiResults.h"
#include "platform/ImageExtensions.h"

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

bool CBackgroundFolderReader::Start(QObject* sinkObject, IFolderReadSink* sink, const CFolderTreeItem& folder)
{
    if (IsRunning() || IsStopWaiting()) {
        return false;
    }
    m_sinkCalls = sink;
    m_folder = folder;
    return CThreadImpl::Start(sinkObject);
}

void CBackgroundFolderReader::Run()
{
    // 1. - 2. The folder's files; a folder that cannot be listed sends
    // nothing.
    const std::string path = m_folder.Path();
    std::vector<CItemIDList> items;
    if (path.empty() || FAILED(EnumFolderFiles(path, items))) {
        return;
    }
    // 3. - 5. Start, the image files until the list ends or a stop, Done.
    CallSink([this] { m_sinkCalls->OnFolderReadStart(); });
    for (const CItemIDList& item : items) {
        if (StopRequested()) {
            break;
        }
        if (HasSupportedExtension(PidlItemName(item, 0))) {
            CallSink([this, &path, &item] { m_sinkCalls->OnFolderReadFile(path, item); });
        }
    }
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

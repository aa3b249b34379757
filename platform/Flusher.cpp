/*
 * Runs each ticket's hook, fsync and close on up to kThreads workers fed from one queue under
 * m_mutex. Start queues the ticket, Run flushes it outside the lock and marks it done under the
 * lock, and Wait sleeps on m_done for that mark. Current and Scope keep a per-thread flusher
 * pointer.
 */
#include "platform/Flusher.h"

#include "platform/FsUtil.h"

#include <pthread.h>
#include <system_error>
#include <unistd.h>

namespace {

thread_local Flusher* t_flusher = nullptr;

} // namespace

Flusher* Flusher::Current()
{
    return t_flusher;
}

Flusher::Scope::Scope(Flusher* flusher) : m_previous(t_flusher)
{
    t_flusher = flusher;
}

Flusher::Scope::~Scope()
{
    t_flusher = m_previous;
}

Flusher::~Flusher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Workers leave only with an empty queue, so every queued ticket is flushed before the
        // joins.
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

std::shared_ptr<Flusher::Ticket> Flusher::Start(int fd, std::function<HRESULT()> before)
{
    auto ticket = std::make_shared<Ticket>();
    ticket->fd = fd;
    ticket->before = std::move(before);
    std::unique_lock<std::mutex> lock(m_mutex);
    // A worker is added only when none waits idle; an idle one is woken by the notify below.
    if (m_idle == 0 && m_threads.size() < kThreads) {
        try {
            m_threads.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            if (m_threads.empty()) {
                // No thread to be had: flushed here and now.
                lock.unlock();
                Flush(*ticket);
                ticket->done = true;
                return ticket;
            }
        }
    }
    m_queue.push_back(ticket);
    lock.unlock();
    m_work.notify_one();
    return ticket;
}

void Flusher::Wait(const Ticket& ticket)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return ticket.done; });
}

void Flusher::Flush(Ticket& ticket)
{
    // A failed hook skips the fsync; the descriptor is closed either way.
    ticket.hr = ticket.before ? ticket.before() : S_OK;
    if (SUCCEEDED(ticket.hr) && ::fsync(ticket.fd) != 0) {
        ticket.hr = HResultFromLastError();
    }
    ticket.closed = FsUtil::CloseChecked(ticket.fd);
    ticket.fd = -1;
}

void Flusher::Run()
{
    // Named for the crash report and the debugger.
    ::pthread_setname_np(::pthread_self(), "flusher");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            if (m_stop) {
                return;
            }
            ++m_idle;
            m_work.wait(lock);
            --m_idle;
            continue;
        }
        std::shared_ptr<Ticket> ticket = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        Flush(*ticket);
        lock.lock();
        // Set under the mutex Wait sleeps on; all waiters are woken, each waiting for its own
        // ticket.
        ticket->done = true;
        m_done.notify_all();
    }
}

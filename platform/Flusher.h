// Flushes (fsync) and closes of new files on threads of their own, for the
// files a folder job writes: the thread that wrote a file goes on with the
// next while the disk works, many flushes under way at once let the disk take
// them together, and the thread that commits the files only waits for the
// results of those it is about to rename.
#pragma once

#include "platform/HResult.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Flusher {
public:
    // One file's flush and close. Its results are read after Wait.
    struct Ticket {
        int fd = -1;
        // Run first, on the flushing thread (a test hook): a failure stands
        // for the flush's, and the file is not flushed.
        std::function<HRESULT()> before;
        bool done = false;
        HRESULT hr = S_OK;     // the flush's result
        HRESULT closed = S_OK; // the close's (the descriptor is closed either way)
        // The first failure of the two: what a flush-then-close gives.
        HRESULT Result() const { return FAILED(hr) ? hr : closed; }
    };

    Flusher() = default;
    Flusher(const Flusher&) = delete;
    Flusher& operator=(const Flusher&) = delete;
    // Every ticket started must have been waited for.
    ~Flusher();

    // Starts the flush and close of `fd`, which the ticket owns from now on.
    // Where no thread can be started, both are done here and now.
    std::shared_ptr<Ticket> Start(int fd, std::function<HRESULT()> before = nullptr);
    // Until the ticket's flush and close are done.
    void Wait(const Ticket& ticket);

    // The flusher of the job working on the calling thread, while a Scope
    // lives there (scopes nest); null outside any.
    static Flusher* Current();
    class Scope {
    public:
        explicit Scope(Flusher* flusher);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        Flusher* m_previous;
    };

private:
    // As many flushes under way as the disks of this kind take well at once.
    static constexpr std::size_t kThreads = 16;

    static void Flush(Ticket& ticket);
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Ticket>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stop = false;
};

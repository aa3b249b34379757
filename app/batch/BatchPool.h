// The worker pool of a folder job: the files are prepared on worker threads
// (each in its own BatchDeferral, app/batch/BatchDeferral.h) in the folder's order,
// and the main thread takes their outcomes in that order and runs them. Files
// in flight — prepared or being prepared and not yet taken and done with —
// stay within a byte budget (a file counts three times its size: its bytes,
// the copy the change check compares with and the rebuilt ones) and a window of files ahead of the main thread; a file larger
// than the budget is prepared alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/batch/BatchDeferral.h"

class BatchPool {
public:
    // Runs on a worker inside the file's deferral; what it throws is the
    // outcome's.
    using Prepare = std::function<void(const std::string& file)>;

    // The budget of bytes in flight, and how many files may be prepared ahead
    // of the main thread per worker.
    static constexpr std::uint64_t kByteBudget = 48ull << 20;
    static constexpr std::size_t kAheadPerWorker = 4;

    // Starts `workers` threads over `files`.
    BatchPool(const std::vector<std::string>& files, unsigned workers, Prepare prepare,
              std::uint64_t byteBudget = kByteBudget);
    BatchPool(const BatchPool&) = delete;
    BatchPool& operator=(const BatchPool&) = delete;
    // Stops the workers and waits for them; outcomes not taken are dropped
    // (their pending files removed).
    ~BatchPool();

    // The outcome of file `index`, once prepared. Take the files in order,
    // each once, and call Done after the outcome is run and destroyed.
    std::unique_ptr<BatchDeferral> Take(std::size_t index);
    void Done(std::size_t index);
    // Whether file `index` is prepared (Take would not wait).
    bool Ready(std::size_t index);

private:
    void Work();

    const std::vector<std::string>& m_files;
    Prepare m_prepare;
    std::uint64_t m_budget;
    std::size_t m_ahead;
    std::vector<std::uint64_t> m_cost;
    std::vector<std::unique_ptr<BatchDeferral>> m_outcomes;
    std::vector<bool> m_ready;

    std::mutex m_mutex;
    std::condition_variable m_workChanged;
    std::condition_variable m_outcomeReady;
    std::size_t m_next = 0; // the next file a worker takes up
    std::size_t m_done = 0; // files the main thread is done with
    std::uint64_t m_inFlight = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// Threads for a folder job: `requested` when above 0, else ZANDREL_WORKERS
// from the environment when set, else the number of processors.
unsigned BatchWorkerCount(int requested);

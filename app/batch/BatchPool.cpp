#include "app/batch/BatchPool.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <sys/stat.h>

namespace {

// glibc raises its threshold for mapping large blocks as they are freed, so
// the images' buffers would stay in the heaps of the workers' arenas; a fixed
// threshold gives them back to the system as soon as a file is done.
void FixMmapThreshold()
{
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

} // namespace

unsigned BatchWorkerCount(int requested)
{
    if (requested > 0) {
        return static_cast<unsigned>(requested);
    }
    if (const char* text = std::getenv("ZANDREL_WORKERS")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0) {
            return static_cast<unsigned>(std::min(value, 256L));
        }
    }
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

BatchPool::BatchPool(const std::vector<std::string>& files, unsigned workers, Prepare prepare, std::uint64_t byteBudget)
    : m_files(files), m_prepare(std::move(prepare)), m_budget(byteBudget),
      m_ahead(std::max<std::size_t>(1, workers) * kAheadPerWorker), m_cost(files.size()), m_outcomes(files.size()),
      m_ready(files.size(), false)
{
    FixMmapThreshold();
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat st {};
        m_cost[i] =
            ::stat(files[i].c_str(), &st) == 0 && st.st_size > 0 ? 3 * static_cast<std::uint64_t>(st.st_size) : 0;
    }
    m_threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        m_threads.emplace_back([this] { Work(); });
    }
}

BatchPool::~BatchPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_workChanged.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    m_outcomes.clear();
}

void BatchPool::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stop || m_next >= m_files.size()) {
            return;
        }
        const std::size_t index = m_next;
        const std::uint64_t cost = m_cost[index];
        if (index >= m_done + m_ahead || (m_inFlight > 0 && m_inFlight + cost > m_budget)) {
            m_workChanged.wait(lock);
            continue;
        }
        ++m_next;
        m_inFlight += cost;
        lock.unlock();
        auto outcome = std::make_unique<BatchDeferral>();
        {
            BatchDeferral::Scope scope(*outcome);
            try {
                m_prepare(m_files[index]);
            } catch (...) {
                outcome->SetThrown(std::current_exception());
            }
        }
        lock.lock();
        m_outcomes[index] = std::move(outcome);
        m_ready[index] = true;
        m_outcomeReady.notify_all();
    }
}

std::unique_ptr<BatchDeferral> BatchPool::Take(std::size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_outcomeReady.wait(lock, [&] { return m_ready[index]; });
    return std::move(m_outcomes[index]);
}

bool BatchPool::Ready(std::size_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_ready.size() && m_ready[index];
}

void BatchPool::Done(std::size_t index)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inFlight -= m_cost[index];
        m_done = index + 1;
    }
    m_workChanged.notify_all();
}

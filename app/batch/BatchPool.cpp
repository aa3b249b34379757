#include "app/batch/BatchPool.h"

#include <pthread.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>

#include "app/batch/BatchInterrupt.h"
#include "platform/SafeReplace.h"
#include "platform/WorkerThreads.h"

BatchPool::Item BatchPool::ImageItem(std::uint64_t size, bool rewrites)
{
    Item item;
    item.cost = 3 * size;
    item.restCost = rewrites ? size : 0;
    return item;
}

namespace {

// How many items may be prepared ahead of the main thread with `workers`
// threads: BatchPool::kAheadPerWorker each, within the process's limit of open
// descriptors, and at least one.
std::size_t WindowAhead(unsigned workers)
{
    std::size_t window = std::max<std::size_t>(1, workers) * BatchPool::kAheadPerWorker;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const rlim_t spare =
            limit.rlim_cur > BatchPool::kDescriptorsKept ? limit.rlim_cur - BatchPool::kDescriptorsKept : 0;
        window = std::min<std::size_t>(window, static_cast<std::size_t>(spare / BatchPool::kDescriptorsPerItem));
    }
    return std::max<std::size_t>(1, window);
}

} // namespace

BatchPool::BatchPool(std::vector<Item> items, unsigned workers, Prepare prepare, std::uint64_t byteBudget)
    : m_items(std::move(items)), m_prepare(std::move(prepare)), m_budget(byteBudget), m_ahead(WindowAhead(workers)),
      m_outcomes(m_items.size()), m_ready(m_items.size(), false)
{
    // Nothing after an item done in turn starts before it is done.
    std::size_t barrier = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i].after = std::min(std::max(m_items[i].after, barrier), i);
        if (m_items[i].inTurn) {
            m_items[i].cost = 0;
            m_items[i].restCost = 0;
            barrier = i + 1;
        }
    }
    // The workers keep glibc's arena per thread. One shared arena made every
    // allocation of every worker wait on one lock: eight workers were slower
    // than one on small files. What large files hold is bounded by the byte
    // budget, not by the allocator.
    RaiseMallocThresholds();
    m_threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        m_threads.emplace_back([this, i] { Work(i); });
    }
}

namespace {

std::vector<BatchPool::Item> FileItems(const std::vector<std::string>& files, bool rewrites)
{
    std::vector<BatchPool::Item> items(files.size());
    // One file under two names: the second waits for the first (each holds
    // the file's write lock from its read to its commit).
    std::map<std::pair<dev_t, ino_t>, std::size_t> last;
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat st {};
        if (::stat(files[i].c_str(), &st) != 0) {
            continue;
        }
        items[i] = BatchPool::ImageItem(st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0, rewrites);
        std::size_t& earlier = last[{st.st_dev, st.st_ino}];
        items[i].after = earlier;
        earlier = i + 1;
    }
    return items;
}

} // namespace

BatchPool::BatchPool(const std::vector<std::string>& files, bool rewrites, unsigned workers, PrepareFile prepare,
                     std::uint64_t byteBudget)
    : BatchPool(
        FileItems(files, rewrites), workers,
        [&files, prepare = std::move(prepare)](std::size_t index) { prepare(files[index]); }, byteBudget)
{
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
    m_nextBatch.reset();
    m_batch.reset();
    m_outcomes.clear();
}

bool BatchPool::Takes(unsigned worker, const Item& item) const
{
    return item.cost == 0 || worker == 0 || worker < m_budget / item.cost;
}

void BatchPool::Work(unsigned worker)
{
    // Named for the crash report and the debugger.
    ::pthread_setname_np(::pthread_self(), "batch worker");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stop || m_next >= m_items.size()) {
            return;
        }
        const std::size_t index = m_next;
        const Item& item = m_items[index];
        if (item.inTurn) {
            ++m_next;
            m_ready[index] = true;
            m_outcomeReady.notify_all();
            continue;
        }
        if (index >= m_done + m_ahead || m_done < item.after || (m_inFlight > 0 && m_inFlight + item.cost > m_budget)
            || !Takes(worker, item)) {
            m_workChanged.wait(lock);
            continue;
        }
        ++m_next;
        m_inFlight += item.cost;
        lock.unlock();
        auto outcome = std::make_unique<BatchDeferral>();
        {
            BatchDeferral::Scope scope(*outcome);
            BatchInterrupt::WorkerFaultHook(index);
            try {
                m_prepare(index);
            } catch (...) {
                outcome->SetThrown(std::current_exception());
            }
        }
        lock.lock();
        // Prepared, it holds less until its turn.
        m_inFlight -= item.cost - std::min(item.cost, item.restCost);
        m_workChanged.notify_all();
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

struct BatchPool::Batch {
    std::size_t start = 0;
    std::vector<std::unique_ptr<BatchDeferral>> outcomes;
    std::unique_ptr<SafeReplace::Group> group;
    // Committed without a failure so far, and no outcome ends the work: the
    // next batch may go ahead.
    bool clean = false;

    std::size_t End() const { return start + outcomes.size(); }
    void Begin(SafeReplace::Group* earlier, Ends ends)
    {
        clean = group->Begin(earlier) == group->Size() && !outcomes.empty() && !(outcomes.back().get()->*ends)();
    }
};

std::unique_ptr<BatchPool::Batch> BatchPool::TakeBatch(std::size_t first, bool wait, Ends ends, Trash::Finder* finder)
{
    auto taken = std::make_unique<Batch>();
    taken->start = first;
    // A folder job goes on past a file whose replace fails for a cause of
    // its own at the commit, as it goes on past a file refused before; a
    // command file's failing line ends it.
    const bool goOn = ends == &BatchDeferral::StopsJob;
    taken->group = std::make_unique<SafeReplace::Group>(finder, goOn);
    std::vector<BatchDeferral*> outcomes;
    for (std::size_t i = first; i < m_items.size() && outcomes.size() < BatchDeferral::kGroupFiles && !m_items[i].inTurn
                                && ((wait && i == first) || Ready(i));
         ++i) {
        taken->outcomes.push_back(Take(i));
        outcomes.push_back(taken->outcomes.back().get());
        if ((outcomes.back()->*ends)()) {
            break;
        }
    }
    BatchDeferral::AddToGroup(outcomes, *taken->group);
    return taken;
}

void BatchPool::NextBatch(std::size_t first, Ends ends, Trash::Finder* finder)
{
    if (m_nextBatch && m_nextBatch->start == first) {
        m_batch = std::move(m_nextBatch);
    } else {
        m_batch = TakeBatch(first, true, ends, finder);
        m_batch->Begin(nullptr, ends);
    }
    const std::size_t after = m_batch->End();
    if (m_batch->clean && after < m_items.size() && !m_items[after].inTurn && Ready(after)) {
        m_nextBatch = TakeBatch(after, false, ends, finder);
        m_nextBatch->Begin(m_batch->group.get(), ends);
    } else {
        m_batch->group->Finish();
    }
}

std::unique_ptr<BatchDeferral> BatchPool::TakeCommitted(std::size_t index, Ends ends, Trash::Finder* finder)
{
    if (m_items[index].inTurn) {
        return Take(index);
    }
    if (!m_batch || index >= m_batch->End()) {
        NextBatch(index, ends, finder);
    }
    return std::move(m_batch->outcomes[index - m_batch->start]);
}

bool BatchPool::Committed(std::size_t index) const
{
    const auto holds = [index](const std::unique_ptr<Batch>& batch) {
        return batch && index >= batch->start && index < batch->End();
    };
    return holds(m_batch) || holds(m_nextBatch);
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
        m_inFlight -= std::min(m_items[index].cost, m_items[index].restCost);
        m_done = index + 1;
    }
    m_workChanged.notify_all();
}

bool FileKeysOf(const std::string& path, std::vector<std::string>& keys)
{
    keys.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            return false;
        }
        keys.push_back("file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
    } else if (errno != ENOENT) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat dir {};
    if (name.empty() || name == "." || name == ".." || ::stat(folder.c_str(), &dir) != 0) {
        keys.clear();
        return false;
    }
    keys.push_back("name " + std::to_string(dir.st_dev) + ":" + std::to_string(dir.st_ino) + "/" + name);
    return true;
}

// The worker pool on its own, with stand-in items: which workers prepare the
// large ones.
#include "app/batch/BatchPool.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

namespace {

// Items so large that only n of them fit the byte budget at once are
// prepared by n workers at most: the buffers the allocator keeps for the
// thread that freed them are then kept by as few threads (and reused by
// their next file) as the budget lets be busy with such files, whatever the
// number of workers. Small items go to every worker.
TEST(BatchPool, LargeItemsStayWithAsFewWorkersAsFitTheBudget)
{
    constexpr std::uint64_t kBudget = 1200;
    struct Case {
        const char* name;
        std::uint64_t cost;
        std::size_t mostThreads;
    };
    const Case cases[] = {
        {"one fits at once", 700, 1},
        {"exactly the budget", 1200, 1},
        {"larger than the budget (prepared alone)", 5000, 1},
        {"three fit at once", 400, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t kItems = 24;
        std::vector<BatchPool::Item> items(kItems);
        for (BatchPool::Item& item : items) {
            item.cost = c.cost;
        }
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::vector<std::size_t> prepared;
        {
            BatchPool pool(
                items, 8,
                [&](std::size_t index) {
                    // Long enough for every idle worker to be ready for the next item.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    std::lock_guard<std::mutex> lock(mutex);
                    threads.insert(std::this_thread::get_id());
                    prepared.push_back(index);
                },
                kBudget);
            for (std::size_t i = 0; i < kItems; ++i) {
                EXPECT_NE(pool.Take(i), nullptr);
                pool.Done(i);
            }
        }
        EXPECT_EQ(prepared.size(), kItems);
        EXPECT_LE(threads.size(), c.mostThreads);
        EXPECT_GE(threads.size(), 1u);
    }
}

} // namespace

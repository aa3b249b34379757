// The worker pool on its own, with stand-in items: which workers prepare the
// large ones, and the grouped commits: the outcomes committed together end
// where running them one after the other would end the work, so nothing after
// a failure is ever committed.
#include "app/batch/BatchPool.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/batch/BatchMessages.h"
#include "app/batch/Command.h"
#include "app/batch/Exception.h"
#include "platform/AtomicFile.h"
#include "tests/platform/FsTestSupport.h"
#include "tests/support/TempFolders.h"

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

class CountingSink final : public BatchMessageSink {
protected:
    void Write(const std::string& /*text*/) override {}
};

struct GroupCase {
    const char* name;
    // One letter an item: '.' writes its file; 'R' writes it and is refused
    // (FileRefused); 'X' writes it and fails; 'S' writes it and shows a text;
    // 'N' writes it and shows a notice; 'T' is done in turn (writes nothing).
    std::string items;
    BatchPool::Ends ends;
    std::size_t committed; // the files in place after the first TakeCommitted
};

std::string Repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// Each item writes an export-like file (its rename held back by its
// deferral) and then does what its case says; the files in place after the
// first TakeCommitted tell which renames it committed.
TEST(BatchPool, TakeCommittedEndsTheGroupWhereTheWorkEnds)
{
    const BatchPool::Ends job = &BatchDeferral::StopsJob;
    const BatchPool::Ends line = &BatchDeferral::EndsFileJob;
    const GroupCase cases[] = {
        {"all prepared", "........", line, 8},
        {"a refusal: a folder goes on", "..R.....", job, 8},
        {"a refusal ends a command file's line", "..R.....", line, 3},
        {"a failure ends a folder", "..X.....", job, 3},
        {"a failure ends a line", "..X.....", line, 3},
        {"a text shown: a folder goes on", "..S.....", job, 8},
        {"a text shown ends a line", "..S.....", line, 3},
        {"a notice ends nothing", "..N.....", line, 8},
        {"the first fails", "X.......", line, 1},
        {"an item done in turn", "...T....", line, 3},
        // The batch after a full one goes ahead while the full one's
        // folders are flushed; it too ends at the failure.
        {"a failure in the batch after a full one", Repeat('.', BatchDeferral::kGroupFiles + 2) + "X...", line,
         BatchDeferral::kGroupFiles + 3},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder folder("pool");
        CountingSink sink;
        const std::size_t count = c.items.size();
        std::vector<BatchPool::Item> items(count);
        for (std::size_t i = 0; i < count; ++i) {
            items[i].inTurn = c.items[i] == 'T';
        }
        const auto prepare = [&](std::size_t index) {
            ASSERT_TRUE(SUCCEEDED(WriteFileAtomically(folder / std::to_string(index), "bytes")));
            switch (c.items[index]) {
            case 'R':
                throw FileRefused{Exception("refused", std::to_string(index))};
            case 'X':
                throw Exception("failed", std::to_string(index));
            case 'S':
                sink.Show("shown");
                break;
            case 'N':
                sink.Notice("notice");
                break;
            default:
                break;
            }
        };
        // Enough workers that every item before one done in turn gets
        // prepared ahead.
        const unsigned workers = static_cast<unsigned>(count / BatchPool::kAheadPerWorker + 1);
        std::size_t committed = 0;
        {
            BatchPool pool(items, workers, prepare);
            const std::size_t prepared = std::min(c.items.find('T'), count);
            for (std::size_t i = 0; i < prepared; ++i) {
                while (!pool.Ready(i)) {
                    std::this_thread::yield();
                }
            }
            std::unique_ptr<BatchDeferral> first = pool.TakeCommitted(0, c.ends, nullptr);
            ASSERT_NE(first, nullptr);
            while (committed < count && fstest::Exists(folder / std::to_string(committed))) {
                ++committed;
            }
            // Nothing is shown before the outcomes run.
            EXPECT_EQ(sink.Count(), 0u);
        }
        EXPECT_EQ(committed, c.committed);
        // The outcomes dropped with the pool leave nothing beside the files
        // committed.
        EXPECT_EQ(fstest::ListDir(folder.Path()).size(), c.committed);
        for (std::size_t i = 0; i < c.committed; ++i) {
            EXPECT_EQ(fstest::ReadFile(folder / std::to_string(i)), "bytes") << i;
        }
    }
}

} // namespace

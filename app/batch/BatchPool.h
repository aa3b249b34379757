// The worker pool of a batch: the items (the files of a folder job, the
// lines of a command file) are prepared on worker threads (each in its own
// BatchDeferral, app/batch/BatchDeferral.h) in their order, and the main
// thread takes their outcomes in that order and runs them. Items in flight —
// prepared or being prepared and not yet taken and done with — stay within a
// byte budget and a window of items ahead of the main thread; an item larger
// than the budget is prepared alone. The budget keeps the process within
// twice its largest file and 50 MB with every worker busy: the program
// itself takes about 25 MB, mostly its libraries' pages. An item that works on a file an earlier
// item works on (one file under two names included) starts only once the
// main thread is done with the earlier one, as it would one after another.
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

namespace Trash {
class Finder;
}

class BatchPool {
public:
    // Runs on a worker inside the item's deferral; what it throws is the
    // outcome's.
    using Prepare = std::function<void(std::size_t index)>;
    using PrepareFile = std::function<void(const std::string& file)>;

    // The budget of bytes in flight, and how many items may be prepared ahead
    // of the main thread per worker. The window ahead holds more than the
    // items on the workers: the files whose flushes are under way on the
    // job's flushing threads (about a millisecond each, and the disk takes
    // them faster the more are under way at once) and the two batches the
    // main thread commits (up to BatchDeferral::kGroupFiles each). With four
    // per worker those batches filled most of it and about five flushes
    // were under way; with 32, the disk's limit (bench/README.md).
    static constexpr std::uint64_t kByteBudget = 32ull << 20;
    static constexpr std::size_t kAheadPerWorker = 32;
    // Descriptors an item ahead holds at most: its file's write lock, and its
    // new file and .trashinfo until they are flushed. The window stays
    // within the process's limit of open files, kept free of what the rest
    // of the program opens.
    static constexpr std::size_t kDescriptorsPerItem = 3;
    static constexpr std::size_t kDescriptorsKept = 128;

    // One piece of work, in the order the main thread takes them.
    struct Item {
        // What it holds in memory while it is being prepared, and once
        // prepared until the main thread is done with it, in bytes.
        std::uint64_t cost = 0;
        std::uint64_t restCost = 0;
        // It starts only once the main thread is done with every item before
        // this index (the last earlier item on one of its files); 0: at once.
        std::size_t after = 0;
        // The main thread does it itself in its turn: nothing is prepared
        // (Take gives null), and no item after it starts before it is done.
        bool inTurn = false;
    };

    // The item of an image file of `size` bytes. Being prepared, it holds
    // the file's bytes, the rebuilt ones and a copy of them that is checked
    // against the file written (a TIFF-based raw one copy more: the bytes
    // the change check compares with). A prepared rewrite holds the bytes
    // the change check compares with; an export nothing.
    static Item ImageItem(std::uint64_t size, bool rewrites);

    // Starts `workers` threads over `items`.
    BatchPool(std::vector<Item> items, unsigned workers, Prepare prepare, std::uint64_t byteBudget = kByteBudget);
    // The files of a folder (ImageItem: `rewrites` when the command rewrites
    // them); a file with an earlier name in the list waits for it.
    BatchPool(const std::vector<std::string>& files, bool rewrites, unsigned workers, PrepareFile prepare,
              std::uint64_t byteBudget = kByteBudget);
    BatchPool(const BatchPool&) = delete;
    BatchPool& operator=(const BatchPool&) = delete;
    // Stops the workers and waits for them; outcomes not taken are dropped
    // (their pending files removed).
    ~BatchPool();

    // The outcome of item `index`, once prepared; null for an item done in
    // turn. Take the items in order, each once, and call Done after the
    // outcome is run and destroyed.
    std::unique_ptr<BatchDeferral> Take(std::size_t index);
    void Done(std::size_t index);
    // Take, with the commits of the outcomes grouped. At an item past the
    // last batch taken, its outcome and those of the items after it that are
    // prepared already are taken as a batch and committed together
    // (SafeReplace::Group, the Trash folders found by `finder`): at most
    // BatchDeferral::kGroupFiles, never an item done in turn (Take gives it,
    // null), and ending at the first outcome for which `ends` tells that
    // running it ends the work (BatchDeferral::StopsJob for a folder's files,
    // EndsFileJob for a command file's lines): nothing after a failure is
    // committed. A folder's batch (StopsJob) goes on past a replace that
    // fails at the commit for a cause of its own file (SafeReplace::Group). While a batch's folders are flushed, the next batch (of
    // items prepared by then) goes ahead up to its renames, which wait for
    // that flush. Each outcome's actions then find their commits done and
    // report them. Call in order, on one thread, with the same `ends` and
    // `finder` throughout.
    using Ends = bool (BatchDeferral::*)() const;
    std::unique_ptr<BatchDeferral> TakeCommitted(std::size_t index, Ends ends, Trash::Finder* finder);
    // Whether item `index` is prepared (Take would not wait).
    bool Ready(std::size_t index);
    // Whether TakeCommitted has committed item `index` already with a batch
    // of items before it: its outcome is to be run and reported, whatever
    // stops the work meanwhile (main thread).
    bool Committed(std::size_t index) const;

private:
    // Outcomes taken together and their group's commit.
    struct Batch;

    // The items from `first` on that are prepared (`wait`: the first one
    // waited for), as TakeCommitted takes them, added to a new group.
    std::unique_ptr<Batch> TakeBatch(std::size_t first, bool wait, Ends ends, Trash::Finder* finder);
    // The batch from `first` on begun (the next one already begun when it
    // starts there), and the one after it begun while its folders are
    // flushed when its items are prepared already.
    void NextBatch(std::size_t first, Ends ends, Trash::Finder* finder);
    // Worker number `worker` (0, 1, ...).
    void Work(unsigned worker);
    // Whether `worker` may prepare `item`: an item so large that only n of
    // them fit the budget at once goes to one of the first n workers. The
    // allocator keeps a large file's freed buffers in the arena of the thread
    // that freed them, where that thread's next file reuses their pages: with
    // every worker taking large files in turn, each would keep a file's worth
    // of them (beyond the budget), and each would fault its pages in anew.
    bool Takes(unsigned worker, const Item& item) const;

    std::vector<Item> m_items;
    Prepare m_prepare;
    std::uint64_t m_budget;
    std::size_t m_ahead;
    std::vector<std::unique_ptr<BatchDeferral>> m_outcomes;
    std::vector<bool> m_ready;

    std::mutex m_mutex;
    std::condition_variable m_workChanged;
    std::condition_variable m_outcomeReady;
    std::size_t m_next = 0; // the next item a worker takes up
    std::size_t m_done = 0; // items the main thread is done with
    std::uint64_t m_inFlight = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
    // TakeCommitted's batches: the one being run and the next (main thread).
    std::unique_ptr<Batch> m_batch;
    std::unique_ptr<Batch> m_nextBatch;
};

// Names for the file a path leads to, for telling whether two paths lead to
// one file: the file's device and inode when it exists, and the place of the
// name (its folder's device and inode, and the name in it), which is what a
// file not yet written there will be known by. False, with no keys, for a
// symbolic link and for a path whose folder cannot be examined: then nothing
// can be told.
bool FileKeysOf(const std::string& path, std::vector<std::string>& keys);

/*
 * Picks how many worker threads to run: from an explicit request, then from ZANDREL_WORKERS, then
 * from the processor count. It also checks a ZANDREL_WORKERS text strictly and grows the
 * allocator's thresholds once per process.
 */
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

unsigned WorkerThreadCount(int requested)
{
    if (requested > 0) {
        return static_cast<unsigned>(requested);
    }
    if (const char* text = std::getenv("ZANDREL_WORKERS")) {
        // Trailing text is ignored here, so "8x" gives 8, while "abc" or "0" falls through to the
        // processor count.
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0) {
            return static_cast<unsigned>(std::min(value, static_cast<long>(kMaxWorkerThreads)));
        }
    }
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

bool IsWorkerCountText(const char* text)
{
    // Demanding a digit first refuses leading spaces and signs, which strtol itself would accept.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The errno check catches values that overflow a long.
    return errno == 0 && *end == '\0' && value >= 1 && value <= static_cast<long>(kMaxWorkerThreads);
}

void RaiseMallocThresholds()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The store to a volatile static keeps the malloc/free pair from being optimised away.
        static void* volatile block;
        block = std::malloc(std::size_t{4} << 20);
        std::free(block);
    });
}

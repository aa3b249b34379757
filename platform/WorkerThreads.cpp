#include "platform/WorkerThreads.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

unsigned WorkerThreadCount(int requested)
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

void RaiseMallocThresholds()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static void* volatile block;
        block = std::malloc(std::size_t{4} << 20);
        std::free(block);
    });
}

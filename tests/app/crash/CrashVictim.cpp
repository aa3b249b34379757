// Test program for the crash reporter: prepares the reporter, then fails on
// purpose inside the guard as its argument says. The failing functions are
// built without sanitizer checks so that the fault itself reaches the handler.
#include "app/crash/CrashReporter.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#define CRASH_HELPER __attribute__((noinline, no_sanitize("address", "undefined")))

extern "C" {

CRASH_HELPER void CrashWriteToAddress10()
{
    volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 42;
}

CRASH_HELPER void CrashCallAddress10()
{
    volatile std::uintptr_t address = 0x10;
    reinterpret_cast<void (*)()>(address)();
}

CRASH_HELPER void CrashIllegalInstruction()
{
    __builtin_trap();
}

CRASH_HELPER int CrashDivideByZero(int divisor)
{
    volatile int value = 17;
    volatile int by = divisor;
    return value / by;
}

volatile int g_recursionLimit = 1 << 30;

// Set before the guarded work starts, so that a debugger finds them in the dump.
volatile unsigned g_crashMarker = 0;
const char* volatile g_heapMarker = nullptr;

// Waits in a system call with every signal blocked, as some library threads do.
CRASH_HELPER void DeafThreadWaits(int fd)
{
    char byte = 0;
    while (read(fd, &byte, 1) < 0) {
    }
}

CRASH_HELPER int CrashRecurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_recursionLimit) {
        return 0;
    }
    return CrashRecurse(depth + 1) + frame[0];
}

} // extern "C"

namespace {

int Run(void* arg)
{
    const char* mode = static_cast<const char*>(arg);
    if (std::strcmp(mode, "write") == 0) {
        CrashWriteToAddress10();
    } else if (std::strcmp(mode, "window-write") == 0) {
        // As the window program on a display.
        SetCrashReportWindow(true);
        CrashWriteToAddress10();
    } else if (std::strcmp(mode, "call") == 0) {
        CrashCallAddress10();
    } else if (std::strcmp(mode, "thread-write") == 0) {
        // The worker faults only once the main thread is on its way into
        // join(), so the dump finds it waiting there, not still starting
        // the worker.
        static std::atomic<bool> joining{false};
        std::thread worker([] {
            pthread_setname_np(pthread_self(), "victim worker");
            while (!joining.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            CrashWriteToAddress10();
        });
        joining.store(true);
        worker.join();
    } else if (std::strcmp(mode, "deaf-thread") == 0) {
        // A thread that never answers the stop signal, waiting in read().
        int fds[2];
        if (pipe(fds) != 0) {
            return 3;
        }
        sigset_t all;
        sigfillset(&all);
        sigset_t old;
        pthread_sigmask(SIG_SETMASK, &all, &old);
        std::thread deaf([fd = fds[0]] {
            pthread_setname_np(pthread_self(), "deaf");
            DeafThreadWaits(fd);
        });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        usleep(100000); // time to reach read()
        CrashWriteToAddress10();
        deaf.join();
    } else if (std::strcmp(mode, "threads-write") == 0) {
        // Four threads fault at nearly the same moment.
        std::atomic<int> ready{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([&ready] {
                ready.fetch_add(1);
                while (ready.load() < 4) {
                }
                CrashWriteToAddress10();
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    } else if (std::strcmp(mode, "throw") == 0) {
        throw std::runtime_error("escaped from the guarded work");
    } else if (std::strcmp(mode, "divide") == 0) {
        return CrashDivideByZero(0);
    } else if (std::strcmp(mode, "illegal") == 0) {
        CrashIllegalInstruction();
    } else if (std::strcmp(mode, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(mode, "stack-overflow") == 0) {
        return CrashRecurse(0);
    } else if (std::strcmp(mode, "wait") == 0) {
        // Waits inside the guard for a signal from outside.
        std::fputs("waiting\n", stderr);
        std::fflush(stderr);
        for (int i = 0; i < 600; ++i) {
            usleep(100000);
        }
        return 3;
    } else if (std::strcmp(mode, "return") == 0) {
        return 7;
    } else if (std::strncmp(mode, "write-at-", 9) == 0) {
        // Faults at the given moment (nanoseconds of CLOCK_MONOTONIC), so
        // that processes started one after another crash at once.
        const long long at = std::atoll(mode + 9);
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec * 1000000000LL + now.tv_nsec >= at) {
                break;
            }
        }
        CrashWriteToAddress10();
    }
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
}

} // namespace

// Started under the name CrashReport, the program stands in for the reporter:
// it records its arguments, its blocked signals and the descriptors it
// inherited into files in the folder above its own, then ends.
int RecordAsReporter(int argc, char** argv)
{
    std::string open;
    for (int fd = 3; fd < 64; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            open += std::to_string(fd) + " ";
        }
    }
    std::string self = argv[0];
    std::string folder = self.substr(0, self.rfind('/')) + "/../";
    std::string mask;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0) {
            mask = line;
        }
    }
    {
        std::ofstream out(folder + "args.tmp");
        for (int i = 0; i < argc; ++i) {
            out << argv[i] << "\n";
        }
        out << mask << "\n"
            << "fds: " << open << "\n";
    }
    std::rename((folder + "args.tmp").c_str(), (folder + "args.txt").c_str());
    return 0;
}

int main(int argc, char** argv)
{
    const char* name = std::strrchr(argv[0], '/');
    if (std::strcmp(name != nullptr ? name + 1 : argv[0], "CrashReport") == 0) {
        return RecordAsReporter(argc, argv);
    }
    if (argc != 2) {
        std::fputs("usage: crash_victim "
                   "write|window-write|call|thread-write|deaf-thread|threads-write|throw|divide|illegal|abort|stack-"
                   "overflow|wait|return|write-at-<ns>\n",
                   stderr);
        return 2;
    }
    g_crashMarker = 0x5a17c0deu;
    static const std::string heapMarker("marker on the heap"); // longer than the string's own buffer
    g_heapMarker = heapMarker.c_str();
    InitCrashReporter();
    int result = RunGuarded(&Run, argv[1]);
    TermCrashReporter();
    return result;
}

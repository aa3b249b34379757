/*
 * Turns SIGINT and SIGTERM into a stop request, using a detached thread that takes them with
 * sigwait so that no code runs in a signal handler. The first signal is recorded with StopRequest
 * and counted, and the job then stops on its own. The second removes the held temporary files,
 * writes one line to the error stream and ends the process with ExitStatus. Test builds read
 * environment variables that pause at a named point, fail a chosen read back, or fault one worker.
 */
#include "app/batch/BatchInterrupt.h"
#include "resources/StringTable.h"
#include "resources/ResourceIds.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/FsUtil.h"
#include "platform/StopRequest.h"

namespace BatchInterrupt {

namespace {

// PauseHook compares this count with a snapshot, so that one more signal ends its wait.
std::atomic<int> g_signals{0}; // how many came

void TakeSignals(sigset_t set)
{
    ::pthread_setname_np(::pthread_self(), "signals");
    for (;;) {
        int signal = 0;
        // A failed sigwait takes no signal, so the loop waits again rather than ending the thread.
        if (::sigwait(&set, &signal) != 0) {
            continue;
        }
        // Recorded where the work below the job looks for it too.
        const bool first = StopRequest::Request(signal);
        g_signals.fetch_add(1); // after the request: a paused job sees it
        if (first) {
            continue; // the job stops at its next file
        }
        // The second one: nothing more is waited for.
        FsUtil::RemoveHeldTempFiles();
        // Only write(2) and _exit follow, since _exit skips atexit handlers, static destructors
        // and stdio flushing.
        const std::string text = "\n" + LoadResString(ResId::IDS_BATCH_SECOND_SIGNAL) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        ::_exit(ExitStatus(signal));
    }
}

} // namespace

void Watch()
{
    static std::once_flag once;
    // Only the first call blocks the signals and starts the thread; later calls do nothing, even
    // when the first one failed.
    std::call_once(once, [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        // The mask is set before the thread starts, so the thread and every thread started later
        // inherit it, and a signal waits for sigwait instead of taking its default action.
        if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
            return;
        }
        try {
            std::thread(TakeSignals, set).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the signals keep their default action.
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        }
    });
}

int Requested()
{
    return StopRequest::Requested();
}

int ExitStatus(int signal)
{
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    return 128 + signal;
}

std::string SignalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return FormatResString(ResId::IDS_BATCH_SIGNAL, {std::to_string(signal)});
    }
}

#ifdef ZANDREL_TEST_HOOKS

void PauseHook(const std::string& point)
{
    const char* text = std::getenv("ZANDREL_PAUSE");
    if (text == nullptr) {
        return;
    }
    // "<point>:<file>", several joined by "|".
    const std::string hooks = text;
    std::string marker;
    // The entries are scanned until one matches: with "file0:a|stopping:b" and point "stopping",
    // the marker is "b". The colon keeps "file1" from matching "file10:...".
    for (std::size_t at = 0; at < hooks.size() && marker.empty();) {
        std::size_t end = hooks.find('|', at);
        end = end == std::string::npos ? hooks.size() : end;
        if (hooks.compare(at, point.size() + 1, point + ":") == 0) {
            marker = hooks.substr(at + point.size() + 1, end - at - point.size() - 1);
        }
        at = end + 1;
    }
    if (marker.empty()) {
        return;
    }
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    ::close(fd);
    // The snapshot is taken before the wait, so a signal counted after it ends the wait, as does
    // removing the marker or a minute passing.
    const int signals = g_signals.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::access(marker.c_str(), F_OK) == 0 && g_signals.load() == signals
           && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool NamedInHook(const char* variable, const std::string& path)
{
    const char* text = std::getenv(variable);
    if (text == nullptr) {
        return false;
    }
    const std::string names = std::string("|") + text + "|";
    // A bare name gives npos, and npos + 1 wraps to 0, so the whole path is the name. The "|"
    // padding matches whole entries only: "a.jpg|b.jpg" matches "/x/b.jpg" but not "/x/ab.jpg".
    const std::string name = path.substr(path.rfind('/') + 1);
    return !name.empty() && names.find("|" + name + "|") != std::string::npos;
}

namespace {

// The files ZANDREL_FAIL_READBACK names, the read that fails, and how many
// reads of each temporary file began so far (by its path).
std::vector<std::string> g_readBackNames;
unsigned long g_readBackFailing = 2;
std::mutex g_readBackMutex;
// The map is keyed by the path the descriptor resolves to, so each temporary file counts its own
// reads, under g_readBackMutex since workers read at once.
std::map<std::string, unsigned long> g_readBacks;

// A read from the start of a temporary file of a file named: the one
// counted ZANDREL_FAIL_READBACK_AT fails with an I/O error.
int ReadBackFault(int fd, off_t offset)
{
    if (offset != 0) {
        return 0;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // A failed or empty readlink lets the read go through.
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return 0;
    }
    const std::string path(target, static_cast<std::size_t>(length));
    const std::string entry = FsUtil::BaseName(path);
    for (const std::string& name : g_readBackNames) {
        if (FsUtil::IsTempNameOf(entry, name)) {
            std::lock_guard<std::mutex> lock(g_readBackMutex);
            // With the default 2, only the second read from offset 0 of that file fails; later
            // reads succeed.
            return ++g_readBacks[path] == g_readBackFailing ? EIO : 0;
        }
    }
    return 0;
}

} // namespace

void InstallFaultHooks()
{
    const char* names = std::getenv("ZANDREL_FAIL_READBACK");
    if (names == nullptr || *names == '\0') {
        return;
    }
    const std::string list = names;
    // The loop uses <= so that the piece after the last "|" is taken; empty pieces such as those
    // from "a||b" are skipped.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find('|', at);
        end = end == std::string::npos ? list.size() : end;
        if (end > at) {
            g_readBackNames.push_back(list.substr(at, end - at));
        }
        at = end + 1;
    }
    const char* which = std::getenv("ZANDREL_FAIL_READBACK_AT");
    // Only a value starting 1-9 replaces the default; "0" keeps it.
    if (which != nullptr && *which >= '1' && *which <= '9') {
        g_readBackFailing = std::strtoul(which, nullptr, 10);
    }
    FsUtil::SetReadFaultHook(&ReadBackFault);
}

__attribute__((noinline, no_sanitize("address", "undefined"))) void WorkerFaultHook(std::size_t index)
{
    const char* text = std::getenv("ZANDREL_FAULT_AT");
    // This returns unless the value parses to exactly this index.
    if (text == nullptr || *text < '0' || *text > '9' || std::strtoull(text, nullptr, 10) != index) {
        return;
    }
    volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 42;
}

#else

// A build without the test hooks: no variable is ever read.
void PauseHook(const std::string&) {}
void InstallFaultHooks() {}
void WorkerFaultHook(std::size_t) {}
bool NamedInHook(const char*, const std::string&)
{
    return false;
}

#endif

} // namespace BatchInterrupt

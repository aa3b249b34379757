#include "platform/StopRequest.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace StopRequest {

namespace {

std::atomic<int> g_signal{0};

#ifdef ZANDREL_TEST_HOOKS

// ZANDREL_SIGNAL_AT=<point>:<line>:<signal>: the line and the signal when
// the variable names `point`; false otherwise.
bool HookFor(const char* point, std::size_t& line, int& signal)
{
    const char* text = std::getenv("ZANDREL_SIGNAL_AT");
    if (text == nullptr) {
        return false;
    }
    const std::string hook = text;
    const std::size_t length = std::strlen(point);
    if (hook.compare(0, length, point) != 0 || hook.size() <= length || hook[length] != ':') {
        return false;
    }
    char* end = nullptr;
    line = std::strtoull(hook.c_str() + length + 1, &end, 10);
    if (end == nullptr || *end != ':') {
        return false;
    }
    signal = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    return signal > 0;
}

#endif

} // namespace

bool Request(int signal)
{
    int none = 0;
    return g_signal.compare_exchange_strong(none, signal);
}

int Requested()
{
    return g_signal.load();
}

void Looks::Step(std::size_t line)
{
#ifdef ZANDREL_TEST_HOOKS
    if (m_hookSignal < 0 && !HookFor(m_point, m_hookLine, m_hookSignal)) {
        m_hookSignal = 0;
    }
    // Once in the process, however many loops (a folder's files on their
    // workers) reach the line.
    static std::atomic<bool> fired{false};
    if (m_hookSignal > 0 && line >= m_hookLine) {
        const int signal = m_hookSignal;
        m_hookSignal = 0;
        if (!fired.exchange(true)) {
            // The signal goes to the thread that takes them; the loop goes
            // on only once the request is recorded, so that its next look
            // finds it.
            ::kill(::getpid(), signal);
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (Requested() == 0 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
#else
    static_cast<void>(m_point);
    static_cast<void>(line);
    static_cast<void>(m_hookLine);
    static_cast<void>(m_hookSignal);
#endif
    if (m_steps++ % kStepsBetweenLooks == 0) {
        Look();
    }
}

} // namespace StopRequest

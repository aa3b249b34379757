// A request from outside the work that it stop: in batch mode the first
// Ctrl+C (SIGINT) or SIGTERM (app/batch/BatchInterrupt.h records it here).
// The job looks at it between its files; the long loops below a file's work
// (an import file's lines as they are read and as they are applied) look at
// it every few thousand steps (Looks), so that a large import stops within a
// moment and before anything of the file is written. Nothing in the window
// mode makes the request.
//
// A test hook, read from the environment and compiled only into a test build
// (the CMake option ZANDREL_TEST_HOOKS), makes the moment of a signal certain:
//   ZANDREL_SIGNAL_AT=<point>:<line>:<signal>  the first step of a loop named
//       <point> ("import-read", "import-apply") at or past line <line> of its
//       file sends <signal> (a number) to the process, once in the process,
//       and waits until the request is recorded (a minute at most).
#pragma once

#include <cstddef>

namespace StopRequest {

// Records the first request, by the number of the signal that made it;
// later ones are not recorded. False when one was recorded already.
bool Request(int signal);
// The signal of the recorded request, or 0. Cheap: one atomic load.
int Requested();

// Thrown by work that found a request recorded: what it did so far is not
// to be used, and nothing of it was written.
struct Stopped {};

// Throws Stopped when a request is recorded: a look between two phases of
// the work.
inline void Look()
{
    if (Requested() != 0) {
        throw Stopped{};
    }
}

// How many steps a loop takes between two looks at the request.
inline constexpr std::size_t kStepsBetweenLooks = 4096;

// The looks of one loop: Step at each of its steps, with the line of the
// file the step is on (0: none). Throws Stopped at every kStepsBetweenLooks-th
// step, the first included, when a request is recorded.
class Looks {
public:
    // `point` names the loop for the test hook; a literal.
    explicit Looks(const char* point) : m_point(point) {}
    void Step(std::size_t line);

private:
    const char* m_point;
    std::size_t m_steps = 0;
    // The test hook's line and signal (-1: not read yet, 0: none).
    std::size_t m_hookLine = 0;
    int m_hookSignal = -1;
};

} // namespace StopRequest

// A request from outside the work that it stop: in batch mode the first
// Ctrl+C (SIGINT) or SIGTERM (app/batch/BatchInterrupt.h records it here).
// The job looks at it between its files; the long loops below a file's work
// (an import file's lines as they are read and as they are applied, the
// entries as a write gives them to exiv2, the datums of the file read and of
// the rebuilt file and the check that compares them) look at it every few
// thousand steps (Looks), so that a large import stops within a moment and
// before the new file is put in place. Nothing in the window mode makes the
// request.
//
// A test hook, read from the environment and compiled only into a test build
// (the CMake option ZANDREL_TEST_HOOKS), makes the moment of a signal certain:
//   ZANDREL_SIGNAL_AT=<point>:<line>:<signal>  the first step of a loop named
//       <point> at or past line <line> of its file (or step of its loop)
//       sends <signal> (a number) to the process, once in the process, and
//       waits until the request is recorded (a minute at most). The points:
//       "import-read", "import-apply" (an import file's lines), "write-apply"
//       (a write's entries into exiv2's blocks), "write-snapshot" (the
//       datums of a file as exiv2 reads it, before and after the rebuild),
//       "write-check" (the check of the rebuilt file's datums).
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

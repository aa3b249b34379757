// Interrupts of batch mode: Ctrl+C (SIGINT) and SIGTERM. The first one asks
// the running job to stop: a folder job takes no new file, lets the group of
// files being committed finish (so every path holds its whole old or whole
// new file), drops the files prepared ahead (their temporary files and Trash
// entries removed), says "N of M files done" and the process ends with 130
// (SIGINT) or 143 (SIGTERM). A second one ends the process at once with that
// status: the temporary files it holds are removed first, and a rename being
// made meanwhile is whole or not made (what else a stopped replace leaves,
// the next job removes: SafeReplace::SweepStoppedJobs).
//
// The signals are taken on a thread of their own (sigwait), so nothing runs
// in a signal handler; every other thread keeps them blocked.
//
// Test hooks, read from the environment, that make the moment of a signal
// certain; compiled only into a test build (the CMake option
// ZANDREL_TEST_HOOKS), a release does nothing in them:
//   ZANDREL_PAUSE=<point>:<file>[|<point>:<file>...]  at a point named, a
//       job creates <file> and waits until the file is removed or another
//       signal comes (a minute at most). The points: "file<n>", a folder job about to take
//       up its file number n (from 0); "stopping", a job asked to stop,
//       before it drops the files prepared ahead;
//   ZANDREL_FAULT_AT=<n>  the worker that prepares item number n of a pool
//       (a folder's file, a command file's line) writes to address 0x10.
// Faults of the file system, each for the files whose names the variable
// lists (joined by "|"), with an I/O error, as a file system shut down under
// the job gives:
//   ZANDREL_FAIL_OPEN  the read of the file, once its write lock is taken
//       (app/batch/StandardJobImageSource.cpp);
//   ZANDREL_FAIL_FOLDER_FLUSH  the flush of its folder after its new file
//       is renamed into place (app/batch/BatchSave.cpp);
//   ZANDREL_FAIL_READBACK  a read back of its new file, the temporary file
//       beside it, before that replaces it: the read counted
//       ZANDREL_FAIL_READBACK_AT=<n> (from 1; 2 when unset: the image's own
//       check after the comparison of its bytes), in either mode
//       (InstallFaultHooks).
#pragma once

#include <cstddef>
#include <string>

namespace BatchInterrupt {

// Blocks SIGINT and SIGTERM on the calling thread, which every thread
// started later inherits, and starts the thread that takes them. Call once,
// on the main thread, before any other thread starts. Without it the
// signals keep their default action and nothing asks a job to stop.
void Watch();

// The signal that asked the job to stop, or 0.
int Requested();
// The exit status for a job stopped by `signal`: 128 + its number.
int ExitStatus(int signal);
// "SIGINT", "SIGTERM".
std::string SignalName(int signal);

// The hooks (see above); each does nothing unless its variable is set.
// InstallFaultHooks sets the faults of reads up; call it once, on the main
// thread, before any other thread starts.
void InstallFaultHooks();
void PauseHook(const std::string& point);
void WorkerFaultHook(std::size_t index);
// Whether the hook `variable` names the file at `path` (by its file name).
bool NamedInHook(const char* variable, const std::string& path);

} // namespace BatchInterrupt

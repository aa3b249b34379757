// The crash reporter. When a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT; an uncaught C++ exception reaches SIGABRT through std::terminate)
// strikes any thread of the process while the main thread is inside the
// guard, it writes the report text "errlog.txt" and the ELF core file
// "crash.dmp" into the temporary folder ($TMPDIR, else /tmp), starts the
// CrashReport program (beside the executable; installed, in lib/zandrel:
// ProgramFiles::PartPath) and ends the process with status 255. When the reporter cannot be started the signal takes its
// default course (the process is killed by it).
// The report names the thread that faulted: the guard's location for the
// main thread, else the thread's number and name ("Exception handler called
// in thread 4242 (batch worker)."). The dump holds that thread's registers and
// stack, and the memory of every thread. At most one report is written per
// run: when threads fault at once, the first one writes it and the others
// wait for it to end the process. Only the main thread has an alternate
// signal stack: a stack overflow of another thread ends the process unreported.
//
// Use from main:
//
//     int main(int argc, char** argv)
//     {
//         std::vector<std::string> arguments(argv + 1, argv + argc);
//         InitCrashReporter();
//         int status = RunGuarded(
//             [](void* p) { return Run(*static_cast<std::vector<std::string>*>(p)); },
//             &arguments);
//         TermCrashReporter();
//         return status;
//     }
//
// InitCrashReporter gathers everything the report needs that can be known
// early (paths, user name, processor count, kernel version, UTC offset), so
// that the signal handler itself only formats and writes with system calls.
#pragma once

// Prepares the reporter; call once on the main thread before RunGuarded.
// True when the reporter is enabled.
bool InitCrashReporter();
// Puts back the terminate handler found at start and disables the reporter
// (RunGuarded puts back the signal actions and the alternate stack itself).
void TermCrashReporter();
// Calls run(arg) on the calling thread, which must be the main thread, with
// the crash handlers installed, and returns its result. `location` names the
// guarded function in the report ("Exception handler called in main.").
int RunGuarded(int (*run)(void*), void* arg, const char* location = "main");

// Where the report and the dump go: the temporary folder ending in "/" and the
// CrashReport program's path (both known after InitCrashReporter).
const char* CrashReportFolder();
const char* CrashReporterProgram();

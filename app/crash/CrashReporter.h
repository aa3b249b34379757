// The crash reporter. When a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT; an uncaught C++ exception reaches SIGABRT through std::terminate)
// strikes any thread of the process while the main thread is inside the
// guard, it stops every other thread, writes the report text and the ELF
// core file of the process (app/crash/CrashDump.h) under names of their own,
// "errlog-<number>-<yyyymmdd-hhmmss>Z-<pid>.txt" and "crash-<same>.dmp" (the
// number one above the highest in the folder, the time in UTC), starts the
// CrashReport program (beside the executable; installed, in lib/zandrel:
// ProgramFiles::PartPath) and ends the process with status 255.
//
// Where the report goes, the first folder that takes it:
//   1. the user's own, $XDG_STATE_HOME/zandrel/crash (by default
//      ~/.local/state/zandrel/crash), made with its parents, mode 0700;
//   2. a subfolder of the temporary folder ($TMPDIR, else /tmp),
//      "zandrel-<uid>", which must be the user's and closed to others;
//   3. standard error: the report text itself after a notice; no dump.
// Each is written under its name with ".part" after it and renamed to its
// name once whole, so that a report or dump under its own name is never one
// still being written. A report in place is never cut or removed for a
// dump that did not fit: it first names the dump as cut short, and a second
// version, written into room kept for it before the dump was written,
// replaces it only once whole.
// The newest five reports and dumps of a folder are kept, older ones removed:
// newest by their number, which never goes back with the clock (names of
// earlier versions, "errlog-<local yyyymmdd-hhmmss>-<pid>.txt", are older
// than every numbered one); only files known whole push older ones out (a
// report ending with its end line, a dump as long as its ELF headers say);
// the report and dump just written always stay. The report names its dump. When the CrashReport program cannot be started,
// a notice in the user's language on standard error names both files.
// CrashReport is started as
//     CrashReport <program file name> <folder>/ <report name> <dump name> [--window]
//                 [--dump-limited | --dump-cut-short]
// the dump name empty when no dump was written; --window when the crashed
// program was showing its window (SetCrashReportWindow); --dump-limited when
// the dump's size bound left memory out of it, --dump-cut-short when its
// writing stopped short (a full disk). Without --window the process waits
// for CrashReport to end (5 seconds at most), so that the notice is on
// standard error before the process has ended.
//
// The report's stack dump ends below the process's arguments and environment
// (where the stack began), so that no secret of the environment reaches a
// report; the dump, readable by its owner only, holds memory as a core does.
//
// The report names the thread that faulted: the guard's location for the
// main thread, else the thread's number and name ("Exception handler called
// in thread 4242 (batch worker)."). At most one report is written per run:
// when threads fault at once, the first one writes it and the others record
// their registers and wait for it to end the process. Only the main thread
// has an alternate signal stack: a stack overflow of another thread ends the
// process unreported.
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

// Whether CrashReport is to show its window (the program shows the main
// window on a real display: DisplayCheck::Real) rather than write to standard
// error.
void SetCrashReportWindow(bool shown);

// Where reports go: the user's folder, the temporary folder's subfolder
// (without a trailing "/"; empty when unknown) and the CrashReport program's
// path, all known after InitCrashReporter.
const char* CrashReportFolder();
const char* CrashReportTempFolder();
const char* CrashReporterProgram();

// The two programs of the process entry. `zandrel` runs batch mode and links
// nothing of the window mode, so a batch run loads no window library; on the
// window and start-folder roads it replaces itself with `zandrel-window`, the
// program beside it (installed: in lib/zandrel) that holds the window mode and
// otherwise runs exactly as `zandrel` does. Both mains come here for what they
// share.
#pragma once

#include <cstdio>
#include <string>

#include "app/Run.h"

// The window program's path: FsUtil::kWindowProgramName beside the running
// executable (/proc/self/exe, symbolic links resolved), or where an install
// puts it (ProgramFiles::PartPath), never looked up on PATH. Empty when
// /proc/self/exe cannot be read; errno then says why.
std::string WindowProgramPath();

// True for the roads that show the window: Window and StartUpFolder.
bool RoadShowsWindow(Road road);

// When the arguments (argv as main has it, argv[argc] null) choose a road that
// shows the window, replaces the process with the window program, handing it
// argv unchanged (argv[0] included), and does not return; the window program
// then does everything the road does (the start folder is stored there).
// Otherwise, or when the window program cannot be started, it returns the
// window runner for Run: on a batch road one that is never called; after a
// failed start one that writes "zandrel: cannot start the window program
// <path>: <reason>" to `err` and answers kExitNoWindow, so the start-folder
// road still checks and stores its folder before it reports that.
WindowRunner HandOverWindowRoads(int argc, char** argv, std::FILE* err = stderr);

// What every run of either program does around Run: SIGPIPE and SIGXFSZ
// ignored (a reader that has gone away or the file size limit make a write
// fail, which is reported, instead of ending the process), the crash
// reporter set up, Run called inside its guard with the arguments after
// argv[0] and `window`; the exit status.
int RunProgram(int argc, char** argv, WindowRunner window);

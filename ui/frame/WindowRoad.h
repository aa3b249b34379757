// The window road of the process: the runner that the program's main hands
// to Run for the window and start-folder roads.
#pragma once

// True when the environment names a display: QT_QPA_PLATFORM, DISPLAY or
// WAYLAND_DISPLAY set and not empty.
bool DisplayNamed();

// Shows the main window and runs the event loop until it closes; the exit
// status is the loop's. Without a display, or when the window system cannot
// be reached, text 32835 goes to standard error and the status is 1; no
// window object is made then. `argc` and `argv` must outlive the call (Qt
// keeps them).
int RunWindowMode(int& argc, char** argv);

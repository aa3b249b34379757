// Whether the environment gives the process a display to show windows on.
// Qt picks its platform from QT_QPA_PLATFORM (a list such as "wayland;xcb",
// each name with options after ":"), else from WAYLAND_DISPLAY and DISPLAY.
// The "offscreen" and "minimal" platforms draw into memory only: a window
// there is seen by nobody.
#pragma once

namespace DisplayCheck {

// True when the environment names a display at all: QT_QPA_PLATFORM,
// DISPLAY or WAYLAND_DISPLAY set and not empty.
bool Named();

// True when a window shown now would be seen: a platform that draws on a
// screen, with the display it needs named (xcb: DISPLAY, wayland:
// WAYLAND_DISPLAY; the others, such as eglfs or vnc, need none). False for
// the offscreen and minimal platforms and where no display is named.
bool Real();

} // namespace DisplayCheck

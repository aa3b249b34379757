// Whole files: written so that readers see either the old file or the
// complete new one, never a part; read only when they are regular files.
#pragma once

#include "platform/HResult.h"

#include <string>
#include <string_view>

// What becomes of a symbolic link at the path written.
enum class AtomicLinks {
    // The file the link names is replaced and the link stays (the program's
    // own files: settings, tag files).
    Follow,
    // The new file takes the link's place; the file the link named is not
    // touched (files named after an image: a link planted there must not
    // send the write elsewhere).
    Replace,
};

// Writes `bytes` into a temporary file ".<name>.IMIxxxxxx" beside `path` (or
// beside the link's target, see AtomicLinks), flushes it to disk and renames
// it over the path. The file gets `mode`; with -1 a replaced file keeps its
// mode and a new one (or one that replaces a link) gets 0666 less the umask.
// On failure `path` is untouched, no temporary file is left, and the result is
// the system error.
HRESULT WriteFileAtomically(const std::string& path, std::string_view bytes, int mode = -1,
                            AtomicLinks links = AtomicLinks::Follow);

// Reads a whole regular file into `bytes`. The file is opened without
// waiting (a FIFO with no writer does not hold the caller up) and refused
// unless it is a regular file: a folder, FIFO, device or socket gives
// E_NOT_REGULAR_FILE and nothing is read from it. Other failures give the
// system error. `message`, when given, receives on failure a text that names
// the file and says why ("Cannot read /x/f.xml: it is a FIFO, not a regular
// file"). `bytes` is empty after a failure.
HRESULT ReadWholeFile(const std::string& path, std::string& bytes, std::string* message = nullptr);

// The Trash: files the program deletes "into the Trash" go to the desktop's
// Trash, laid out as the freedesktop.org Trash specification describes, so
// that any file manager lists them and can restore them.
//
//   home Trash:  $XDG_DATA_HOME/Trash (default ~/.local/share/Trash), for files
//                on the same device as that folder; created with mode 0700.
//   other devices: $topdir/.Trash/$uid when $topdir/.Trash is a sticky folder
//                and not a link, else $topdir/.Trash-$uid ($topdir being the
//                mount point of the file's device).
//
// Each entry is files/<name> plus info/<name>.trashinfo; the .trashinfo file
// is created exclusively (it reserves the name), holds the percent-encoded
// original path (absolute in the home Trash, relative to the top directory in
// a top-directory Trash) and the local deletion time.
#pragma once

#include "platform/HResult.h"

#include <string>
#include <sys/types.h>

namespace Trash {

// No Trash folder can be had for the file's device (none exists and none can
// be made, or the one there is unsafe to use).
constexpr HRESULT E_TRASH_UNAVAILABLE = MakeHResult(0x80040A10u);

// How the file reaches files/ of the Trash.
enum class Placement {
    // Move it: rename, the original path is gone afterwards.
    Move,
    // Link it and leave the original path in place: the caller renames a new
    // file over the original path (or calls Undo). Where the file system has
    // no hard links the file is renamed into the Trash instead, and the entry
    // says so.
    LinkKeepOriginal,
};

// One entry made in a Trash, enough to undo it.
struct Entry {
    std::string trashDir;     // the Trash folder (holding files/ and info/)
    std::string name;         // the entry's name in files/
    std::string filesPath;    // trashDir/files/name
    std::string infoPath;     // trashDir/info/name.trashinfo
    std::string originalPath; // the absolute path the file came from
    bool linked = false;      // true: the original path still names the file
};

// The Trash folder that takes files of the given device: the home Trash or
// a top-directory Trash, created when missing. `samplePath` is an existing
// path on that device (the file to be trashed). E_TRASH_UNAVAILABLE when there
// is none; `message` says why.
HRESULT FindTrashFor(const std::string& samplePath, std::string& trashDir, std::string& message);

// Puts the file at `path` (an absolute path; a link is trashed as the link
// itself) into the Trash that takes it. On failure nothing is left in any
// Trash and the file is where it was.
HRESULT Put(const std::string& path, Placement placement, Entry& entry, std::string& message);

// Undoes an entry made by Put: a linked entry is removed from the Trash (the
// original path keeps the file); a moved one goes back to its original path
// (never over a file that is there now). The .trashinfo file goes last.
HRESULT Undo(const Entry& entry, std::string& message);

// The home Trash folder: $XDG_DATA_HOME/Trash, with ~/.local/share when
// XDG_DATA_HOME is unset, empty or not absolute. Not created here.
std::string HomeTrashDir();

// Path= text: every byte outside the unreserved URI characters and "/" as %XX.
std::string PercentEncodePath(const std::string& path);
// The reverse; bad escapes stay as they are.
std::string PercentDecodePath(const std::string& text);

// The mount point of the device that holds `path` (an existing absolute path):
// the highest folder above it on the same device.
std::string TopDirOf(const std::string& path);

} // namespace Trash

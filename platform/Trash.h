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

#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Trash {

// No Trash folder can be had for the file's device (platform/HResult.h).
using ::E_TRASH_UNAVAILABLE;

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

// The Trash folders of the devices a job's files are on, each looked up once
// (FindTrashFor) and remembered: later files on the same device go to the
// folder found for the first. A folder that is gone by then is looked up
// again. Safe for use by many threads at once.
class Finder {
public:
    // FindTrashFor for a file of device `device` at `samplePath`; `topDir`
    // receives the mount point for a top-directory Trash, empty for the home
    // Trash.
    HRESULT Find(const std::string& samplePath, dev_t device, std::string& trashDir, std::string& topDir,
                 std::string& message);
    // Looks the device's folder up again next time.
    void Forget(dev_t device);

private:
    struct Found {
        std::string trashDir;
        std::string topDir;
    };
    std::mutex m_mutex;
    std::string m_home; // the home Trash the entries were found under
    std::map<dev_t, Found> m_found;
};

// How Put and Stage find their way.
struct PutOptions {
    // The Trash folders looked up before; null: looked up for this file.
    Finder* finder = nullptr;
    // The path's folders are known to be resolved (no link, no "." or ".."):
    // no realpath walk.
    bool canonicalPath = false;
};

// Puts the file at `path` (an absolute path; a link is trashed as the link
// itself) into the Trash that takes it, its entry on disk (the .trashinfo
// file and both folders flushed) before it returns. On failure nothing is
// left in any Trash and the file is where it was. Put is Stage, Flush,
// Place and the flush of FoldersToFlush, which callers that put many files
// into the Trash run one after the other for all of them, so that each
// folder is flushed once.
HRESULT Put(const std::string& path, Placement placement, Entry& entry, std::string& message,
            const PutOptions& options = {});

// An entry on its way: the Trash that takes the file is found and the
// .trashinfo written (its write-back started) under a temporary name in
// info/; neither the entry's name nor the file are in the Trash yet.
// Destroyed before Place, it removes the temporary file.
class Staged {
public:
    Staged() = default;
    Staged(Staged&& other) noexcept;
    Staged& operator=(Staged&& other) noexcept;
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;
    ~Staged() { Discard(); }
    // Removes the temporary .trashinfo; nothing is left of the entry.
    void Discard();
    bool Empty() const { return m_infoTemp.empty(); }
    const std::string& TrashDir() const { return m_trashDir; }
    // The .trashinfo's descriptor, open until Flush (-1: none), handed over:
    // the caller flushes and closes it (on a thread of its own) and gives
    // the result to Flushed.
    int TakeDescriptor()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    friend HRESULT Stage(const std::string&, Placement, Staged&, std::string&, const PutOptions&);
    friend HRESULT Flush(Staged&, std::string&);
    friend HRESULT Flushed(Staged&, HRESULT, std::string&);
    friend HRESULT Place(Staged&, Entry&, std::string&);

    Placement m_placement = Placement::Move;
    std::string m_trashDir;
    std::string m_original;
    std::string m_infoTemp;
    int m_fd = -1;
};

// The first part of Put: what fails here leaves nothing anywhere.
// E_TRASH_UNAVAILABLE when no Trash takes the file.
HRESULT Stage(const std::string& path, Placement placement, Staged& staged, std::string& message,
              const PutOptions& options = {});
// The staged .trashinfo on disk, then closed. On failure it is removed.
HRESULT Flush(Staged& staged, std::string& message);
// Flush's end for a .trashinfo whose descriptor was taken (TakeDescriptor)
// and flushed and closed elsewhere, `result` the outcome of both: on failure
// the message, and the .trashinfo removed.
HRESULT Flushed(Staged& staged, HRESULT result, std::string& message);
// Names the entry (its .trashinfo renamed into place, never over another)
// and links or moves the file into files/. On failure nothing is left of the
// entry and the file is where it was; on success `staged` is empty.
HRESULT Place(Staged& staged, Entry& entry, std::string& message);
// The folders whose flush makes a placed entry last: info/ and files/, and
// for a moved file the folder it left.
std::vector<std::string> FoldersToFlush(const Entry& entry);
// The text of a failed flush of a Trash folder: "Cannot flush the Trash ...".
std::string FlushFailureText(const Entry& entry, HRESULT hr);

// What a sweep found of jobs that were stopped (killed, or the machine went
// down) before they could clean up after themselves: one text for each
// thing, naming it.
struct Sweep {
    std::vector<std::string> removed; // removed, and why it was known to be left over
    std::vector<std::string> kept;    // looks left over, but was not removed: why
};

// A temporary file found by a sweep (FsUtil::RemoveStrayTemp): removed and
// named "<path>: <what>; it is removed" when no running program holds it,
// named in `kept` when it cannot be removed, left alone when one holds it.
void SweepTemp(const std::string& path, const std::string& what, Sweep& sweep);

// Removes from the Trash folder `trashDir` what stopped replaces left there
// and what is provably theirs, each named in `sweep`:
//   - a temporary .trashinfo (".<name>.trashinfo.IMIxxxxxx") that no
//     running program holds (FsUtil::RemoveStrayTemp): a replace was stopped
//     before it named its entry;
//   - an entry whose file in files/ is the very file at its original path
//     (the same device and inode: a hard link, so the same bytes), which no
//     writer is committing (the original's write lock is free): the old file
//     of a replace stopped between its Trash link and its rename, which
//     never replaced it. Removing the link leaves the original as it is; a
//     new run that replaces it puts it into the Trash once;
//   - a named .trashinfo whose file is not in files/, its original (when it
//     is there) not locked by a writer: a replace stopped between naming the
//     entry and linking its file. Such an entry restores nothing.
// Entries of files that were replaced, moved in by another program or
// restored are left alone; an entry that cannot be read or removed is named
// in `kept`.
void SweepStoppedJobs(const std::string& trashDir, Sweep& sweep);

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

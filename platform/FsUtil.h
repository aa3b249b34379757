// Small POSIX file helpers shared by the Trash, the safe replace and the
// settings file. Every function reports the system error as errno-based
// HRESULT and never throws.
#pragma once

#include "platform/HResult.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace FsUtil {

// The folder part of a path ("/a/b" -> "/a", "/a" -> "/", "b" -> ".").
std::string DirName(const std::string& path);
// The last part of a path ("/a/b" -> "b"; trailing slashes ignored).
std::string BaseName(const std::string& path);
// a + "/" + b without doubling the slash.
std::string JoinPath(const std::string& a, const std::string& b);
// A relative path as the absolute one it names from the current folder: its
// folder part resolved ("..", links), its last part as given (a link there
// stays the link); an absolute or empty path as it is, and a relative one
// whose folder cannot be resolved only joined to the current folder.
std::string AbsolutePath(const std::string& path);

// The text cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t limit);

// Temporary files beside a file say whose they are: ".<name>.IMIxxxxxx" in
// the file's folder, the name cut so that the whole fits in a folder entry.
// A leftover of a run that was stopped can so be told apart and traced to its
// file. The mkstemp pattern (six X at the end) for the file at `path`:
std::string TempPatternBeside(const std::string& path);
// True when `entry`, a name in a folder, is such a temporary name made for a
// file called `name`.
bool IsTempNameOf(const std::string& entry, const std::string& name);
// True when `entry` is such a temporary name made for any file.
bool IsTempName(const std::string& entry);

// Creates a new file from a pattern ending in six X, as mkostemp does: the X
// become random letters and digits, the file is opened for reading and
// writing, close-on-exec, with mode 0600 less the umask. Answers the
// descriptor and leaves the name in `pattern`, or -1 with errno set (the
// pattern then unchanged).
// Where the file system can, the file is made without a name and then
// linked under one: the folder is locked only for the naming, so threads
// creating files in one folder do not queue behind each other's inode
// allocation. Elsewhere (no unnamed files, no /proc) it is mkostemp itself,
// with its errors.
//
// The new file is held: an exclusive advisory lock (flock) is taken on it
// before it has its name (right after, on the mkostemp road), and kept
// through a descriptor of its own until the file is renamed or removed with
// RenameTemp or RemoveTemp, whatever becomes of the descriptor answered. So
// a temporary file that no lock holds was left by a program that was
// stopped: no running one can still use it (RemoveStrayTemp).
int CreateTempFile(std::string& pattern);
// rename() of a temporary file made by CreateTempFile; on success its hold
// is given up (the lock goes with it). 0, or -1 with errno set.
int RenameTemp(const std::string& temp, const std::string& target);
// unlink() of such a file, its hold given up whatever the outcome (errno kept).
int RemoveTemp(const std::string& temp);
// Gives up the hold of `temp` (it was renamed or removed some other way).
void ReleaseTemp(const std::string& temp);
// A temporary folder beside a file, for work that makes more than one file
// before its result takes the file's place (a workbook that its driver
// writes): mkdtemp of TempPatternBeside's pattern, the folder held as
// CreateTempFile holds a file (a lock on the folder itself) until
// RemoveTempFolder. 0 with the name in `pattern`, or -1 with errno set.
int CreateTempFolder(std::string& pattern);
// Removes such a folder with the regular files in it; its hold is given up
// whatever the outcome. 0, or -1 with errno set.
int RemoveTempFolder(const std::string& folder);
// Removes every temporary file this process holds, without waiting for
// anything: for a process that is about to end at once. A rename running on
// another thread meanwhile either finds its file gone (and the old file
// stays) or has put it in place already.
void RemoveHeldTempFiles();

// What became of a temporary name found on disk.
enum class StrayTemp {
    Removed, // no running program held it: it was a leftover, now removed
    InUse,   // a running program (this one included) holds it: left alone
    Failed,  // it could not be examined or removed: `message` says why
};
// Removes the temporary file at `path` when no running program holds its
// lock. Only a regular file is removed, and only the one that was locked
// (the name still leads to it); a temporary folder (CreateTempFolder) is
// removed the same way with the regular files in it.
StrayTemp RemoveStrayTemp(const std::string& path, std::string& message);

// The value of a hex digit, -1 for any other character.
int HexDigit(char c);

// The text of an errno value: the program's own text where one is set
// (SetErrnoTextSource), else the C library's (strerror_r).
std::string ErrnoText(int err);
// Where the program's own texts of system errors come from: a function that
// answers the text of an errno value, or null to leave it to the C library.
// Set once at start-up, before any other thread runs (the window mode gives
// its Russian texts; batch mode sets none). Null: the C library's texts.
using ErrnoTextSource = const char* (*)(int err);
void SetErrnoTextSource(ErrnoTextSource source);

// Writes every byte, going on after short writes and EINTR. A write that
// returns 0 counts as EIO.
HRESULT WriteAll(int fd, const void* data, std::size_t size);
// Reads up to `size` bytes, going on after short reads and EINTR; `got` is the
// number read (less than `size` only at the end of the file). A failed read
// answers the system error (errno kept: EIO for a failing disk).
HRESULT ReadAll(int fd, void* data, std::size_t size, std::size_t& got);
// The same from `offset` on (pread): the descriptor's position is kept.
HRESULT ReadAllAt(int fd, void* data, std::size_t size, off_t offset, std::size_t& got);
// A fault of reads for tests, where the system offers no handle (a disk that
// fails under a running job): asked before every read of ReadAll and
// ReadAllAt, and of any reader of its own that calls ReadFault, with the
// descriptor and the offset the read starts at; an errno value other than 0
// makes that read fail with it. Set once, before any other thread runs;
// production code sets none.
using ReadFaultHook = int (*)(int fd, off_t offset);
void SetReadFaultHook(ReadFaultHook hook);
// The hook's verdict on a read of `fd` at `offset` (0: none, or no hook).
int ReadFault(int fd, off_t offset);
// fsync of a folder.
HRESULT FsyncDir(const std::string& dir);
// close() with its result checked (EINTR counts as closed).
HRESULT CloseChecked(int fd);

// Creates the folder and every missing folder above it, each with `mode`.
// An existing folder is fine; an existing non-folder is ENOTDIR.
HRESULT MakeDirs(const std::string& path, mode_t mode);

// True when the file or folder carries the immutable or append-only inode
// flag (chattr +i / +a); false where the file system has no such flags.
bool HasUnchangeableFlag(const std::string& path);

// getenv() of an absolute path, empty when unset, empty or relative.
std::string AbsoluteEnvPath(const char* name);
// The home folder: $HOME when absolute, else the password database's.
std::string HomeDir();

// The running program's own file (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// The system's two programs: the one users start (batch mode, no window
// libraries) and the window program that it replaces itself with on the
// window roads (side by side in the build; see platform/ProgramFiles.h).
inline constexpr char kProgramName[] = "zandrel";
inline constexpr char kWindowProgramName[] = "zandrel-window";

} // namespace FsUtil

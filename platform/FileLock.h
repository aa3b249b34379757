// The write lock of a file: an exclusive advisory lock (flock) on the file a
// path names. Every rewrite of an image holds it from the read that the
// rewrite starts from (or, at the latest, from the safe replace's change
// check) until the new file has taken the old one's place, so two writers of
// one image take turns instead of one silently undoing the other's edit.
// Readers take no lock. A program that takes none is not held up; the safe
// replace's change check still refuses a file it changed.
//
// The lock belongs to the file, not to its name: when the holder's new file
// replaces it, a writer that waited on the old file finds the name pointing
// elsewhere and locks the new file instead. Within one process a file is
// locked by one FileLock at a time: a second one on the same file fails at
// once (it would wait for its own process).
#pragma once

#include "platform/HResult.h"

#include <chrono>
#include <string>
#include <sys/types.h>

class FileLock {
public:
    // How long a writer waits for another one by default.
    static constexpr std::chrono::milliseconds kDefaultWait{30000};

    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the file `path` names (links followed), waiting up to `wait` while
    // another writer holds it. A lock held before is released first. Results:
    // S_OK, the lock is held on the file the path names now; E_FILE_IN_USE
    // when another writer held it for the whole wait; the system error when
    // the file cannot be opened; E_FILE_IN_USE at once when another FileLock
    // of this process holds the file. On failure `message` (when given) names
    // the file and says why, and nothing is held.
    HRESULT Acquire(const std::string& path, std::chrono::milliseconds wait = kDefaultWait,
                    std::string* message = nullptr);
    // Gives the lock up; nothing when none is held.
    void Release();
    bool Held() const { return m_fd >= 0; }
    // True when the lock is held on the file with this device and inode.
    bool Holds(dev_t device, ino_t inode) const;
    // The descriptor the lock is held through (open for reading, at its
    // start), or -1: the holder reads the locked file through it instead of
    // opening the file again. It stays the lock's: never close it, and
    // read it with pread (its position is shared).
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

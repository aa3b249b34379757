/*
 * Builds and breaks a throwaway ext4 file system for tests. A single shell pipeline makes and
 * loop-mounts it, and an ioctl on the mounted folder later shuts it down.
 */
#include "tests/support/Ext4Loop.h"

#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testsupport {

bool MountExt4Loop(const std::string& image, const std::string& dir)
{
    const std::string make = "truncate -s 32M '" + image + "' && mkfs.ext4 -q -F '" + image
                             + "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + dir + "' 2>/dev/null";
    // If any step of the && chain fails (no root, no mkfs.ext4, no loop device), the chain stops
    // with a nonzero status, so the answer is false.
    return std::system(make.c_str()) == 0;
}

bool ShutDownExt4(const std::string& dir)
{
    constexpr unsigned long kShutdown = _IOR('X', 125, std::uint32_t); // EXT4_IOC_SHUTDOWN
    std::uint32_t noLogFlush = 2;                                      // EXT4_GOING_FLAGS_NOLOGFLUSH
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The ioctl runs only on a descriptor that opened, and a failed open reads as false.
    const bool done = fd >= 0 && ::ioctl(fd, kShutdown, &noLogFlush) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return done;
}

} // namespace testsupport

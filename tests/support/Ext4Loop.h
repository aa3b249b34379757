// A file system of a test's own that can be made to fail as a dead disk
// does: ext4 in a file, mounted on a loop device (root only), then shut
// down so that every later call on it fails with an I/O error.
#pragma once

#include <string>

namespace testsupport {

// Makes a 32 MiB ext4 file system in the file `image` and mounts it at the
// existing folder `dir`; false where none can be made or mounted here (the
// caller skips).
bool MountExt4Loop(const std::string& image, const std::string& dir);
// Shuts the ext4 file system mounted at `dir` down as a power cut would,
// without flushing its journal; false when the kernel refuses.
bool ShutDownExt4(const std::string& dir);

} // namespace testsupport

// What a command-line job needs from the metadata library: its own tag
// registry (to check tag paths) and the opening of an image with its metadata
// read. The runner only talks to this interface; the standard source is built
// on the registry server, and tests plug in a stand-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "metadata/ImiRefCounted.h"

namespace ZEVUza {
class CImiImage;
}

using JobImagePtr = ZEVUza::CImiPtr<ZEVUza::CImiImage>;

// One opened image whose metadata set has been read. Destroying the object
// closes the image (unless a command has already released it).
class IJobImage {
public:
    virtual ~IJobImage() = default;
    // The image as the commands take it. A command that rewrites the image
    // releases it and leaves this pointer null.
    virtual JobImagePtr& Image() = 0;
};

class IJobImageSource {
public:
    virtual ~IJobImageSource() = default;
    // The 32-bit key of a tag path ("/Exif/Image/Artist"); 0 when the
    // registry does not know the path.
    virtual std::uint32_t GetTagKey(const std::string& tagPath) = 0;
    // Opens the image file at `path` and reads its metadata; null when the
    // file cannot be opened as an image or its metadata cannot be read, with
    // the reason in `reason` (the system's error text or exiv2's message).
    // A failure that means the file system takes no more work (SafeReplace::
    // FileSystemGone: an I/O error, a read-only file system, no space), at
    // the lock or the read, is thrown as WriteStopsJob (app/batch/Command.h)
    // with the path and the reason: a folder job stops there.
    virtual std::unique_ptr<IJobImage> Open(const std::string& path, std::string& reason) = 0;
    // Whether Open and the commands may run on several threads at once, each
    // on its own image (the batch workers of a folder job).
    virtual bool OpensInParallel() const { return false; }
    // The job's command works on the image's blocks only and clears them all
    // before it writes (ClearExif): the images opened from now on need no
    // metadata set read into them, nor the blocks it clears decoded. Call
    // before the first Open; a source may read them anyway.
    virtual void SetBlocksOnly() {}
    std::unique_ptr<IJobImage> Open(const std::string& path)
    {
        std::string reason;
        return Open(path, reason);
    }
};

// The source every job of the program uses: the standard tag registry (File,
// Exif, Iptc and Xmp families), built when the first source is created and
// shared by every source and holder alive at the same time; the last one
// destroys it. The registry is read-only once built.
std::unique_ptr<IJobImageSource> CreateStandardJobImageSource();
// Keeps the standard registry of the sources alive while the result is held:
// a command file builds it once for all of its lines.
std::shared_ptr<void> HoldStandardRegistry();

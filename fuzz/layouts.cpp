// The layout walkers that read a file's bytes before exiv2 does: the JPEG
// picture layout and the view of a JPEG without its replaced blocks (a clear
// of Exif, of XMP, or both), and the picture of a TIFF's first directory
// with its byte counts shrunk on a copy, as a clear of a large TIFF reads
// them. Then the pictures of a TIFF-based file as the write check lists them
// (every directory of the chain and those it points to, at any depth), and
// its comparison of the file read with the file rebuilt, over two buffers:
// the input with itself (which must lose no picture), with its copy of
// shrunk counts, and its two halves with the whole; and every one of those
// directories compared likewise.
#include "metadata/ExivWriteCheck.h"
#include "metadata/JpegLayout.h"
#include "metadata/TiffLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ZEVUza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    JpegPicture picture;
    std::string problem;
    if (ReadJpegPicture(data, size, picture, problem)) {
        std::string difference;
        SameJpegPicture(data, size, data, size, difference);
    }
    std::vector<std::uint8_t> view;
    for (const auto& [exif, xmp] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        JpegWithoutReplacedBlocks(data, size, exif, xmp, view);
    }

    const TiffReadAt read = [&](std::uint64_t offset, std::size_t length, std::uint8_t* out) {
        if (offset > size || length > size - offset) {
            return false;
        }
        if (length != 0) {
            std::memcpy(out, data + offset, length);
        }
        return true;
    };
    std::vector<std::uint8_t> shrunk(data, data + size);
    if (const std::optional<TiffPictureLayout> layout = FindTiffPicture(read, size)) {
        ShrinkTiffPictureCounts(*layout, shrunk.data(), shrunk.size());
    }

    // Every piece of every picture lies within the file.
    for (const TiffPictureDirectory& page : ListTiffPictures(data, size)) {
        for (const auto& [offset, length] : page.pieces) {
            if (offset > size || length > size - offset) {
                std::fprintf(stderr, "a piece past the end: %llu + %llu of %zu\n",
                             static_cast<unsigned long long>(offset), static_cast<unsigned long long>(length), size);
                std::abort();
            }
        }
    }
    // A file rewritten as it was loses no picture.
    bool fewer = true;
    const std::string lost = FirstPictureLost(data, size, data, size, &fewer);
    if (!lost.empty() || fewer) {
        std::fprintf(stderr, "the file loses a picture to itself: %s\n", lost.c_str());
        std::abort();
    }
    const std::size_t half = size / 2;
    // A file rewritten as it was changes no directory.
    const std::string changed = FirstTiffDirectoryChange(data, size, data, size, CExivChangeScope());
    if (!changed.empty()) {
        std::fprintf(stderr, "a directory changes to itself: %s\n", changed.c_str());
        std::abort();
    }
    TiffRewriteRefusal(data, size);
    FirstTiffDirectoryChange(data, size, shrunk.data(), shrunk.size(), CExivChangeScope());
    FirstTiffDirectoryChange(data, half, data, size, CExivChangeScope());
    FirstPictureLost(data, size, shrunk.data(), shrunk.size(), &fewer);
    FirstPictureLost(shrunk.data(), shrunk.size(), data, size, &fewer);
    FirstPictureLost(data, size, data, half, &fewer);
    FirstPictureLost(data, half, data, size, &fewer);
    FirstPictureLost(data + half, size - half, data, size, &fewer);
    FirstPictureLost(data, size, data + half, size - half, &fewer);
    return 0;
}

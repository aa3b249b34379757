// The layout walkers that read a file's bytes before exiv2 does: the JPEG
// picture layout and the view of a JPEG without its replaced blocks (a clear
// of Exif, of XMP, or both), and the picture of a TIFF's first directory
// with its byte counts shrunk on a copy, as a clear of a large TIFF reads
// them.
#include "metadata/JpegLayout.h"
#include "metadata/TiffLayout.h"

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
        std::memcpy(out, data + offset, length);
        return true;
    };
    if (const std::optional<TiffPictureLayout> layout = FindTiffPicture(read, size)) {
        std::vector<std::uint8_t> copy(data, data + size);
        ShrinkTiffPictureCounts(*layout, copy.data(), copy.size());
    }
    return 0;
}

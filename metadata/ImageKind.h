// What kind of image file an opened image is, where a command must treat
// kinds differently: camera raw files, whose Exif directories hold the
// picture itself, and XMP sidecars, which hold nothing but a packet.
#pragma once

#include <string>

#include "metadata/TagsRegistry.h"

namespace ZEVUza {

class CImiImage;

// The camera raw format of the image ("CR2", "NEF", "DNG", ...), or empty
// when it is no camera raw file. A raw is recognised by its format (CR2,
// CRW, ORF, RW2, RAF, MRW), by a raw extension on a TIFF-based file (NEF,
// PEF, ARW, SR2, SRW, DNG, ...), or by a TIFF that holds a DNG version or a
// directory of colour-filter-array or linear raw samples. An image that is
// not open answers empty.
std::string CameraRawFormat(const CImiImage& image);

// Whether an Exif key names a tag of IFD0 that describes the picture's own
// layout (size, samples, compression, strips and tiles, resolution, colour
// tables): a TIFF keeps these when its metadata is cleared, as they are part
// of the picture.
bool IsImageStructureTag(TagKey key);

// Whether the image is an XMP sidecar (a file of one XMP packet).
bool IsXmpSidecar(const CImiImage& image);

} // namespace ZEVUza

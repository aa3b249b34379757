// What kind of image file an opened image is, where a command must treat
// kinds differently: camera raw files, whose Exif directories hold the
// picture itself, and XMP sidecars, which hold nothing but a packet.
#pragma once

#include <string>

namespace ZEVUza {

class CImiImage;

// The camera raw format of the image ("CR2", "NEF", "DNG", ...), or empty
// when it is no camera raw file. A raw is recognised by its format (CR2,
// CRW, ORF, RW2, RAF, MRW), by a raw extension on a TIFF-based file (NEF,
// PEF, ARW, SR2, SRW, DNG, ...), or by a TIFF that holds a DNG version or a
// directory of colour-filter-array or linear raw samples. An image that is
// not open answers empty.
std::string CameraRawFormat(const CImiImage& image);

// Whether the image is an XMP sidecar (a file of one XMP packet).
bool IsXmpSidecar(const CImiImage& image);

} // namespace ZEVUza

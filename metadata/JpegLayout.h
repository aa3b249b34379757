// The layout of a JPEG file as far as a metadata rewrite must leave it alone:
// every segment that describes or holds the picture (the quantisation and
// Huffman tables, the frame header, the restart interval, the scan headers and
// the entropy-coded data), as opposed to the metadata segments (APPn, COM)
// that a rewrite may change. A rewrite keeps these bytes exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZEVUza {

struct JpegPicture {
    // The picture segments before the first scan, marker and length
    // included, one after another.
    std::string headers;
    // Offset in the file of the first scan header (SOS); everything from
    // there to the file's end is copied unchanged by a rewrite.
    std::size_t scanOffset = 0;
};

// Reads the layout of the JPEG file in `data`. False, with `problem` saying
// what and where ("a marker FF 5B at offset 1234 that no JPEG has"), when the
// file does not start with SOI, when a byte where a marker must be is none,
// when a segment runs past the end, when a marker is one that no JPEG file
// holds (a damaged marker byte) or when no scan follows the headers. Such a
// file cannot be rewritten without risk to its picture.
bool ReadJpegPicture(const std::uint8_t* data, std::size_t size, JpegPicture& picture, std::string& problem);

// Compares the picture of a rewritten JPEG file with that of the file it was
// made from. False, with `difference` naming the first part that differs,
// when the headers or the bytes from the first scan to the end differ.
bool SameJpegPicture(const std::uint8_t* before, std::size_t beforeSize, const std::uint8_t* after,
                     std::size_t afterSize, std::string& difference);

// The JPEG file in `data` as exiv2 reads it for a write that replaces its
// Exif block (`exif`) or its XMP packet (`xmp`) whole (a clear): without the
// APP1 segment that exiv2 takes for that block ("Exif\0\0", or the XMP
// namespace "http://ns.adobe.com/xap/1.0/\0"). exiv2 reading `view` neither
// decodes that block nor keeps it, and rewrites everything else as it
// rewrites the whole file, which leaves that segment out too. False, `view`
// emptied, when there is no such segment to leave out, or when exiv2 could
// read the rest otherwise than it reads the whole file: a second segment of
// that kind, an APP2, APP13 or COM segment after the frame header (exiv2
// stops looking once it has found each kind once), a segment exiv2 finds
// too short, a marker without a length before the first scan, or a layout
// that ReadJpegPicture refuses.
bool JpegWithoutReplacedBlocks(const std::uint8_t* data, std::size_t size, bool exif, bool xmp,
                               std::vector<std::uint8_t>& view);

} // namespace ZEVUza

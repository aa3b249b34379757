// Exif in PNG files. PNG keeps Exif in an eXIf chunk whose data is a TIFF
// block. exiv2 0.27 reads that chunk, but writes Exif into a compressed text
// chunk ("Raw profile type exif") that other readers do not take for Exif,
// and it may turn the byte order. After exiv2 has written a PNG that held an
// eXIf chunk, the writer puts the Exif back into an eXIf chunk, in the
// chunk's byte order and at its place before or after the image data.
#pragma once

#include <exiv2/exif.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZEVUza {

struct CPngExifChunk {
    // The chunk came before the first IDAT chunk.
    bool beforeImageData = false;
    std::vector<std::uint8_t> data;
};

// The first eXIf chunk of a PNG file's bytes; false when the bytes are no
// PNG or hold none.
bool FindPngExifChunk(const std::uint8_t* png, std::size_t size, CPngExifChunk& chunk);

// The TIFF block of `exif`, built on `original` (an eXIf chunk's data) so
// that its byte order and, where exiv2 can, its layout stay. False when
// exiv2 cannot encode it.
bool EncodeExifBlock(const std::vector<std::uint8_t>& original, const Exiv2::ExifData& exif,
                     std::vector<std::uint8_t>& block);

// Rewrites the PNG bytes `png`: its Exif text chunks and eXIf chunks go, and
// one eXIf chunk with `block` is put before the first IDAT chunk or before
// IEND. False, `png` unchanged, when the bytes are no well-formed PNG.
bool PutPngExifChunk(std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& block, bool beforeImageData);

// The Iptc profile of a PNG file as exiv2 writes and reads it: the data of
// the text chunk "Raw profile type iptc" (tEXt, or zTXt decompressed), its
// hexadecimal digits turned into bytes (Photoshop's image resources, or the
// Iptc records themselves). Empty when the bytes are no PNG or hold no such
// chunk that reads whole.
std::vector<std::uint8_t> PngIptcProfile(const std::uint8_t* png, std::size_t size);

} // namespace ZEVUza

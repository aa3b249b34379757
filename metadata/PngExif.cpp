#include "metadata/PngExif.h"

#include <exiv2/exiv2.hpp>

#include <array>
#include <cstring>
#include <string>

namespace ZEVUza {

namespace {

const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t GetBig32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
           | (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

struct Chunk {
    std::size_t offset; // of the length field
    std::uint32_t length;
    std::string type;
    std::size_t Size() const { return 12 + static_cast<std::size_t>(length); }
};

// The chunks of a PNG file; false when it is not one chunk after another up
// to IEND.
bool Chunks(const std::uint8_t* png, std::size_t size, std::vector<Chunk>& chunks)
{
    if (png == nullptr || size < 8 || std::memcmp(png, kSignature, 8) != 0) {
        return false;
    }
    std::size_t at = 8;
    while (at + 12 <= size) {
        Chunk c{at, GetBig32(png + at), std::string(reinterpret_cast<const char*>(png + at + 4), 4)};
        if (c.length > size - at - 12) {
            return false;
        }
        chunks.push_back(c);
        at += c.Size();
        if (c.type == "IEND") {
            return true;
        }
    }
    return false;
}

// exiv2's text chunks for Exif: tEXt, zTXt or iTXt with this keyword.
bool IsExifTextChunk(const std::uint8_t* png, const Chunk& c)
{
    if (c.type != "tEXt" && c.type != "zTXt" && c.type != "iTXt") {
        return false;
    }
    const char* data = reinterpret_cast<const char*>(png + c.offset + 8);
    const std::string keyword(data, strnlen(data, c.length));
    return keyword == "Raw profile type exif" || keyword == "Raw profile type APP1";
}

} // namespace

bool FindPngExifChunk(const std::uint8_t* png, std::size_t size, CPngExifChunk& chunk)
{
    std::vector<Chunk> chunks;
    if (!Chunks(png, size, chunks)) {
        return false;
    }
    bool seenImageData = false;
    for (const Chunk& c : chunks) {
        if (c.type == "IDAT") {
            seenImageData = true;
        } else if (c.type == "eXIf") {
            chunk.beforeImageData = !seenImageData;
            chunk.data.assign(png + c.offset + 8, png + c.offset + 8 + c.length);
            return true;
        }
    }
    return false;
}

bool EncodeExifBlock(const std::vector<std::uint8_t>& original, const Exiv2::ExifData& exif,
                     std::vector<std::uint8_t>& block)
{
    if (original.size() < 8) {
        return false;
    }
    const Exiv2::ByteOrder order = original[0] == 'M' ? Exiv2::bigEndian : Exiv2::littleEndian;
    // exiv2 updates the given bytes in place when the layout can stay.
    std::vector<std::uint8_t> work = original;
    Exiv2::Blob blob;
    try {
        const Exiv2::WriteMethod method =
            Exiv2::ExifParser::encode(blob, work.data(), static_cast<std::uint32_t>(work.size()), order, exif);
        if (method == Exiv2::wmNonIntrusive) {
            block = std::move(work);
        } else {
            block.assign(blob.begin(), blob.end());
        }
    } catch (const std::exception&) {
        return false;
    }
    return !block.empty();
}

bool PutPngExifChunk(std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& block, bool beforeImageData)
{
    std::vector<Chunk> chunks;
    if (!Chunks(png.data(), png.size(), chunks) || block.size() > 0x7FFFFFFFu) {
        return false;
    }
    std::vector<std::uint8_t> exifChunk;
    PutBig32(exifChunk, static_cast<std::uint32_t>(block.size()));
    const char type[4] = {'e', 'X', 'I', 'f'};
    exifChunk.insert(exifChunk.end(), type, type + 4);
    exifChunk.insert(exifChunk.end(), block.begin(), block.end());
    PutBig32(exifChunk, Crc32(exifChunk.data() + 4, exifChunk.size() - 4));

    std::vector<std::uint8_t> out(png.begin(), png.begin() + 8);
    bool placed = false;
    for (const Chunk& c : chunks) {
        if (c.type == "eXIf" || IsExifTextChunk(png.data(), c)) {
            continue;
        }
        if (!placed && ((beforeImageData && c.type == "IDAT") || c.type == "IEND")) {
            out.insert(out.end(), exifChunk.begin(), exifChunk.end());
            placed = true;
        }
        out.insert(out.end(), png.begin() + static_cast<long>(c.offset),
                   png.begin() + static_cast<long>(c.offset + c.Size()));
    }
    png = std::move(out);
    return true;
}

} // namespace ZEVUza

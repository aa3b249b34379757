/*
 * Works on PNG bytes chunk by chunk: Chunks splits a file into length, type, data and CRC records
 * up to IEND, and each public function scans that list. FindPngExifChunk takes the first eXIf
 * chunk's TIFF data and notes whether it came before IDAT. EncodeExifBlock re-encodes the Exif
 * through exiv2 on those bytes, and PutPngExifChunk rebuilds the file with that one eXIf chunk in
 * place of all Exif chunks. PngIptcProfile decodes the hexadecimal Iptc profile of a text chunk.
 */
#include "metadata/PngExif.h"

#include "platform/FsUtil.h"

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include <array>
#include <cstdlib>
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

// This is the reflected CRC-32 with polynomial 0xEDB88320 that PNG uses; the table is built once,
// on the first call.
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
    // Each chunk needs 12 bytes of length, type and CRC. The length is then checked against what
    // remains, written as size - at - 12 so that no sum can overflow.
    while (at + 12 <= size) {
        Chunk c{at, GetBig32(png + at), std::string(reinterpret_cast<const char*>(png + at + 4), 4)};
        if (c.length > size - at - 12) {
            return false;
        }
        chunks.push_back(c);
        at += c.Size();
        // Only reaching IEND makes the list valid. Bytes after IEND are not listed, and a file
        // that runs out before IEND is refused.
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
    // The keyword ends at its NUL, or at the chunk's end when there is none.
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
    // 'M' (as in "MM") means big-endian; any other first byte is taken as little-endian.
    const Exiv2::ByteOrder order = original[0] == 'M' ? Exiv2::bigEndian : Exiv2::littleEndian;
    // exiv2 updates the given bytes in place when the layout can stay.
    std::vector<std::uint8_t> work = original;
    Exiv2::Blob blob;
    try {
        const Exiv2::WriteMethod method =
            Exiv2::ExifParser::encode(blob, work.data(), static_cast<std::uint32_t>(work.size()), order, exif);
        // wmNonIntrusive means exiv2 changed `work` in place; any other method hands the new block
        // back in `blob`.
        if (method == Exiv2::wmNonIntrusive) {
            block = std::move(work);
        } else {
            block.assign(blob.begin(), blob.end());
        }
    } catch (const std::exception&) {
        // Encoding errors surface as exceptions and become false, as an empty block does below.
        return false;
    }
    return !block.empty();
}

bool PutPngExifChunk(std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& block, bool beforeImageData)
{
    std::vector<Chunk> chunks;
    // 0x7FFFFFFF is the largest length a PNG chunk may have.
    if (!Chunks(png.data(), png.size(), chunks) || block.size() > 0x7FFFFFFFu) {
        return false;
    }
    std::vector<std::uint8_t> exifChunk;
    PutBig32(exifChunk, static_cast<std::uint32_t>(block.size()));
    const char type[4] = {'e', 'X', 'I', 'f'};
    exifChunk.insert(exifChunk.end(), type, type + 4);
    exifChunk.insert(exifChunk.end(), block.begin(), block.end());
    // The CRC covers the type and the data but not the length field, hence the offset of 4.
    PutBig32(exifChunk, Crc32(exifChunk.data() + 4, exifChunk.size() - 4));

    std::vector<std::uint8_t> out(png.begin(), png.begin() + 8);
    bool placed = false;
    for (const Chunk& c : chunks) {
        // Each old eXIf chunk and each Exif text chunk is dropped, wherever it stood.
        if (c.type == "eXIf" || IsExifTextChunk(png.data(), c)) {
            continue;
        }
        // IEND is always listed, so the chunk is always placed; without an IDAT it goes before
        // IEND either way.
        if (!placed && ((beforeImageData && c.type == "IDAT") || c.type == "IEND")) {
            out.insert(out.end(), exifChunk.begin(), exifChunk.end());
            placed = true;
        }
        out.insert(out.end(), png.begin() + static_cast<long>(c.offset),
                   png.begin() + static_cast<long>(c.offset + c.Size()));
    }
    // `png` changes only here, after the whole file is rebuilt; bytes after IEND are not copied.
    png = std::move(out);
    return true;
}

std::vector<std::uint8_t> PngIptcProfile(const std::uint8_t* png, std::size_t size)
{
    std::vector<Chunk> chunks;
    if (!Chunks(png, size, chunks)) {
        return {};
    }
    static const std::string kKeyword = "Raw profile type iptc";
    // Far above any Iptc block (exiv2 takes no more than 64 KiB a dataset).
    constexpr std::size_t kMaxProfileText = 64u << 20;
    for (const Chunk& c : chunks) {
        if (c.type != "tEXt" && c.type != "zTXt") {
            continue;
        }
        const char* data = reinterpret_cast<const char*>(png + c.offset + 8);
        // Only the first tEXt or zTXt with exactly this keyword is read; if it fails to decode,
        // the result is empty and no later chunk is tried.
        if (strnlen(data, c.length) != kKeyword.size() || kKeyword.compare(0, kKeyword.size(), data) != 0) {
            continue;
        }
        // After the keyword's NUL: the text, or the compression method (0)
        // and the text deflated.
        std::size_t at = kKeyword.size() + 1;
        std::string text;
        if (c.type == "tEXt") {
            text.assign(data + at, c.length - at);
        } else {
            if (at + 1 > c.length || data[at] != 0) {
                return {};
            }
            ++at;
            z_stream z{};
            if (inflateInit(&z) != Z_OK) {
                return {};
            }
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + at));
            z.avail_in = static_cast<uInt>(c.length - at);
            char buffer[16384];
            int result = Z_OK;
            // Inflates 16 KiB at a time; the loop leaves on anything but Z_OK, which is either the
            // stream's end or an error.
            while (result == Z_OK) {
                z.next_out = reinterpret_cast<Bytef*>(buffer);
                z.avail_out = sizeof buffer;
                result = inflate(&z, Z_NO_FLUSH);
                text.append(buffer, sizeof buffer - z.avail_out);
                if (text.size() > kMaxProfileText) {
                    // Z_MEM_ERROR is set here only to end the loop once the text passes the cap;
                    // it then fails the Z_STREAM_END check.
                    result = Z_MEM_ERROR;
                }
            }
            inflateEnd(&z);
            if (result != Z_STREAM_END) {
                return {};
            }
        }
        // "\n" the profile's name "\n" its size in bytes, then the bytes in
        // hexadecimal digits over lines.
        std::size_t pos = text.find_first_not_of('\n');
        // pos moves to the newline after the name, where strtoul skips the whitespace and reads
        // the size.
        pos = pos == std::string::npos ? pos : text.find('\n', pos);
        if (pos == std::string::npos) {
            return {};
        }
        char* end = nullptr;
        const unsigned long length = std::strtoul(text.c_str() + pos, &end, 10);
        std::vector<std::uint8_t> bytes;
        int high = -1;
        // Each pair of hex digits becomes a byte, any other character is skipped, and reading
        // stops at the stated size. E.g. "\nname\n 3\nAB CD\nEF\n" gives AB CD EF.
        for (const char* p = end; *p != '\0' && bytes.size() < length; ++p) {
            const int digit = FsUtil::HexDigit(*p);
            if (digit < 0) {
                continue;
            }
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
                high = -1;
            }
        }
        // Fewer digits than the stated size give an empty result, the same as a stated size of
        // zero does.
        if (bytes.size() != length) {
            return {};
        }
        return bytes;
    }
    return {};
}

} // namespace ZEVUza

/*
 * Walks a JPEG's marker segments up to the first scan, to separate the bytes that make the picture
 * from the metadata around them. ReadJpegPicture checks the layout and gathers the picture headers
 * and the scan offset. SameJpegPicture runs it on the file before and after a rewrite and compares
 * both parts. JpegWithoutReplacedBlocks relies on ReadJpegPicture having bounded every length,
 * walks the same segments again and copies the file without the chosen APP1 segments.
 */
#include "metadata/JpegLayout.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <cstdio>
#include <cstring>

namespace ZEVUza {

namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kTem = 0x01;

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string MarkerText(std::uint8_t marker)
{
    return "FF " + Hex(marker, 2);
}

// Markers without a length: TEM, RST0-7, SOI, EOI.
bool Standalone(std::uint8_t marker)
{
    return marker == kTem || (marker >= 0xD0 && marker <= 0xD9);
}

// The markers a JPEG file may hold: TEM, SOF0-15 with DHT, JPG and DAC
// (C0-CF), RST0-7, SOI, EOI, SOS, DQT, DNL, DRI, DHP, EXP (D0-DF), APP0-15
// (E0-EF), JPG0-13 (F0-FD) and COM (FE). 02-BF are reserved and appear only
// where a marker byte is damaged.
bool KnownMarker(std::uint8_t marker)
{
    return marker == kTem || (marker >= 0xC0 && marker <= 0xFE);
}

// Segments that hold metadata, not picture: APP0-15 and COM.
bool MetadataSegment(std::uint8_t marker)
{
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

} // namespace

bool ReadJpegPicture(const std::uint8_t* data, std::size_t size, JpegPicture& picture, std::string& problem)
{
    // Reset first, so that a failed read leaves nothing from an earlier file.
    picture = JpegPicture();
    if (size < 4 || data[0] != 0xFF || data[1] != kSoi) {
        problem = LoadResString(ResId::IDS_JPEG_NO_START);
        return false;
    }
    std::size_t at = 2;
    for (;;) {
        // Every segment must begin with FF exactly where the previous one ended; the message gives
        // the offset of the stray byte.
        if (at >= size || data[at] != 0xFF) {
            problem = at >= size
                          ? LoadResString(ResId::IDS_JPEG_ENDS_EARLY)
                          : FormatResString(ResId::IDS_JPEG_NOT_A_MARKER, {Hex(data[at], 2), std::to_string(at)});
            return false;
        }
        // Fill bytes: any number of FF before the marker byte.
        while (at < size && data[at] == 0xFF) {
            ++at;
        }
        if (at >= size) {
            problem = LoadResString(ResId::IDS_JPEG_ENDS_EARLY);
            return false;
        }
        // From here on at - 2 is the last fill FF, which the messages and the copied bytes treat
        // as the marker's start.
        const std::uint8_t marker = data[at++];
        if (!KnownMarker(marker)) {
            problem = FormatResString(ResId::IDS_JPEG_UNKNOWN_MARKER, {MarkerText(marker), std::to_string(at - 2)});
            return false;
        }
        // SOI or EOI before the first scan is refused, so only a file whose headers lead to an SOS
        // reads.
        if (marker == kEoi || marker == kSoi) {
            problem = FormatResString(ResId::IDS_JPEG_MARKER_BEFORE_SCAN, {MarkerText(marker), std::to_string(at - 2)});
            return false;
        }
        if (Standalone(marker)) {
            // Standalone markers have no length, so their two bytes join the headers and the walk
            // goes on directly after them.
            picture.headers.append(reinterpret_cast<const char*>(data + at - 2), 2);
            continue;
        }
        if (at + 2 > size) {
            problem = FormatResString(ResId::IDS_JPEG_SEGMENT_PAST_END, {MarkerText(marker), std::to_string(at - 2)});
            return false;
        }
        // The big-endian length counts its own two bytes but not the marker, so the segment spans
        // at - 2 to at + length.
        const std::size_t length = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
        if (length < 2 || at + length > size) {
            problem = FormatResString(ResId::IDS_JPEG_SEGMENT_PAST_END, {MarkerText(marker), std::to_string(at - 2)});
            return false;
        }
        if (marker == kSos) {
            // Parsing stops at the first SOS; everything from its marker on, entropy-coded data
            // included, is later compared as raw bytes.
            picture.scanOffset = at - 2;
            return true;
        }
        if (!MetadataSegment(marker)) {
            // The marker as two bytes (fill bytes are not part of it).
            picture.headers.append(reinterpret_cast<const char*>(data + at - 2), length + 2);
        }
        at += length;
    }
}

bool SameJpegPicture(const std::uint8_t* before, std::size_t beforeSize, const std::uint8_t* after,
                     std::size_t afterSize, std::string& difference)
{
    JpegPicture old;
    JpegPicture now;
    std::string problem;
    if (!ReadJpegPicture(before, beforeSize, old, problem)) {
        difference = FormatResString(ResId::IDS_JPEG_FILE_READ, {problem});
        return false;
    }
    if (!ReadJpegPicture(after, afterSize, now, problem)) {
        difference = FormatResString(ResId::IDS_JPEG_FILE_WRITTEN, {problem});
        return false;
    }
    // The headers compare as concatenations, so fill bytes and added or removed metadata segments
    // between them make no difference.
    if (old.headers != now.headers) {
        difference = LoadResString(ResId::IDS_JPEG_HEADERS_DIFFER);
        return false;
    }
    const std::size_t oldScan = beforeSize - old.scanOffset;
    const std::size_t newScan = afterSize - now.scanOffset;
    if (oldScan != newScan || std::memcmp(before + old.scanOffset, after + now.scanOffset, oldScan) != 0) {
        difference = LoadResString(ResId::IDS_JPEG_SCAN_DIFFERS);
        return false;
    }
    return true;
}

bool JpegWithoutReplacedBlocks(const std::uint8_t* data, std::size_t size, bool exif, bool xmp,
                               std::vector<std::uint8_t>& view)
{
    view.clear();
    static constexpr char kExifId[] = "Exif\0\0";
    static constexpr std::size_t kExifIdSize = 6;
    static constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";
    // Comparing 29 bytes includes the literal's terminating NUL, so a longer namespace sharing
    // this prefix does not match; the Exif id is six explicit bytes.
    static constexpr std::size_t kXmpIdSize = 29; // with its NUL
    JpegPicture picture;
    std::string problem;
    if ((!exif && !xmp) || !ReadJpegPicture(data, size, picture, problem)) {
        return false;
    }
    // The segments left out, as [begin, end) ranges of the file.
    std::size_t dropped[2][2] = {};
    int drops = 0;
    int exifSegments = 0;
    int xmpSegments = 0;
    bool frameSeen = false;
    std::size_t at = 2;
    // ReadJpegPicture has bounded every length before the scan, so this second walk reads markers
    // and lengths without checks.
    while (at < picture.scanOffset) {
        // begin sits on the first fill byte, so a dropped segment takes its fill bytes with it.
        const std::size_t begin = at;
        while (data[at] == 0xFF) {
            ++at;
        }
        const std::uint8_t marker = data[at++];
        // Unlike in ReadJpegPicture, a standalone marker before the scan refuses the view.
        if (Standalone(marker)) {
            return false;
        }
        const std::size_t length = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
        const std::uint8_t* body = data + at + 2;
        const std::size_t bodySize = length - 2;
        const std::size_t end = at + length;
        at = end;
        const bool isSof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Once a frame header (SOF, not DHT, JPG or DAC) has passed, an APP2, APP13 or COM segment
        // refuses the view.
        if (frameSeen && (marker == 0xE2 || marker == 0xED || marker == 0xFE)) {
            return false;
        }
        frameSeen = frameSeen || isSof;
        if (marker != 0xE1) {
            continue;
        }
        const bool isExif = bodySize >= kExifIdSize && std::memcmp(body, kExifId, kExifIdSize) == 0;
        const bool isXmp = bodySize >= kXmpIdSize && std::memcmp(body, kXmpId, kXmpIdSize) == 0;
        if (isExif) {
            ++exifSegments;
        }
        if (isXmp) {
            ++xmpSegments;
        }
        if ((isExif && exif) || (isXmp && xmp)) {
            // At most two ranges are kept, one per kind; a third matching segment refuses.
            if (drops == 2) {
                return false;
            }
            dropped[drops][0] = begin;
            dropped[drops][1] = end;
            ++drops;
        }
    }
    // Segments of a kind not asked for are counted, but their count never refuses.
    if (drops == 0 || (exif && exifSegments > 1) || (xmp && xmpSegments > 1)) {
        return false;
    }
    // The ranges are in file order and do not overlap, so this is the exact size.
    std::size_t kept = size;
    for (int i = 0; i < drops; ++i) {
        kept -= dropped[i][1] - dropped[i][0];
    }
    view.reserve(kept);
    std::size_t from = 0;
    // Copies the gap before each dropped range, then the rest of the file after the last one.
    for (int i = 0; i < drops; ++i) {
        view.insert(view.end(), data + from, data + dropped[i][0]);
        from = dropped[i][1];
    }
    view.insert(view.end(), data + from, data + size);
    return true;
}

} // namespace ZEVUza

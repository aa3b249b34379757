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
    picture = JpegPicture();
    if (size < 4 || data[0] != 0xFF || data[1] != kSoi) {
        problem = LoadResString(ResId::IDS_JPEG_NO_START);
        return false;
    }
    std::size_t at = 2;
    for (;;) {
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
        const std::uint8_t marker = data[at++];
        if (!KnownMarker(marker)) {
            problem = FormatResString(ResId::IDS_JPEG_UNKNOWN_MARKER, {MarkerText(marker), std::to_string(at - 2)});
            return false;
        }
        if (marker == kEoi || marker == kSoi) {
            problem = FormatResString(ResId::IDS_JPEG_MARKER_BEFORE_SCAN, {MarkerText(marker), std::to_string(at - 2)});
            return false;
        }
        if (Standalone(marker)) {
            picture.headers.append(reinterpret_cast<const char*>(data + at - 2), 2);
            continue;
        }
        if (at + 2 > size) {
            problem = FormatResString(ResId::IDS_JPEG_SEGMENT_PAST_END, {MarkerText(marker), std::to_string(at - 2)});
            return false;
        }
        const std::size_t length = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
        if (length < 2 || at + length > size) {
            problem = FormatResString(ResId::IDS_JPEG_SEGMENT_PAST_END, {MarkerText(marker), std::to_string(at - 2)});
            return false;
        }
        if (marker == kSos) {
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

} // namespace ZEVUza

#include "metadata/ImageKind.h"

#include "metadata/ImiExiv.h"
#include "metadata/ImiImage.h"
#include "metadata/XmpGuard.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace ZEVUza {

namespace {

// Raw formats that exiv2 opens as plain TIFF; recognised by their extension.
constexpr std::array<std::string_view, 21> kTiffRawExtensions = {
    "nef", "nrw", "pef", "arw", "sr2", "srf", "srw", "dng", "raw", "3fr", "erf",
    "kdc", "dcr", "mef", "mos", "iiq", "rwl", "cr2", "orf", "rw2", "x3f",
};

std::string ExtensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A TIFF whose directories hold raw sensor data: a DNG version, or a
// PhotometricInterpretation of colour filter array (32803) or linear raw
// (34892) in any directory.
bool HoldsRawDirectory(const Exiv2::byte* data, long size)
{
    CExivMessageScope scope(nullptr);
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, size);
        {
            XmpCallGuard guard;
            image->readMetadata();
        }
        for (const Exiv2::Exifdatum& datum : image->exifData()) {
            if (datum.tag() == 0xC612 && datum.groupName() == "Image") {
                return true;
            }
            if (datum.tag() == 0x0106 && datum.count() > 0) {
                const long value = datum.toLong(0);
                if (value == 32803 || value == 34892) {
                    return true;
                }
            }
        }
    } catch (const std::exception&) {
        // Bytes exiv2 cannot read carry none of these marks; no clear or copy
        // reaches such a file, since it cannot be opened for one either.
    }
    return false;
}

// The TIFF 6.0 tags of the picture's layout.
constexpr std::array<std::uint16_t, 52> kStructureTags = {
    0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x0111, 0x0115,
    0x0116, 0x0117, 0x0118, 0x0119, 0x011A, 0x011B, 0x011C, 0x0120, 0x0121, 0x0122, 0x0123, 0x0124, 0x0125,
    0x0128, 0x012D, 0x013D, 0x013E, 0x013F, 0x0140, 0x0141, 0x0142, 0x0143, 0x0144, 0x0145, 0x014C, 0x0152,
    0x0153, 0x0154, 0x0155, 0x015B, 0x0200, 0x0201, 0x0202, 0x0211, 0x0212, 0x0213, 0x0214, 0x8773, 0x014A,
};

// The Exif family's IFD0 group, in the family << 8 | group form of a key's
// upper half.
constexpr TagKey kIfd0 = 0x0201;

int ImageTypeOf(const CImiImage& image)
{
    const CImiMemFileIo& io = image.GetIo();
    if (io.GetData() == nullptr || io.GetSize() == 0) {
        return Exiv2::ImageType::none;
    }
    CExivMessageScope scope(nullptr);
    try {
        return Exiv2::ImageFactory::getType(io.GetData(), static_cast<long>(io.GetSize()));
    } catch (const std::exception&) {
        return Exiv2::ImageType::none;
    }
}

} // namespace

std::string CameraRawFormat(const CImiImage& image)
{
    switch (ImageTypeOf(image)) {
    case Exiv2::ImageType::cr2:
        return "CR2";
    case Exiv2::ImageType::crw:
        return "CRW";
    case Exiv2::ImageType::orf:
        return "ORF";
    case Exiv2::ImageType::rw2:
        return "RW2";
    case Exiv2::ImageType::raf:
        return "RAF";
    case Exiv2::ImageType::mrw:
        return "MRW";
    case Exiv2::ImageType::tiff:
        break;
    default:
        return {};
    }
    const std::string ext = ExtensionOf(image.GetPath());
    if (std::find(kTiffRawExtensions.begin(), kTiffRawExtensions.end(), ext) != kTiffRawExtensions.end()) {
        return Upper(ext);
    }
    const CImiMemFileIo& io = image.GetIo();
    if (HoldsRawDirectory(io.GetData(), static_cast<long>(io.GetSize()))) {
        return LoadResString(ResId::IDS_TIFF_RAW);
    }
    return {};
}

bool IsImageStructureTag(TagKey key)
{
    return (key >> 16) == kIfd0
           && std::find(kStructureTags.begin(), kStructureTags.end(), static_cast<std::uint16_t>(key & 0xFFFF))
                  != kStructureTags.end();
}

bool IsXmpSidecar(const CImiImage& image)
{
    return ImageTypeOf(image) == Exiv2::ImageType::xmp;
}

} // namespace ZEVUza

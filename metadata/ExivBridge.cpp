/*
 * Turns the registry's tag keys into exiv2 Exif keys and back, and finds datums by tag number and
 * group. The group goes by name through the registry and by the packed key: the top byte 2 marks
 * Exif, the next byte is the registry's group id, and the low 16 bits are the tag number.
 */
#include "metadata/ExivBridge.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>

namespace ZEVUza {

TagKey TagKeyFromExifGroup(const CTagsRegistryServer& server, const std::string& groupName, std::uint16_t tag)
{
    const int group = server.GetExifGroupId(groupName);
    if (group < 0) {
        return 0;
    }
    // Example: group id 1 and tag 0x010F give 0x0201010F.
    return (2u << 24) | (static_cast<std::uint32_t>(group & 0xFF) << 16) | tag;
}

TagKey TagKeyFromExifKey(const CTagsRegistryServer& server, const std::string& exivKey)
{
    // A text exiv2 refuses as an Exif key throws, and gives 0.
    try {
        const Exiv2::ExifKey key(exivKey);
        return TagKeyFromExifGroup(server, key.groupName(), key.tag());
    } catch (const std::exception&) {
        return 0;
    }
}

std::optional<Exiv2::ExifKey> ExivKeyFromTagKey(const CTagsRegistryServer& server, TagKey key)
{
    // Any other top byte is another family of tags.
    if ((key >> 24) != 2) {
        return std::nullopt;
    }
    const char* group = server.GetExifGroupName(static_cast<int>((key >> 16) & 0xFF));
    if (group == nullptr) {
        return std::nullopt;
    }
    try {
        return Exiv2::ExifKey(static_cast<std::uint16_t>(key & 0xFFFF), group);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string ExifKeyFromTagKey(const CTagsRegistryServer& server, TagKey key)
{
    const std::optional<Exiv2::ExifKey> exivKey = ExivKeyFromTagKey(server, key);
    return exivKey ? exivKey->key() : std::string();
}

namespace {

// Serves the const and non-const lookups alike, comparing the group by exiv2's IFD id.
template <typename Iterator>
Iterator FindDatum(Iterator begin, Iterator end, const Exiv2::ExifKey& key)
{
    const std::uint16_t tag = key.tag();
    const int ifd = key.ifdId();
    return std::find_if(
        begin, end, [tag, ifd](const Exiv2::Exifdatum& datum) { return datum.tag() == tag && datum.ifdId() == ifd; });
}

} // namespace

Exiv2::ExifData::iterator FindExifDatum(Exiv2::ExifData& exif, const Exiv2::ExifKey& key)
{
    return FindDatum(exif.begin(), exif.end(), key);
}

Exiv2::ExifData::const_iterator FindExifDatum(const Exiv2::ExifData& exif, const Exiv2::ExifKey& key)
{
    return FindDatum(exif.begin(), exif.end(), key);
}

} // namespace ZEVUza

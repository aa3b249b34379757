// Keys of exiv2's Exif data and the registry's tag keys. Our Exif group ids
// are kept in files and settings; exiv2 numbers its groups differently, so
// keys always go through the group names, which are the same on both sides.
//
// A tag is always named to exiv2 by its group and tag number, never by its
// name: exiv2's tables hold tags of one group that share a name (Sony1
// DynamicRangeOptimizer is 0xb025 and 0xb04f), and exiv2's key text, and
// every lookup by that text, reaches only the first of them.
#pragma once

#include "metadata/TagsRegistry.h"

#include <exiv2/exif.hpp>

#include <optional>
#include <string>

namespace ZEVUza {

// The tag key of an exiv2 Exif key text ("Exif.Image.Make" gives 0x0201010F);
// 0 when the text is no Exif key or its group is unknown to the registry.
TagKey TagKeyFromExifKey(const CTagsRegistryServer& server, const std::string& exivKey);
// The same from the group name and tag number of a datum.
TagKey TagKeyFromExifGroup(const CTagsRegistryServer& server, const std::string& groupName, std::uint16_t tag);
// The exiv2 key text of an Exif tag key ("Exif.CanonCs.Macro"); empty when
// the key is not an Exif tag key or its group has no exiv2 name. For display
// and messages only: the text of two same-name tags is the same.
std::string ExifKeyFromTagKey(const CTagsRegistryServer& server, TagKey key);

// The exiv2 key of an Exif tag key, made from its group name and tag number;
// nothing when the key is not an Exif tag key or its group has no exiv2 name.
std::optional<Exiv2::ExifKey> ExivKeyFromTagKey(const CTagsRegistryServer& server, TagKey key);

// The first datum of `exif` that is `key`'s tag number in `key`'s group;
// exif.end() when there is none. (ExifData::findKey compares key texts.)
Exiv2::ExifData::iterator FindExifDatum(Exiv2::ExifData& exif, const Exiv2::ExifKey& key);
Exiv2::ExifData::const_iterator FindExifDatum(const Exiv2::ExifData& exif, const Exiv2::ExifKey& key);

} // namespace ZEVUza

// The tag dictionary as constant tables.
//
// The content comes from the data files in dictionary/data/; the build turns them
// into DictionaryTables.gen.cpp (dictionary/generator/gen_dictionary.py), which
// defines the tables declared here. The generator refuses data that breaks the
// dictionary's invariants (tag counts per group, enumeration items, duplicate ids,
// names and values, family totals), so a walk over these tables can trust them.
//
// Everything here is plain data with static storage: every text is a string
// literal that lives as long as the program, so a registry node may keep a name
// or a description by pointer. The order of every array is the order of
// registration, which is the order of every walk of the registry.
#pragma once

#include <cstdint>

namespace ZEVUza {

// Value type ids a tag is registered with (the value model's ids plus the
// registry-only ids 15 to 18).
enum : uint8_t {
    kDictTypeByte = 1,
    kDictTypeAscii = 2,
    kDictTypeUShort = 3,
    kDictTypeULong = 4,
    kDictTypeURational = 5,
    kDictTypeUndefined = 7,
    kDictTypeSLong = 9,
    kDictTypeSRational = 10,
    kDictTypeIptcDate = 11,
    kDictTypeIptcTime = 12,
    kDictTypeSysDateTime = 13,
    kDictTypeXmpText = 15,
    kDictTypeXmpArray = 16,
    kDictTypeFloat = 17,
    kDictTypeDouble = 18,
};

// Tag flags (the registry's ETagFlags).
enum : uint8_t {
    kDictFlagMandatory = 1,
    kDictFlagRepeatable = 2,
    kDictFlagReadOnly = 4,
    kDictFlagSystem = 8,
    // A position or size of data in the file (a thumbnail, a preview, strips,
    // a part of the maker note), which a write recomputes.
    kDictFlagLayout = 16,
};

// One item of an enumeration tag. The value is the item's 32-bit pattern (some
// exceed 2^31); the text is registered exactly, a trailing blank included.
struct EnumItemData {
    uint32_t value;
    const char* text;
};

// One tag. For an enumeration tag (isEnum) the items follow in registration
// order; a value may be given more than once, and a lookup by value finds the
// later text. The callbacks are named by their function names (for example
// "FormatVersionBytes", "ParseVersionBytes"); null where the tag has none.
struct TagData {
    uint16_t id;             // bits 0-15 of the tag key
    const char* name;        // exact, blanks included
    uint8_t type;            // kDictType*
    uint8_t flags;           // kDictFlag* bits
    uint32_t minCount;       // elements of a new, empty value; 0 = none given
    uint32_t maxCount;       // 0 = none given
    const char* description; // null = none ("" is an empty description)
    bool isEnum;
    const EnumItemData* items; // null unless isEnum
    uint32_t itemCount;
    const char* toTextCallback;
    const char* fromTextCallback;
    const char* toDisplayCallback;
    const char* xmpProperty; // Xmp tags: the property name the schema's map holds; else null
};

// One group (an IFD or maker-note directory, an IIM record, an XMP schema).
// exiv2Group names the group in exiv2: the Exif group name ("Image", "GPSInfo",
// "CanonCs", ...), the IPTC record name ("Envelope", "Application2") or the XMP
// namespace prefix whose property table the descriptions come from. Null for File.
struct GroupData {
    uint8_t id; // bits 16-23 of the tag key
    const char* name;
    const char* description; // null = none
    const char* exiv2Group;
    const TagData* tags; // null when the group has no tags
    uint32_t tagCount;
};

struct FamilyData {
    uint8_t id; // bits 24-31 of the tag key
    const char* name;
    const char* description; // null = none
    const GroupData* groups;
    uint32_t groupCount;
};

// The four families in registration order: File, Exif, Iptc, Xmp.
extern const FamilyData g_dictionaryFamilies[];
extern const uint32_t g_dictionaryFamilyCount;

// XMP schema property maps: per schema, every property name with its index. The
// names are those of the schema's tags in order (index = position), plus names
// the map holds without a tag ("Thumbnails" -> 10 in schema 2).
struct XmpPropertyIndexData {
    const char* name;
    uint16_t index;
};

struct XmpSchemaMapData {
    uint8_t schemaId;   // the Xmp group id
    const char* prefix; // namespace prefix the image read assigns; null = none
    const XmpPropertyIndexData* properties;
    uint32_t propertyCount;
};

extern const XmpSchemaMapData g_xmpSchemaMaps[];
extern const uint32_t g_xmpSchemaMapCount;

// Exif groups that exiv2 knows and the dictionary has no nodes for. Their ids lie
// above every dictionary group id, so tags read from them get keys of their own
// (and are handled as unknown tags).
struct Exiv2OnlyGroupData {
    uint8_t id;
    const char* exiv2Group;
};

extern const Exiv2OnlyGroupData g_exiv2OnlyGroups[];
extern const uint32_t g_exiv2OnlyGroupCount;

} // namespace ZEVUza

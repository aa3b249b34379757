// Small lookups over the generated dictionary tables, shared by the tests.
#pragma once

#include "dictionary/DictionaryTables.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace dicttest {

using namespace ZEVUza;

// Scans g_dictionaryFamilies in order and returns the first entry whose name matches exactly, or
// nullptr when none does, so every caller must check the result.
inline const FamilyData* FindFamily(const std::string& name)
{
    for (uint32_t i = 0; i < g_dictionaryFamilyCount; ++i) {
        if (name == g_dictionaryFamilies[i].name) {
            return &g_dictionaryFamilies[i];
        }
    }
    return nullptr;
}

inline const GroupData* FindGroup(const std::string& family, const std::string& group)
{
    // An unknown family and an unknown group both end in nullptr, so a null result does not tell
    // which of the two names missed.
    const FamilyData* f = FindFamily(family);
    if (!f) {
        return nullptr;
    }
    for (uint32_t i = 0; i < f->groupCount; ++i) {
        if (group == f->groups[i].name) {
            return &f->groups[i];
        }
    }
    return nullptr;
}

// A name given twice in a group: the later tag wins, as in the registry.
inline const TagData* FindTag(const GroupData* g, const std::string& name)
{
    // The loop runs to the end instead of returning at the first match, which is what makes the
    // last matching tag the one returned; nullptr when no tag has the name.
    const TagData* found = nullptr;
    if (!g) {
        return nullptr;
    }
    for (uint32_t i = 0; i < g->tagCount; ++i) {
        if (name == g->tags[i].name) {
            found = &g->tags[i];
        }
    }
    return found;
}

inline const TagData* FindTag(const std::string& family, const std::string& group, const std::string& name)
{
    // A null group from FindGroup goes straight into the null check of the overload above, so a
    // miss at any level yields nullptr.
    return FindTag(FindGroup(family, group), name);
}

// Unlike the lookup by name, this returns the first tag carrying the id.
inline const TagData* FindTagById(const GroupData* g, uint16_t id)
{
    if (!g) {
        return nullptr;
    }
    for (uint32_t i = 0; i < g->tagCount; ++i) {
        if (g->tags[i].id == id) {
            return &g->tags[i];
        }
    }
    return nullptr;
}

// A value given twice in an enumeration: the later text wins.
inline const char* ItemText(const TagData* t, uint32_t value)
{
    // As in FindTag, the scan keeps going so the last matching item wins; nullptr when the tag is
    // null or no item has the value.
    const char* text = nullptr;
    if (!t) {
        return nullptr;
    }
    for (uint32_t i = 0; i < t->itemCount; ++i) {
        if (t->items[i].value == value) {
            text = t->items[i].text;
        }
    }
    return text;
}

// The 32-bit tag key: family << 24 | group << 16 | tag id.
inline uint32_t TagKey(const std::string& family, const std::string& group, const std::string& name)
{
    const FamilyData* f = FindFamily(family);
    const GroupData* g = FindGroup(family, group);
    const TagData* t = FindTag(g, name);
    // Any missing level gives 0 rather than a partial key.
    if (!f || !g || !t) {
        return 0;
    }
    // Worked example: family id 2, group id 5 and tag id 0x829D give 0x02000000 | 0x00050000 |
    // 0x829D = 0x0205829D.
    return uint32_t(f->id) << 24 | uint32_t(g->id) << 16 | t->id;
}

// Linear scan returning the first map whose schema id matches, or nullptr.
inline const XmpSchemaMapData* FindXmpMap(uint8_t schemaId)
{
    for (uint32_t i = 0; i < g_xmpSchemaMapCount; ++i) {
        if (g_xmpSchemaMaps[i].schemaId == schemaId) {
            return &g_xmpSchemaMaps[i];
        }
    }
    return nullptr;
}

// -1 when the schema's map does not hold the name.
inline int XmpIndex(uint8_t schemaId, const std::string& property)
{
    const XmpSchemaMapData* m = FindXmpMap(schemaId);
    if (!m) {
        return -1;
    }
    for (uint32_t i = 0; i < m->propertyCount; ++i) {
        if (property == m->properties[i].name) {
            // Returns the index stored with the property, not the loop position i.
            return m->properties[i].index;
        }
    }
    return -1;
}

inline bool SameText(const char* a, const char* b)
{
    // Two null pointers count as the same text, while a null and any string, even an empty one,
    // never do.
    if (!a || !b) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

} // namespace dicttest

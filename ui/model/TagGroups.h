// What the tag pickers of the options dialog offer: the groups of the group
// combo and the tags of one group. A group selector is 0 for every tag, a
// family id (1..255) for a family, or family << 8 | group for a group (the
// container's own key).
#pragma once

#include "metadata/TagsRegistry.h"

#include <cstdint>
#include <string>
#include <vector>

struct TagGroupEntry {
    std::string text;       // "All", else the container's path ("/Exif", "/Exif/Image")
    std::uint32_t selector; // 0 for "All", else the container's key
    bool operator==(const TagGroupEntry&) const = default;
};

// "All" first, then every container below the root in depth-first
// registration order (each family followed by its groups).
std::vector<TagGroupEntry> ListTagGroups(const ZEVUza::CTagsRegistryServer& registry);

// The key of every tag node below the selector's container, depth-first in
// registration order, System tags included. Empty for a selector that names
// no container.
std::vector<ZEVUza::TagKey> TagsOfGroup(const ZEVUza::CTagsRegistryServer& registry, std::uint32_t selector);

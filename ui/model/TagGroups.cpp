/*
 * Builds the options dialog's tag-picker lists by walking the tag registry tree with node
 * iterators filtered by node class: containers for the group combo, tag nodes for one group's
 * keys.
 */
#include "ui/model/TagGroups.h"

using namespace ZEVUza;

std::vector<TagGroupEntry> ListTagGroups(const CTagsRegistryServer& registry)
{
    std::vector<TagGroupEntry> groups{{"All", 0}};
    CTagsRegNodeIterator it(registry.GetRoot(), &CTagsRegNodeContainer::s_classInfo);
    for (CTagsRegNode* node = it.Current(); node != nullptr; node = it.Next()) {
        groups.push_back({CTagsRegistryServer::GetNodePath(node), CTagsRegistryServer::GetNodeKey(node)});
    }
    return groups;
}

std::vector<TagKey> TagsOfGroup(const CTagsRegistryServer& registry, std::uint32_t selector)
{
    // Selector 0 starts at the root, a selector below 0x10000 is looked up by key, and anything
    // from 0x10000 up has no start node, so the result is empty; a key that names a tag rather
    // than a container is also refused below.
    CTagsRegNode* start = nullptr;
    if (selector == 0) {
        start = registry.GetRoot();
    } else if (selector < 0x10000) {
        start = registry.FindNodeByKey(selector);
    }
    std::vector<TagKey> keys;
    if (start == nullptr || !start->IsKindOf(&CTagsRegNodeContainer::s_classInfo)) {
        return keys;
    }
    CTagsRegNodeIterator it(start, &CTagsRegNodeTag::s_classInfo);
    for (CTagsRegNode* node = it.Current(); node != nullptr; node = it.Next()) {
        keys.push_back(CTagsRegistryServer::GetNodeKey(node));
    }
    return keys;
}

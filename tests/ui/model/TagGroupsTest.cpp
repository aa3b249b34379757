// The groups and tags that the tag pickers offer, over the standard registry.
#include <gtest/gtest.h>

#include <algorithm>

#include "dictionary/StandardRegistry.h"
#include "ui/model/TagGroups.h"

using namespace ZEVUza;

TEST(TagGroups, AllFirstThenEveryContainerDepthFirst)
{
    CStandardRegistry registry;
    const std::vector<TagGroupEntry> groups = ListTagGroups(*registry);
    ASSERT_GE(groups.size(), 6u);
    EXPECT_EQ(groups[0], (TagGroupEntry{"All", 0}));
    EXPECT_EQ(groups[1], (TagGroupEntry{"/File", 1}));
    EXPECT_EQ(groups[2].text, "/File/Main");
    EXPECT_EQ(groups[2].selector, registry->GetTagKey("/File/Main"));
    // Each family comes before its groups, and every group's selector is its
    // family's id shifted left by 8 plus its own.
    std::uint32_t family = 0;
    for (std::size_t i = 1; i < groups.size(); ++i) {
        if (groups[i].selector < 0x100) {
            family = groups[i].selector;
        } else {
            EXPECT_EQ(groups[i].selector >> 8, family) << groups[i].text;
        }
        EXPECT_EQ(registry->GetTagKey(groups[i].text), groups[i].selector) << groups[i].text;
    }
    const auto has = [&](const char* path) {
        return std::any_of(groups.begin(), groups.end(), [&](const TagGroupEntry& g) { return g.text == path; });
    };
    EXPECT_TRUE(has("/Exif/Image"));
    EXPECT_TRUE(has("/Iptc"));
    EXPECT_TRUE(has("/Xmp"));
}

TEST(TagGroups, TagsOfEachGroupMakeUpAll)
{
    CStandardRegistry registry;
    const std::vector<TagKey> all = TagsOfGroup(*registry, 0);
    EXPECT_GT(all.size(), 1000u);
    // The families' tags, one family after the other, are all tags in order.
    std::vector<TagKey> byFamily;
    for (const TagGroupEntry& group : ListTagGroups(*registry)) {
        if (group.selector != 0 && group.selector < 0x100) {
            const std::vector<TagKey> tags = TagsOfGroup(*registry, group.selector);
            byFamily.insert(byFamily.end(), tags.begin(), tags.end());
        }
    }
    EXPECT_EQ(byFamily, all);

    const std::vector<TagKey> main = TagsOfGroup(*registry, registry->GetTagKey("/File/Main"));
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(main.front(), registry->GetTagKey(CTagsRegistryServer::GetNodePath(registry->FindTagNode(main.front()))));
    for (const TagKey key : main) {
        EXPECT_EQ(key >> 16, registry->GetTagKey("/File/Main")) << std::hex << key;
    }
    // System tags are offered too.
    EXPECT_TRUE(
        std::any_of(all.begin(), all.end(), [&](TagKey key) { return (registry->GetTagFlags(key) & tfSystem) != 0; }));
}

TEST(TagGroups, SelectorOfNoContainerGivesNothing)
{
    CStandardRegistry registry;
    EXPECT_TRUE(TagsOfGroup(*registry, 0xEE).empty());
    EXPECT_TRUE(TagsOfGroup(*registry, 0x01EE).empty());
    // A tag's own key is no group.
    EXPECT_TRUE(TagsOfGroup(*registry, registry->GetTagKey("/Exif/Image/Make")).empty());
}

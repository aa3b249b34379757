// The metadata set: selection, the store and merge operations and the edit
// protocol, on a small registry whose tags hold 16-bit numbers.
#include "metadata/ImiMetadata.h"
#include "metadata/ImiVarNumeric.h"
#include "platform/HResult.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEVUza {
namespace {

// Each key packs family, group and tag as 0xFFGGTTTT, matching the add() calls in SetUp:
// 0x03020019 is family 3 (Iptc), group 2 (Application), tag 0x19 (Keywords).
constexpr TagKey kKeywords = 0x03020019;
constexpr TagKey kEnvelope = 0x03010005;
constexpr TagKey kDateOriginal = 0x02059003;
constexpr TagKey kGpsAltitude = 0x02060006;
constexpr TagKey kFileSize = 0x01010005;

// Builds a one-element 16-bit value of the kind the type-3 tags below accept; an argument outside
// 0..65535 wraps in the cast.
CImiVarPtr Num(int v)
{
    return new CImiVarShort(1, static_cast<std::uint16_t>(v));
}

// Reads element 0 as an int, and gives -1 when the entry has no value, so a valueless entry still
// compares in the vectors below.
int NumOf(const CImiVarPtr& value)
{
    int out = -1;
    if (value) {
        value->GetAt(&out, 0);
    }
    return out;
}

class MetadataSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each call starts from the root, then finds or creates the family and then the group, so
        // repeated families and groups (Exif twice, Iptc/Application twice) share one container;
        // the two pops return the stack to the root for the next call.
        auto add = [this](int family, const char* familyName, int group, const char* groupName, int tag,
                          const char* name, int type) {
            server.SetCurrentContainer(server.FindNodeByPath("/"));
            CTagsRegNode* f = server.FindNodeByPath(std::string("/") + familyName);
            if (f == nullptr) {
                f = server.AddContainer(family, familyName, nullptr);
            }
            server.PushContainer(f);
            CTagsRegNode* g = static_cast<CTagsRegNodeContainer*>(f)->FindChildByName(groupName);
            if (g == nullptr) {
                g = server.AddContainer(group, groupName, nullptr);
            }
            server.PushContainer(g);
            server.AddTag(tag, name, type, 0, 0, 0, nullptr);
            server.PopContainer();
            server.PopContainer();
        };
        add(1, "File", 1, "Main", 5, "FileSize", 3);
        add(2, "Exif", 5, "Photo", 0x9003, "DateTimeOriginal", 3);
        add(2, "Exif", 6, "Gps", 6, "GPSAltitude", 3);
        add(3, "Iptc", 1, "Envelope", 5, "Destination", 3);
        add(3, "Iptc", 2, "Application", 0x19, "Keywords", 3);
        // The only type-4 tag; the null-value case below uses it.
        add(3, "Iptc", 2, "Application", 0x1A, "LongKeyword", 4);

        // Seven read items: one File, two Exif, one Iptc Envelope and three Keywords, in that
        // order, which the counts and positions in the tests rely on.
        set = CImiMetadata::CreateInstance();
        set->AddReadItem(kFileSize, Num(1000));
        set->AddReadItem(kDateOriginal, Num(1));
        set->AddReadItem(kGpsAltitude, Num(2));
        set->AddReadItem(kEnvelope, Num(3));
        for (int k : {10, 11, 12}) {
            set->AddReadItem(kKeywords, Num(k));
        }
    }

    // Walks every Keywords entry through FindItem's continuation form; with onlyModified it keeps
    // just the flagged ones.
    std::vector<int> Keywords(const CImiMetadata& md, bool onlyModified = false) const
    {
        std::vector<int> out;
        for (auto pos = md.FindItem(kKeywords); pos != nullptr; pos = md.FindItem(kKeywords, pos)) {
            if (!onlyModified || md.GetAt(pos).IsModified()) {
                out.push_back(NumOf(md.GetAt(pos).Value()));
            }
        }
        return out;
    }

    CTagsRegistryServer server;
    CImiPtr<CImiMetadata> set;
};

TEST_F(MetadataSet, SelectionByFamilyAndGroup)
{
    // The selector is 0 for all, one byte for a family and two bytes for family and group: 0x0206
    // is Exif/Gps with one entry, 3 is Iptc with four.
    EXPECT_EQ(set->GetItemCount(0), 7);
    EXPECT_EQ(set->GetItemCount(2), 2);
    EXPECT_EQ(set->GetItemCount(0x0206), 1);
    EXPECT_EQ(set->GetItemCount(3), 4);
    EXPECT_EQ(set->GetItemCount(0x0302), 3);

    CImiMetadataEntry keywords(kKeywords, nullptr);
    EXPECT_TRUE(keywords.IsInGroup(3));
    EXPECT_TRUE(keywords.IsInGroup(0x0302));
    EXPECT_FALSE(CImiMetadataEntry(kDateOriginal, nullptr).IsInGroup(3));
    EXPECT_FALSE(CImiMetadataEntry(kEnvelope, nullptr).IsInGroup(0x0302));

    std::vector<TagKey> iptc;
    // GetNextItem moves pos in place to the next entry of family 3, and leaves it null after the
    // last.
    for (auto pos = set->GetFirstItem(3); pos != nullptr; set->GetNextItem(pos, 3)) {
        iptc.push_back(set->GetAt(pos).GetKey());
    }
    EXPECT_EQ(iptc, (std::vector<TagKey>{kEnvelope, kKeywords, kKeywords, kKeywords}));
    CImiMetadata::POSITION none = nullptr;
    EXPECT_THROW(set->GetNextItem(none, 0), HResultException);
}

TEST_F(MetadataSet, SetValueOverwritesTheFirstAndAppendsTheRest)
{
    CImiMetadata copy(*set);
    // Copies come out flagged; clearing the flags first is what makes the first SetValue replace
    // the old keywords rather than append (compare the last test).
    copy.SetAllModified(false);
    ASSERT_TRUE(copy.SetValue(kKeywords, Num(20)));
    ASSERT_TRUE(copy.SetValue(kKeywords, Num(21)));
    EXPECT_EQ(Keywords(copy), (std::vector<int>{20, 21}));
    EXPECT_EQ(Keywords(copy, true), (std::vector<int>{20, 21}));
    // The first took the place of the first old entry; the second went to the end.
    EXPECT_EQ(copy.GetAt(copy.FindItem(kKeywords)).GetKey(), kKeywords);
    int position = 0;
    // Before the edit the keywords sat at positions 4 to 6; with 11 and 12 gone, 20 stays at 4 and
    // 21 lands at 5, the end.
    for (auto pos = copy.GetFirstItem(0); pos != nullptr; copy.GetNextItem(pos, 0), ++position) {
        if (copy.GetAt(pos).GetKey() == kKeywords) {
            EXPECT_TRUE(position == 4 || position == 5) << position;
        }
    }
    // Each refused call leaves the set unchanged, as the next check shows.
    EXPECT_FALSE(copy.SetValue(kKeywords, new CImiVarLong(1, 5))); // another type than the tag's
    EXPECT_FALSE(copy.SetValue(0x09090909, Num(1)));               // no such tag
    EXPECT_FALSE(copy.SetValueFromText(0x09090909, "1"));
    EXPECT_EQ(Keywords(copy), (std::vector<int>{20, 21}));

    // A null value for a key the set lacks: a flagged entry without value.
    ASSERT_TRUE(copy.SetValue(0x0302001A, nullptr));
    const auto pos = copy.FindItem(0x0302001A);
    ASSERT_NE(pos, nullptr);
    EXPECT_TRUE(copy.GetAt(pos).IsModified());
    EXPECT_FALSE(copy.GetAt(pos).Value());
}

TEST_F(MetadataSet, CopiesCarryTheFlagAndGetOrAddDoesNot)
{
    CImiMetadata copy(*set);
    for (auto pos = copy.GetFirstItem(0); pos != nullptr; copy.GetNextItem(pos, 0)) {
        EXPECT_TRUE(copy.GetAt(pos).IsModified());
        // Same key, different value object: the copy holds values of its own.
        EXPECT_NE(copy.GetAt(pos).Value().Get(), set->GetAt(set->FindItem(copy.GetAt(pos).GetKey())).Value().Get());
    }
    // The key is in no registry, yet the entry is added, unflagged and without value, raising the
    // count from 7 to 8.
    CImiMetadataEntry& added = set->GetOrAddItem(0x07070707);
    EXPECT_FALSE(added.IsModified());
    EXPECT_FALSE(added.Value());
    EXPECT_EQ(set->GetItemCount(0), 8);
}

TEST_F(MetadataSet, ApplyChangesKeepsTheOrderOfRepeatedValues)
{
    // One changed keyword onto three: the first takes it, the others stay unwritten.
    CImiMetadata copy(*set);
    copy.SetAllModified(false);
    ASSERT_TRUE(copy.SetValue(kKeywords, Num(30)));
    // Only the copy's flagged entry travels: 30 replaces the first keyword, 11 and 12 stay and
    // stay unflagged.
    set->ApplyChanges(copy);
    EXPECT_EQ(Keywords(*set), (std::vector<int>{30, 11, 12}));
    EXPECT_EQ(Keywords(*set, true), (std::vector<int>{30}));

    // Three changed keywords stay three, in order, even after a previous pass.
    CImiMetadata three(*set);
    three.SetAllModified(false);
    for (int k : {40, 41, 42, 43}) {
        ASSERT_TRUE(three.SetValue(kKeywords, Num(k)));
    }
    // Four flagged keywords onto three: all four arrive in order, the fourth as a new entry, and
    // the unflagged Exif entries are untouched.
    set->ApplyChanges(three);
    EXPECT_EQ(Keywords(*set), (std::vector<int>{40, 41, 42, 43}));
    EXPECT_EQ(Keywords(*set, true), (std::vector<int>{40, 41, 42, 43}));
    EXPECT_EQ(set->GetItemCount(2), 2);
    EXPECT_EQ(NumOf(set->GetValue(kDateOriginal)), 1);
    EXPECT_FALSE(set->GetAt(set->FindItem(kDateOriginal)).IsModified());
}

TEST_F(MetadataSet, EditProtocolWithoutClearingTheFlagsAppends)
{
    CImiMetadata copy(*set);
    // Every entry of the copy is still flagged, so 50 is added after 10, 11 and 12, and applying
    // it adds an eighth entry.
    ASSERT_TRUE(copy.SetValue(kKeywords, Num(50)));
    set->ApplyChanges(copy);
    EXPECT_EQ(Keywords(*set), (std::vector<int>{10, 11, 12, 50}));
    EXPECT_EQ(set->GetItemCount(0), 8);
}

} // namespace
} // namespace ZEVUza

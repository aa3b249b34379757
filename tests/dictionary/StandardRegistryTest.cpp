// The standard registry built from the dictionary: totals, lookups of
// notable tags, structure, and the bridge to exiv2's Exif keys.
#include "dictionary/StandardRegistry.h"
#include "metadata/ExivBridge.h"
#include "metadata/ImiVarNumeric.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <string>
#include <vector>

namespace ZEVUza {
namespace {

// Each test builds its own CStandardRegistry and reaches it through the arrow operator.
// FamiliesInOrderWithTheirTotals expects Get() to be the same object that
// GetStandardTagsRegistry() returns.
class Standard : public ::testing::Test {
protected:
    CStandardRegistry registry;
};

// Counts for one family. The defaulted equality compares all four fields, so a mismatch in any one
// of them fails the check.
struct Totals {
    unsigned groups = 0, tags = 0, enums = 0, items = 0;
    bool operator==(const Totals&) const = default;
};

// Walks every node under the family with a CTagsRegNodeIterator filtered on CTagsRegNode's class
// info, stopping when Current or Next gives null. A node whose exact class is
// CTagsRegNodeContainer counts as a group and every other node counts as a tag. A subclass of the
// container would therefore count as a tag. The expected totals are the same as the table totals
// in DictionaryTablesTest.
Totals Count(CTagsRegNode* family)
{
    Totals t;
    CTagsRegNodeIterator it(family, &CTagsRegNode::s_classInfo);
    for (CTagsRegNode* node = it.Current(); node != nullptr; node = it.Next()) {
        if (IsExactClass<CTagsRegNodeContainer>(node)) {
            ++t.groups;
        } else {
            ++t.tags;
            // Only exact CTagsRegNodeEnum nodes add to enums and to items. A tag is counted in
            // tags before this check, so enum tags appear in both counts.
            if (IsExactClass<CTagsRegNodeEnum>(node)) {
                ++t.enums;
                t.items += static_cast<unsigned>(static_cast<CTagsRegNodeEnum*>(node)->GetItems().size());
            }
        }
    }
    return t;
}

TEST_F(Standard, FamiliesInOrderWithTheirTotals)
{
    CTagsRegNodeContainer* root = registry->GetRoot();
    // ASSERT rather than EXPECT, so that the fixed loop of four below never indexes past the
    // root's children.
    ASSERT_EQ(root->GetChildCount(), 4u);
    const struct {
        const char* name;
        Totals totals;
    } expected[] = {
        {"File", {1, 9, 0, 0}},
        {"Exif", {100, 1584, 401, 3439}},
        {"Iptc", {2, 72, 0, 0}},
        {"Xmp", {25, 445, 0, 0}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(root->GetChild(i)->GetName(), expected[i].name);
        // The name is streamed so a failure report says which family's totals differ.
        EXPECT_TRUE(Count(root->GetChild(i)) == expected[i].totals) << expected[i].name;
    }
    // Just after construction the registry is expected to have one container open, and that
    // container is the root.
    EXPECT_EQ(registry->GetContainerDepth(), 1u);
    EXPECT_EQ(registry->GetCurrentContainer(), root);
    EXPECT_EQ(GetStandardTagsRegistry(), registry.Get());
}

// The keys here put the family id in the top byte, the group id in the next byte and the tag id in
// the low 16 bits. For example, 0x0201010F is family 2, group 1, tag 0x010F. The Xmp key
// 0x0401000D ends in 13, the index that FindXmpPropertyIndex gives for "title".
TEST_F(Standard, NotableTags)
{
    struct Case {
        const char* path;
        TagKey key;
        std::uint16_t type;
        std::uint16_t flags;
    };
    const Case cases[] = {
        {"/File/Main/FileSize", 0x01010005, 4, tfReadOnly},
        {"/Exif/Image/Make", 0x0201010F, 2, 0},
        {"/Exif/Photo/Aperture", 0x02059202, 5, 0},
        {"/Exif/Iop/InteroperabilityVersion", 0x02070002, 7, 0},
        {"/Iptc/Application/Keywords", 0x03020019, 2, tfRepeatable},
        {"/Xmp/DublinCoreSchema/Title", 0x0401000D, 16, 0},
        {"/Xmp/RightsManagement/WebStatement", 0x04030004, 15, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry->GetTagKey(c.path), c.key) << c.path;
        EXPECT_EQ(registry->GetTagType(c.key), c.type) << c.path;
        // The repeatable bit is masked out of both sides, so every other flag bit must match
        // exactly. The bit itself is checked only for Keywords, just below.
        EXPECT_EQ(registry->GetTagFlags(c.key) & ~tfRepeatable, c.flags & ~tfRepeatable) << c.path;
    }
    EXPECT_TRUE(registry->GetTagFlags(0x03020019) & tfRepeatable);
    // Path lookup compares names exactly. The trailing blank is part of the stored name, so the
    // trimmed path finds nothing.
    EXPECT_NE(registry->FindNodeByPath("/Exif/Nikon3MakerNote/NEFCompression "), nullptr);
    EXPECT_EQ(registry->FindNodeByPath("/Exif/Nikon3MakerNote/NEFCompression"), nullptr);

    std::uint16_t index = 0;
    ASSERT_TRUE(FindXmpPropertyIndex(1, "title", index));
    EXPECT_EQ(index, 13);
    // Schema 2's map holds "Thumbnails" at index 10, but no node has the key 0x0402000A. A
    // property index therefore does not imply a registered tag.
    ASSERT_TRUE(FindXmpPropertyIndex(2, "Thumbnails", index));
    EXPECT_EQ(index, 10);
    EXPECT_EQ(registry->FindNodeByKey(0x0402000A), nullptr);
    // The maps are searched per schema: RegionInfo is found in schema 22 and not in 21.
    ASSERT_TRUE(FindXmpPropertyIndex(22, "RegionInfo", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(FindXmpPropertyIndex(21, "RegionInfo", index));
    EXPECT_EQ(XmpSchemaFromPrefix("dc"), 1);
    EXPECT_EQ(XmpSchemaFromPrefix("MPReg"), 24);
    // An unknown prefix gives 0, which the expected results never use as a schema id.
    EXPECT_EQ(XmpSchemaFromPrefix("nope"), 0);
}

TEST_F(Standard, EnumerationTexts)
{
    // Each lambda wraps a number in a new numeric variant held by CImiVarPtr, ready for
    // FormatTagValue.
    auto shortValue = [](int v) { return CImiVarPtr(new CImiVarShort(1, static_cast<std::uint16_t>(v))); };
    auto longValue = [](std::uint32_t v) { return CImiVarPtr(new CImiVarLong(1, v)); };
    // A value given twice shows the later text.
    const auto* flash = static_cast<CTagsRegNodeEnum*>(registry->FindNodeByPath("/Exif/Photo/Flash"));
    ASSERT_NE(flash, nullptr);
    const std::string* text32 = flash->FindItemText(32);
    ASSERT_NE(text32, nullptr);
    // The display text must be the same string that FindItemText returns for 32. The items list
    // that value twice.
    EXPECT_EQ(registry->FormatTagValue(0x02059209, shortValue(32)), *text32);
    int seen = 0;
    for (const auto& item : flash->GetItems()) {
        seen += item.value == 32;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(flash->GetItems().back().value == 32 || *text32 != flash->GetItems().front().text, true);

    // The item value is above 0x80000000 and still finds its text.
    EXPECT_EQ(registry->FormatTagValue(0x02140010, longValue(2147484257u)), "EOS 50D");
    // The trailing blank of the item text comes through into the display text.
    EXPECT_EQ(registry->FormatTagValue(0x025AB025, longValue(1)), "Standard ");
    // A value that is none of the items shows as itself; its export text is the number.
    EXPECT_EQ(registry->FormatTagValue(0x02010112, shortValue(77)), "77");
    std::string exported;
    // Export goes through the tag node's ValueToText, separately from FormatTagValue, and here it
    // gives the digits of the number.
    ASSERT_TRUE(registry->FindTagNode(0x02010112)->ValueToText(shortValue(3), exported));
    EXPECT_EQ(exported, "3");
}

// A value created for a tag starts with the tag's minimum count. In DictionaryTablesTest,
// RowsPerStrip has minimum 8, Gps VersionID 4 and DateStamp 11.
TEST_F(Standard, NewValuesTakeTheTagsMinimumCount)
{
    struct Case {
        TagKey key;
        int count;
    };
    // An Iptc dataset's sizes are in bytes: ModelVersion (two bytes) is one
    // number.
    for (const Case& c : {Case{0x02010116, 8}, Case{0x02060000, 4}, Case{0x0206001D, 11}, Case{0x03010000, 1}}) {
        const CImiVarPtr value = CreateVarForTag(c.key);
        // Printing the key in hex makes the failure message match the keys as they are written
        // here.
        ASSERT_TRUE(value) << std::hex << c.key;
        EXPECT_EQ(value->GetCount(), c.count) << std::hex << c.key;
    }
    // A key with no registered tag yields an empty pointer instead of a value.
    EXPECT_FALSE(CreateVarForTag(0x0201));
}

// The copied Thumbnail group must mirror Image position by position: the same child count, and for
// each pair the same id, name, exact class, type, flags and display callback.
TEST_F(Standard, ThumbnailRepeatsImageNodeByNode)
{
    auto* image = static_cast<CTagsRegNodeContainer*>(registry->FindNodeByPath("/Exif/Image"));
    auto* thumbnail = static_cast<CTagsRegNodeContainer*>(registry->FindNodeByPath("/Exif/Thumbnail"));
    ASSERT_EQ(image->GetChildCount(), thumbnail->GetChildCount());
    for (std::size_t i = 0; i < image->GetChildCount(); ++i) {
        // The children are cast to CTagsRegNodeTag without a check. The class-info comparison
        // below catches a pair whose classes differ.
        auto* a = static_cast<CTagsRegNodeTag*>(image->GetChild(i));
        auto* b = static_cast<CTagsRegNodeTag*>(thumbnail->GetChild(i));
        EXPECT_EQ(a->GetId(), b->GetId());
        EXPECT_STREQ(a->GetName(), b->GetName());
        EXPECT_EQ(a->GetClassInfo(), b->GetClassInfo());
        EXPECT_EQ(a->GetType(), b->GetType());
        EXPECT_EQ(a->GetFlags(), b->GetFlags());
        EXPECT_EQ(a->GetToDisplayCallback(), b->GetToDisplayCallback());
        // Item counts are compared only for enums. Both classes were already checked to be equal,
        // so b is an enum too.
        if (IsExactClass<CTagsRegNodeEnum>(a)) {
            EXPECT_EQ(static_cast<CTagsRegNodeEnum*>(a)->GetItems().size(),
                      static_cast<CTagsRegNodeEnum*>(b)->GetItems().size());
        }
    }
}

// The Exif family keeps its groups in registration order rather than sorting them by id.
TEST_F(Standard, GroupsOutOfIdOrderStayWhereTheDataPutsThem)
{
    auto* exif = static_cast<CTagsRegNodeContainer*>(registry->FindNodeByPath("/Exif"));
    std::vector<int> ids;
    for (std::size_t i = 0; i < exif->GetChildCount(); ++i) {
        ids.push_back(exif->GetChild(i)->GetId());
    }
    // CanonFileInfo (26) is registered before CanonPanoramaInfo (25).
    const auto at26 = std::find(ids.begin(), ids.end(), 26);
    const auto at25 = std::find(ids.begin(), ids.end(), 25);
    // The positions are compared as offsets from the start, so 26 must come earlier than 25.
    EXPECT_LT(at26 - ids.begin(), at25 - ids.begin());
}

// The bridge maps exiv2 key strings to tag keys and back. The exiv2 group names differ from the
// dictionary names: "CanonCs" maps to the CanonCameraSettings group 0x15.
TEST_F(Standard, ExifKeysBothWays)
{
    const struct {
        const char* exiv;
        TagKey key;
    } cases[] = {
        {"Exif.Image.Make", 0x0201010F},
        {"Exif.SubImage1.ImageWidth", 0x02080100},
        {"Exif.CanonCs.Macro", 0x02150001},
        {"Exif.PentaxDng.Mode", 0x02550001},
        {"Exif.Sony1MltCsA100.ExposureMode", 0x02640000},
        {"Exif.GPSInfo.GPSLatitude", 0x02060002},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TagKeyFromExifKey(*registry, c.exiv), c.key) << c.exiv;
        EXPECT_EQ(ExifKeyFromTagKey(*registry, c.key), c.exiv) << c.exiv;
    }
    // MpfInfo has no dictionary group, yet the bridge still gives it a key. That key's group byte
    // is above 100, the number of Exif groups in the dictionary. The key round-trips to the same
    // exiv2 string, but no registry node carries it.
    const TagKey mpf = TagKeyFromExifKey(*registry, "Exif.MpfInfo.MPFVersion");
    EXPECT_GT((mpf >> 16) & 0xFF, 100u);
    EXPECT_EQ(ExifKeyFromTagKey(*registry, mpf), "Exif.MpfInfo.MPFVersion");
    EXPECT_EQ(registry->FindNodeByKey(mpf), nullptr);

    // Every group of the family resolves against the installed library.
    auto* exif = static_cast<CTagsRegNodeContainer*>(registry->FindNodeByPath("/Exif"));
    // Every Exif group id must have an exiv2 group name. Exiv2::ExifKey throws for a group name
    // the library does not know, so constructing one with tag 1 checks each name against the
    // installed exiv2.
    for (std::size_t i = 0; i < exif->GetChildCount(); ++i) {
        const int id = exif->GetChild(i)->GetId();
        const char* name = registry->GetExifGroupName(id);
        ASSERT_NE(name, nullptr) << id;
        EXPECT_NO_THROW(Exiv2::ExifKey(0x0001, name)) << name;
    }
}

} // namespace
} // namespace ZEVUza

// The exiv2 names the dictionary carries resolve against the installed exiv2:
// every Exif group name (and the groups we have no nodes for), the IPTC record
// names and the XMP namespace prefixes.
#include "DictionaryTestSupport.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace dicttest;

namespace {

std::set<std::string> Exiv2ExifGroupNames()
{
    std::set<std::string> names;
    const Exiv2::GroupInfo* gl = Exiv2::ExifTags::groupList();
    for (int i = 0; gl[i].groupName_ != nullptr; ++i) {
        std::string n = gl[i].groupName_;
        if (n.rfind("(Last", 0) == 0) {
            break;
        }
        names.insert(n);
    }
    return names;
}

// Builds the exiv2 key of a tag number in a group; false when exiv2 does not know the group.
bool MakeExifKey(uint16_t tag, const std::string& group, std::string* key)
{
    try {
        Exiv2::ExifKey k(tag, group);
        *key = k.key();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

// Our tag key for an exiv2 Exif key, or 0 when the group has no id of ours.
uint32_t OurKeyFor(const std::string& exiv2Key)
{
    Exiv2::ExifKey k(exiv2Key);
    const FamilyData* exif = FindFamily("Exif");
    for (uint32_t g = 0; g < exif->groupCount; ++g) {
        if (k.groupName() == exif->groups[g].exiv2Group) {
            return 0x02000000u | uint32_t(exif->groups[g].id) << 16 | k.tag();
        }
    }
    for (uint32_t i = 0; i < g_exiv2OnlyGroupCount; ++i) {
        if (k.groupName() == g_exiv2OnlyGroups[i].exiv2Group) {
            return 0x02000000u | uint32_t(g_exiv2OnlyGroups[i].id) << 16 | k.tag();
        }
    }
    return 0;
}

// The exiv2 key for one of our keys.
std::string Exiv2KeyFor(uint32_t key)
{
    uint8_t group = (key >> 16) & 0xFF;
    const FamilyData* exif = FindFamily("Exif");
    std::string groupName;
    for (uint32_t g = 0; g < exif->groupCount; ++g) {
        if (exif->groups[g].id == group) {
            groupName = exif->groups[g].exiv2Group;
        }
    }
    for (uint32_t i = 0; i < g_exiv2OnlyGroupCount; ++i) {
        if (g_exiv2OnlyGroups[i].id == group) {
            groupName = g_exiv2OnlyGroups[i].exiv2Group;
        }
    }
    std::string out;
    if (groupName.empty() || !MakeExifKey(key & 0xFFFF, groupName, &out)) {
        return {};
    }
    return out;
}

} // namespace

TEST(Exiv2Groups, EveryExifGroupResolves)
{
    const std::set<std::string> known = Exiv2ExifGroupNames();
    const FamilyData* exif = FindFamily("Exif");
    ASSERT_NE(exif, nullptr);
    std::set<std::string> ours;
    for (uint32_t g = 0; g < exif->groupCount; ++g) {
        const GroupData& group = exif->groups[g];
        SCOPED_TRACE(group.name);
        ASSERT_NE(group.exiv2Group, nullptr);
        EXPECT_TRUE(known.count(group.exiv2Group)) << group.exiv2Group;
        EXPECT_TRUE(ours.insert(group.exiv2Group).second) << "given twice: " << group.exiv2Group;
        std::string key;
        uint16_t tag = group.tagCount ? group.tags[0].id : 0x0001;
        EXPECT_TRUE(MakeExifKey(tag, group.exiv2Group, &key)) << group.exiv2Group;
        EXPECT_EQ(key, std::string("Exif.") + group.exiv2Group + "." + Exiv2::ExifKey(tag, group.exiv2Group).tagName());
    }
    EXPECT_EQ(ours.size(), 100u);

    // The groups without nodes: ids above 100, known to exiv2, disjoint from ours.
    ASSERT_EQ(g_exiv2OnlyGroupCount, 8u);
    const std::map<int, std::string> expected = {
        {101, "MpfInfo"},   {102, "CanonTi"},  {103, "Casio"},   {104, "Casio2"},
        {105, "NikonAf22"}, {106, "NikonLd4"}, {107, "Sony2Fp"}, {108, "Sony2010e"},
    };
    std::map<int, std::string> only;
    for (uint32_t i = 0; i < g_exiv2OnlyGroupCount; ++i) {
        const Exiv2OnlyGroupData& g = g_exiv2OnlyGroups[i];
        only[g.id] = g.exiv2Group;
        EXPECT_TRUE(known.count(g.exiv2Group)) << g.exiv2Group;
        EXPECT_FALSE(ours.count(g.exiv2Group)) << g.exiv2Group;
        std::string key;
        EXPECT_TRUE(MakeExifKey(0x0001, g.exiv2Group, &key)) << g.exiv2Group;
    }
    EXPECT_EQ(only, expected);

    // Together they cover every group exiv2 has.
    std::set<std::string> all = ours;
    for (const auto& [id, name] : only) {
        all.insert(name);
    }
    EXPECT_EQ(all, known);

    std::string key;
    EXPECT_FALSE(MakeExifKey(0x0001, "NoSuchGroup", &key));
}

TEST(Exiv2Groups, ExifKeysMapBothWays)
{
    struct Case {
        const char* exiv2Key;
        uint32_t key;
    };
    const Case cases[] = {
        {"Exif.Image.Make", 0x0201010F},           {"Exif.Thumbnail.Compression", 0x02020103},
        {"Exif.Photo.FNumber", 0x0205829D},        {"Exif.GPSInfo.GPSLatitudeRef", 0x02060001},
        {"Exif.SubImage1.ImageWidth", 0x02080100}, {"Exif.CanonCs.Macro", 0x02150001},
        {"Exif.CanonFi.FileNumber", 0x021A0001},   {"Exif.NikonSi02xx.ShutterCount", 0x02360276},
        {"Exif.PentaxDng.Mode", 0x02550001},       {"Exif.Sony1MltCsA100.ExposureMode", 0x02640000},
        {"Exif.MpfInfo.MPFVersion", 0x0265B000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exiv2Key);
        EXPECT_EQ(OurKeyFor(c.exiv2Key), c.key);
        EXPECT_EQ(Exiv2KeyFor(c.key), c.exiv2Key);
    }
    // Where the dictionary has the tag, the exiv2 tag and our node agree on the id.
    const TagData* macro = FindTag("Exif", "CanonCameraSettings", "Macro");
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->id, Exiv2::ExifKey("Exif.CanonCs.Macro").tag());
}

TEST(Exiv2Groups, StandardTagsAreKnownToExiv2InTheirGroup)
{
    // The standard groups' tags all exist in exiv2's table of the named group, so
    // the group pairing is the right one.
    const FamilyData* exif = FindFamily("Exif");
    for (uint32_t g = 0; g < exif->groupCount; ++g) {
        const GroupData& group = exif->groups[g];
        if (group.id > 19) {
            break;
        }
        const Exiv2::TagInfo* list = Exiv2::ExifTags::tagList(group.exiv2Group);
        ASSERT_TRUE(list != nullptr || group.tagCount == 0) << group.exiv2Group;
        std::set<uint16_t> ids;
        for (const Exiv2::TagInfo* t = list; t && t->tag_ != 0xFFFF; ++t) {
            ids.insert(t->tag_);
        }
        for (uint32_t i = 0; i < group.tagCount; ++i) {
            EXPECT_TRUE(ids.count(group.tags[i].id)) << group.exiv2Group << " 0x" << std::hex << group.tags[i].id;
        }
    }
}

TEST(Exiv2Groups, IptcRecordsAndXmpPrefixesResolve)
{
    const FamilyData* iptc = FindFamily("Iptc");
    for (uint32_t g = 0; g < iptc->groupCount; ++g) {
        const GroupData& group = iptc->groups[g];
        EXPECT_EQ(Exiv2::IptcDataSets::recordId(group.exiv2Group), group.id) << group.exiv2Group;
    }
    const TagData* keywords = FindTag("Iptc", "Application", "Keywords");
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(Exiv2::IptcDataSets::dataSet("Keywords", 2), keywords->id);

    Exiv2::XmpParser::initialize();
    const FamilyData* xmp = FindFamily("Xmp");
    for (uint32_t g = 0; g < xmp->groupCount; ++g) {
        const GroupData& group = xmp->groups[g];
        SCOPED_TRACE(group.name);
        std::string ns;
        try {
            ns = Exiv2::XmpProperties::ns(group.exiv2Group);
        } catch (const Exiv2::AnyError&) {
        }
        EXPECT_FALSE(ns.empty()) << group.exiv2Group;
        EXPECT_NE(Exiv2::XmpProperties::propertyList(group.exiv2Group), nullptr);
    }
}

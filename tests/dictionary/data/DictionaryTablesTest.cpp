// The generated dictionary tables: totals, data points, order and the traps the
// data holds (blanks in names and texts, duplicates, large values, the copied
// Thumbnail group, the XMP property maps).
#include "DictionaryTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace dicttest;

namespace {

// Family totals read straight from the static tables. Equality is written out by hand, and the
// stream operator below lets EXPECT_EQ print "groups/tags/enumTags/items" when totals differ.
struct Totals {
    uint32_t groups = 0, tags = 0, enumTags = 0, items = 0;
    bool operator==(const Totals& o) const
    {
        return groups == o.groups && tags == o.tags && enumTags == o.enumTags && items == o.items;
    }
};

std::ostream& operator<<(std::ostream& os, const Totals& t)
{
    return os << t.groups << "/" << t.tags << "/" << t.enumTags << "/" << t.items;
}

// Counts every group of the family, Thumbnail included. Items are summed only for tags marked
// isEnum, so an enum tag with zero items still counts as an enum tag.
Totals CountFamily(const FamilyData& f)
{
    Totals t;
    t.groups = f.groupCount;
    for (uint32_t g = 0; g < f.groupCount; ++g) {
        const GroupData& group = f.groups[g];
        t.tags += group.tagCount;
        for (uint32_t i = 0; i < group.tagCount; ++i) {
            if (group.tags[i].isEnum) {
                ++t.enumTags;
                t.items += group.tags[i].itemCount;
            }
        }
    }
    return t;
}

// Every group of every family, except the Thumbnail group, which repeats Image.
template <typename Fn>
void ForEachOwnGroup(Fn fn)
{
    for (uint32_t f = 0; f < g_dictionaryFamilyCount; ++f) {
        const FamilyData& fam = g_dictionaryFamilies[f];
        for (uint32_t g = 0; g < fam.groupCount; ++g) {
            // Family id 2 is Exif. Thumbnail is skipped because it repeats Image, and scanning
            // both would count every Image trap twice.
            if (fam.id == 2 && std::string(fam.groups[g].name) == "Thumbnail") {
                continue;
            }
            fn(fam, fam.groups[g]);
        }
    }
}

} // namespace

// The families must sit in the table in registration order with ids 1 to 4. Only File and Exif
// carry a description.
TEST(DictionaryTables, FamiliesInRegistrationOrderWithTheirTotals)
{
    struct Expected {
        uint8_t id;
        const char* name;
        const char* description;
        Totals totals;
    };
    const Expected expected[] = {
        {1, "File", "File", {1, 9, 0, 0}},
        {2, "Exif", "EXIF metadata", {100, 1584, 401, 3439}},
        {3, "Iptc", nullptr, {2, 72, 0, 0}},
        {4, "Xmp", nullptr, {25, 445, 0, 0}},
    };
    ASSERT_EQ(g_dictionaryFamilyCount, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const FamilyData& f = g_dictionaryFamilies[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(f.id, expected[i].id);
        EXPECT_STREQ(f.name, expected[i].name);
        EXPECT_TRUE(SameText(f.description, expected[i].description));
        EXPECT_EQ(CountFamily(f), expected[i].totals);
    }
}

TEST(DictionaryTables, TagDataPoints)
{
    struct Case {
        const char* family;
        const char* group;
        const char* name;
        uint32_t key;
        uint8_t type;
        uint8_t flags;
        uint32_t minCount;
        uint32_t maxCount;
        bool isEnum;
    };
    const Case cases[] = {
        {"File", "Main", "FileSize", 0x01010005, kDictTypeULong, kDictFlagReadOnly, 0, 0, false},
        {"File", "Main", "FileOSType", 0x01010009, kDictTypeAscii, kDictFlagReadOnly, 0, 0, false},
        {"Exif", "Image", "Make", 0x0201010F, kDictTypeAscii, 0, 0, 0, false},
        {"Exif", "Image", "RowsPerStrip", 0x02010116, kDictTypeULong, 0, 8, 0, false},
        {"Exif", "Image", "StripOffsets", 0x02010111, kDictTypeULong, kDictFlagSystem, 0, 0, false},
        {"Exif", "Image", "ProfileToneCurve", 0x0201C6FC, kDictTypeFloat, 0, 0, 0, false},
        {"Exif", "Image", "NoiseProfile", 0x0201C761, kDictTypeDouble, 0, 0, 0, false},
        {"Exif", "Thumbnail", "RowsPerStrip", 0x02020116, kDictTypeULong, 0, 8, 0, false},
        {"Exif", "Photo", "Aperture", 0x02059202, kDictTypeURational, 0, 0, 0, false},
        {"Exif", "Photo", "Flash", 0x02059209, kDictTypeUShort, 0, 0, 0, true},
        {"Exif", "Gps", "VersionID", 0x02060000, kDictTypeByte, 0, 4, 4, false},
        {"Exif", "Gps", "DateStamp", 0x0206001D, kDictTypeAscii, 0, 11, 11, false},
        {"Exif", "Gps", "LatitudeRef", 0x02060001, kDictTypeAscii, 0, 2, 2, true},
        {"Exif", "MakerNote", "ByteOrder", 0x02130002, kDictTypeAscii, kDictFlagReadOnly, 0, 0, false},
        {"Exif", "CanonCameraSettings", "Macro", 0x02150001, kDictTypeUShort, 0, 0, 0, true},
        {"Exif", "Nikon3MakerNote", "NEFCompression ", 0x02240093, kDictTypeUShort, 0, 0, 0, true},
        {"Exif", "Nikon3ISOInfo", "ISOExpansion 2", 0x0229000A, kDictTypeUShort, 0, 0, 0, true},
        {"Exif", "PentaxMakerNote", "Frame number", 0x02540029, kDictTypeUndefined, 0, 0, 0, false},
        {"Exif", "SamsungMakerNote", "LensFirmware", 0x0256A014, kDictTypeULong, 0, 0, 0, false},
        {"Exif", "SonyMakerNote", "DynamicRangeOptimizer", 0x025AB04F, kDictTypeUShort, 0, 0, 0, true},
        {"Iptc", "Application", "Keywords", 0x03020019, kDictTypeAscii, kDictFlagRepeatable, 0, 64, false},
        {"Iptc", "Envelope", "ModelVersion", 0x03010000, kDictTypeUShort, kDictFlagMandatory, 2, 2, false},
        {"Iptc", "Envelope", "CodedCharacterSet", 0x0301005A, kDictTypeUndefined, 0, 0, 32, false},
        {"Iptc", "Application", "PreviewData", 0x030200CA, kDictTypeUndefined, 0, 0, 256000, false},
        {"Xmp", "DublinCoreSchema", "Title", 0x0401000D, kDictTypeXmpArray, 0, 0, 0, false},
        {"Xmp", "RightsManagement", "WebStatement", 0x04030004, kDictTypeXmpText, 0, 0, 0, false},
        {"Xmp", "Iptc", "ContactInfoState(Province)", 0x040E0004, kDictTypeXmpText, 0, 0, 0, false},
        {"Xmp", "Exif", "GPSDestinationDistanceRefefrence", 0x040C0023, kDictTypeXmpText, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + "/" + c.group + "/" + c.name);
        // The tag must exist before its fields are read, so ASSERT stops the case on a failed
        // lookup.
        const TagData* t = FindTag(c.family, c.group, c.name);
        ASSERT_NE(t, nullptr);
        // TagKey builds the key from the family, group and name. The expected values follow the
        // same byte layout as the registry's keys.
        EXPECT_EQ(TagKey(c.family, c.group, c.name), c.key);
        EXPECT_EQ(t->type, c.type);
        EXPECT_EQ(t->flags, c.flags);
        EXPECT_EQ(t->minCount, c.minCount);
        EXPECT_EQ(t->maxCount, c.maxCount);
        EXPECT_EQ(t->isEnum, c.isEnum);
        // The items pointer must be set exactly when the tag is an enum with at least one item. An
        // enum without items keeps a null pointer.
        EXPECT_EQ(t->items != nullptr, t->isEnum && t->itemCount > 0);
    }
}

TEST(DictionaryTables, NamesKeepTheirBlanks)
{
    // Lookups by name compare names exactly, blanks included. Neither the trimmed name nor the
    // name with its inner blank removed is found.
    EXPECT_NE(FindTag("Exif", "Nikon3MakerNote", "NEFCompression "), nullptr);
    EXPECT_EQ(FindTag("Exif", "Nikon3MakerNote", "NEFCompression"), nullptr);
    EXPECT_EQ(FindTag("Exif", "Nikon3ISOInfo", "ISOExpansion2"), nullptr);

    std::vector<std::string> trailing;
    std::vector<std::string> inner;
    ForEachOwnGroup([&](const FamilyData&, const GroupData& g) {
        for (uint32_t i = 0; i < g.tagCount; ++i) {
            std::string n = g.tags[i].name;
            // A name ending in a blank goes only to trailing, because of the else-if, even if it
            // also has an inner blank.
            if (!n.empty() && n.back() == ' ') {
                trailing.push_back(std::string(g.name) + "/" + n);
            } else if (n.find(' ') != std::string::npos) {
                inner.push_back(std::string(g.name) + "/" + n);
            }
        }
    });
    const std::vector<std::string> expectedTrailing = {
        "Nikon3MakerNote/AutoBracketRelease ",    "Nikon3MakerNote/NEFCompression ",
        "Nikon3MakerNote/HighISONoiseReduction ", "Nikon3VibrationReduction/VibrationReduction ",
        "Nikon3PictureControl/Adjust ",           "Nikon3PictureControl/FilterEffect ",
        "Nikon3PictureControl/ToningEffect ",     "Nikon3WorldTime/DaylightSavings ",
        "Nikon3WorldTime/DateDisplayFormat ",
    };
    // The trailing names are compared as multisets, so their order is free but each must appear
    // exactly once. The inner names are compared in table order.
    EXPECT_EQ(std::multiset<std::string>(trailing.begin(), trailing.end()),
              std::multiset<std::string>(expectedTrailing.begin(), expectedTrailing.end()));
    EXPECT_EQ(inner, (std::vector<std::string>{"Nikon3ISOInfo/ISOExpansion 2", "PentaxMakerNote/Frame number"}));
}

TEST(DictionaryTables, EnumerationItems)
{
    struct Case {
        const char* group;
        const char* tag;
        uint32_t value;
        // The expected text is null when no item carries the value, as for Orientation 9.
        const char* text; // the text a lookup shows: the later one where a value is given twice
    };
    const Case cases[] = {
        {"Image", "Flash", 1, "Fired"},
        {"Image", "LightSource", 1, "Daylight"},
        {"Photo", "Flash", 32, "No, no flash function"},
        {"Thumbnail", "Flash", 32, "No, no flash function"},
        {"Gps", "LatitudeRef", 78, "North latitude"},
        {"CanonMakerNote", "ModelID", 2147484257u, "EOS 50D"},
        {"CanonMakerNote", "SerialNumberFormat", 2684354560u, "Format 2"},
        {"CanonCameraSettings", "LensType", 173, "Sigma APO Macro 150mm f/3.5 EX DG IF HSM"}, // 3 texts: the last wins
        {"CanonCameraSettings", "Contrast", 65535, "Low"},
        {"SonyMakerNote", "ExposureMode", 5, "Landscape "},
        {"Image", "Orientation", 9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "/" + c.tag + " " + std::to_string(c.value));
        const TagData* t = FindTag("Exif", c.group, c.tag);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->isEnum);
        // The actual text, or "(none)", is printed so a mismatch shows what the lookup found.
        EXPECT_TRUE(SameText(ItemText(t, c.value), c.text)) << (ItemText(t, c.value) ? ItemText(t, c.value) : "(none)");
    }

    // Flash keeps both texts for 32, in order.
    const TagData* flash = FindTag("Exif", "Photo", "Flash");
    std::vector<std::string> texts32;
    for (uint32_t i = 0; i < flash->itemCount; ++i) {
        if (flash->items[i].value == 32) {
            texts32.push_back(flash->items[i].text);
        }
    }
    EXPECT_EQ(texts32, (std::vector<std::string>{"No flash function", "No, no flash function"}));
    // Flash has 27 items, and value 32 is listed twice in the order shown.
    EXPECT_EQ(flash->itemCount, 27u);

    // Sony "Standard " belongs to the first of the two DynamicRangeOptimizer tags.
    const TagData* dro = FindTagById(FindGroup("Exif", "SonyMakerNote"), 0xB025);
    ASSERT_NE(dro, nullptr);
    EXPECT_STREQ(ItemText(dro, 1), "Standard ");

    // Pentax registers three enumeration tags without items.
    for (uint16_t id : {0x001B, 0x001C, 0x001E}) {
        const TagData* t = FindTagById(FindGroup("Exif", "PentaxMakerNote"), id);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->isEnum);
        EXPECT_EQ(t->itemCount, 0u);
        EXPECT_EQ(t->items, nullptr);
    }
}

TEST(DictionaryTables, TrapsCountedOverTheWholeData)
{
    uint32_t trailingItemTexts = 0, largeValues = 0, doubledValues = 0, doubledNames = 0;
    ForEachOwnGroup([&](const FamilyData&, const GroupData& g) {
        std::map<std::string, int> names;
        for (uint32_t i = 0; i < g.tagCount; ++i) {
            const TagData& t = g.tags[i];
            // The counter grows only when a name is seen for the second time, so a name used three
            // times counts once. Names are tracked per group.
            if (++names[t.name] == 2) {
                ++doubledNames;
            }
            std::map<uint32_t, int> values;
            for (uint32_t k = 0; k < t.itemCount; ++k) {
                std::string text = t.items[k].text;
                if (!text.empty() && text.back() == ' ') {
                    ++trailingItemTexts;
                }
                // Values strictly above 0x80000000 are counted, for example 2147484257
                // (0x80000261). Each item counts separately.
                if (t.items[k].value > 0x80000000u) {
                    ++largeValues;
                }
                // Values are tracked per tag, so a value given three times, such as LensType 173,
                // counts once.
                if (++values[t.items[k].value] == 2) {
                    ++doubledValues;
                }
            }
        }
    });
    EXPECT_EQ(trailingItemTexts, 6u);
    EXPECT_EQ(largeValues, 21u);
    EXPECT_EQ(doubledValues, 31u);
    EXPECT_EQ(doubledNames, 13u);

    // Tag ids are unique within every group.
    ForEachOwnGroup([&](const FamilyData& f, const GroupData& g) {
        std::set<uint16_t> ids;
        for (uint32_t i = 0; i < g.tagCount; ++i) {
            EXPECT_TRUE(ids.insert(g.tags[i].id).second) << f.name << "/" << g.name << " " << g.tags[i].id;
        }
    });
}

// Where a name appears twice in a group, a lookup by name returns the tag registered later, whose
// id is listed here.
TEST(DictionaryTables, DuplicateNamesLookUpTheLaterTag)
{
    struct Case {
        const char* group;
        const char* name;
        uint16_t later;
    };
    const Case cases[] = {
        {"MinoltaDynax5DCameraSettings", "FreeMemoryCardImages", 0x0054},
        {"MinoltaDynax7DCameraSettings", "ImageNumber", 0x0062},
        {"Nikon3MakerNote", "Saturation", 0x00AA},
        {"OlympusMakerNote", "ImageWidth", 0x102E},
        {"SamsungMakerNote", "LensFirmware", 0xA014},
        {"SonyMakerNote", "MultiBurstImageHeight", 0x1003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "/" + c.name);
        const TagData* t = FindTag("Exif", c.group, c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->id, c.later);
    }
}

TEST(DictionaryTables, ExifGroupsInRegistrationOrder)
{
    const FamilyData* exif = FindFamily("Exif");
    ASSERT_NE(exif, nullptr);
    std::vector<int> ids;
    for (uint32_t i = 0; i < exif->groupCount; ++i) {
        ids.push_back(exif->groups[i].id);
    }
    // The expected order is ascending except for four swaps: 26 before 25, 59–64 before 56–58, 85
    // before 84, and 97–100 before 95–96. The runs add up to 24+2+29+6+3+19+2+9+6 = 100 groups.
    std::vector<int> expected;
    for (int i = 1; i <= 24; ++i) {
        expected.push_back(i);
    }
    for (int i : {26, 25}) {
        expected.push_back(i);
    }
    for (int i = 27; i <= 55; ++i) {
        expected.push_back(i);
    }
    for (int i = 59; i <= 64; ++i) {
        expected.push_back(i);
    }
    for (int i = 56; i <= 58; ++i) {
        expected.push_back(i);
    }
    for (int i = 65; i <= 83; ++i) {
        expected.push_back(i);
    }
    for (int i : {85, 84}) {
        expected.push_back(i);
    }
    for (int i = 86; i <= 94; ++i) {
        expected.push_back(i);
    }
    for (int i : {97, 98, 99, 100, 95, 96}) {
        expected.push_back(i);
    }
    EXPECT_EQ(ids, expected);

    // Empty groups are there, without tags.
    for (const char* name : {"Image2", "SubImage1", "SubThumb1", "NikonPreview", "PentaxDNG", "Sony2CameraSettings2"}) {
        const GroupData* g = FindGroup("Exif", name);
        ASSERT_NE(g, nullptr) << name;
        EXPECT_EQ(g->tagCount, 0u) << name;
        EXPECT_EQ(g->description, nullptr) << name;
    }
    EXPECT_STREQ(FindGroup("File", "Main")->description, "File main info");
}

TEST(DictionaryTables, TagsOutOfIdOrderWhereTheDataPutsThem)
{
    std::vector<std::string> unordered;
    ForEachOwnGroup([&](const FamilyData& f, const GroupData& g) {
        // The scan starts at the second tag and compares each tag with the one before it. The
        // break records each out-of-order group only once.
        for (uint32_t i = 1; i < g.tagCount; ++i) {
            if (g.tags[i].id < g.tags[i - 1].id) {
                unordered.push_back(std::string(f.name) + "/" + g.name);
                break;
            }
        }
    });
    EXPECT_EQ(unordered,
              (std::vector<std::string>{"Exif/CanonMakerNote", "Exif/Nikon3ShotInfo", "Exif/PanasonicMakerNote"}));

    const GroupData* shot = FindGroup("Exif", "Nikon3ShotInfo");
    // Nikon3ShotInfo opens with 0x00A0 and then drops to 0x006E.
    ASSERT_EQ(shot->tagCount, 7u);
    EXPECT_EQ(shot->tags[0].id, 0x00A0);
    EXPECT_STREQ(shot->tags[0].name, "ShutterCount1");
    EXPECT_EQ(shot->tags[1].id, 0x006E);
}

// Thumbnail is group 2 and copies all 202 Image tags field by field, items and callback names
// included.
TEST(DictionaryTables, ThumbnailEqualsImageTagByTag)
{
    const GroupData* image = FindGroup("Exif", "Image");
    const GroupData* thumb = FindGroup("Exif", "Thumbnail");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->id, 2);
    ASSERT_EQ(image->tagCount, 202u);
    ASSERT_EQ(thumb->tagCount, image->tagCount);
    uint32_t enums = 0, callbacks = 0;
    for (uint32_t i = 0; i < image->tagCount; ++i) {
        const TagData& a = image->tags[i];
        const TagData& b = thumb->tags[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.id, b.id);
        EXPECT_STREQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.minCount, b.minCount);
        EXPECT_EQ(a.maxCount, b.maxCount);
        EXPECT_TRUE(SameText(a.description, b.description));
        EXPECT_EQ(a.isEnum, b.isEnum);
        // ASSERT on the item counts before the item loop, so that b's items are never indexed past
        // their end.
        ASSERT_EQ(a.itemCount, b.itemCount);
        for (uint32_t k = 0; k < a.itemCount; ++k) {
            EXPECT_EQ(a.items[k].value, b.items[k].value);
            EXPECT_STREQ(a.items[k].text, b.items[k].text);
        }
        EXPECT_TRUE(SameText(a.toTextCallback, b.toTextCallback));
        EXPECT_TRUE(SameText(a.fromTextCallback, b.fromTextCallback));
        EXPECT_TRUE(SameText(a.toDisplayCallback, b.toDisplayCallback));
        enums += b.isEnum;
        callbacks += b.toDisplayCallback != nullptr;
    }
    EXPECT_EQ(enums, 18u);
    EXPECT_EQ(callbacks, 7u);
    // Callbacks are stored as function names, so they are compared as strings.
    EXPECT_STREQ(FindTag(thumb, "ExposureTime")->toDisplayCallback, "FormatExposureTime");
    EXPECT_EQ(FindTag(thumb, "SubIFD")->flags, kDictFlagSystem);
}

// Only Exif tags carry callbacks. Each tag adds one use per distinct name: ExifVersion names
// FormatVersionBytes twice and counts once for it. The 37 tags are 11 version tags, 3 GPS tags and
// 23 display-only tags (3+3+3+6+4+3+1).
TEST(DictionaryTables, CallbacksPerTag)
{
    std::map<std::string, int> uses;
    uint32_t tags = 0;
    const FamilyData* exif = FindFamily("Exif");
    for (uint32_t f = 0; f < g_dictionaryFamilyCount; ++f) {
        const FamilyData& fam = g_dictionaryFamilies[f];
        for (uint32_t g = 0; g < fam.groupCount; ++g) {
            for (uint32_t i = 0; i < fam.groups[g].tagCount; ++i) {
                const TagData& t = fam.groups[g].tags[i];
                if (!t.toTextCallback && !t.fromTextCallback && !t.toDisplayCallback) {
                    continue;
                }
                EXPECT_EQ(&fam, exif) << t.name;
                ++tags;
                // The set removes a name that fills two of the three callback slots of the same
                // tag.
                std::set<std::string> names;
                for (const char* c : {t.toTextCallback, t.fromTextCallback, t.toDisplayCallback}) {
                    if (c) {
                        names.insert(c);
                    }
                }
                for (const std::string& n : names) {
                    ++uses[n];
                }
            }
        }
    }
    EXPECT_EQ(tags, 37u);
    const std::map<std::string, int> expected = {
        {"FormatVersionBytes", 11},
        {"ParseVersionBytes", 11},
        {"FormatGpsVersionId", 1},
        {"ParseGpsVersionId", 1},
        {"FormatGpsTimeStampText", 1},
        {"FormatGpsAltitude", 1},
        {"FormatGpsAltitudeText", 1},
        {"ParseGpsAltitude", 1},
        {"FormatGpsTimeStamp", 1},
        {"ParseGpsTimeStamp", 1},
        {"FormatExposureTime", 3},
        {"FormatFNumber", 3},
        {"FormatShutterSpeedValue", 3},
        {"FormatApertureValue", 6},
        {"FormatExposureBias", 4},
        {"FormatFocalLength", 3},
        {"FormatComponentsConfiguration", 1},
    };
    EXPECT_EQ(uses, expected);

    struct Case {
        const char* group;
        const char* tag;
        const char* toText;
        const char* fromText;
        const char* toDisplay;
    };
    const Case cases[] = {
        {"Photo", "ExifVersion", "FormatVersionBytes", "ParseVersionBytes", "FormatVersionBytes"},
        // VersionID reads back its dotted export form; TimeStamp and Altitude
        // export their pairs exactly while their displays keep one and two
        // decimals.
        {"Gps", "VersionID", "FormatGpsVersionId", "ParseGpsVersionId", "FormatGpsVersionId"},
        {"Gps", "TimeStamp", "FormatGpsTimeStampText", "ParseGpsTimeStamp", "FormatGpsTimeStamp"},
        {"Gps", "Altitude", "FormatGpsAltitudeText", "ParseGpsAltitude", "FormatGpsAltitude"},
        {"Photo", "ComponentsConfiguration", nullptr, nullptr, "FormatComponentsConfiguration"},
        {"MinoltaMakernote", "FlashExposureComp", nullptr, nullptr, "FormatExposureBias"},
        {"Nikon3FlashInfo3", "Version", "FormatVersionBytes", "ParseVersionBytes", "FormatVersionBytes"},
        {"Photo", "Flash", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "/" + c.tag);
        const TagData* t = FindTag("Exif", c.group, c.tag);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(SameText(t->toTextCallback, c.toText));
        EXPECT_TRUE(SameText(t->fromTextCallback, c.fromText));
        EXPECT_TRUE(SameText(t->toDisplayCallback, c.toDisplay));
    }
}

TEST(DictionaryTables, Descriptions)
{
    struct Case {
        const char* family;
        const char* group;
        const char* tag;
        // A null expected description means none, which is distinct from an empty string such as
        // MeteringMode's.
        const char* description; // nullptr: none
    };
    const Case cases[] = {
        {"File", "Main", "FilePath", nullptr},
        {"Exif", "Image", "MeteringMode", ""},
        {"Exif", "Thumbnail", "LightSource", ""},
        {"Exif", "Image", "Description",
         "A character string giving the title of the image. It may be a comment such as \"1988 company "
         "picnic\" or the like. Two-bytes character codes cannot be used. When a 2-bytes code is necessary, "
         "the Exif Private tag  <UserComment> is to be used."},
        {"Exif", "Image", "XPTitle", "Title tag used by Windows, encoded in UCS2."},
        {"Exif", "Image", "OriginalRawFileDigest",
         "This tag is an MD5 digest of the data stored in the OriginalRawFileData tag"},
        {"Exif", "CanonMakerNote", "LensInfo1D", nullptr},
        {"Exif", "CanonMakerNote", "FileLength", nullptr},
        {"Exif", "CanonMakerNote", "0x00b5", "0x00b5"},
        {"Exif", "PanasonicMakerNote", "NoiseReduction", "Noise  reduction"},
        {"Exif", "Nikon3MakerNote", "HighISONoiseReduction ", "High ISO noise reduction"},
        {"Iptc", "Envelope", "FileName", nullptr},
        {"Xmp", "CameraRawSchema", "ToneCurve", "Array of points (Integer, Integer) defining a \"Tone Curve\""},
        {"Xmp", "MicrosoftPhoto", "RatingPercent", "Rating Percent"},
        {"Xmp", "AdobePDFdocuments", "Keywords", "Keywords"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + "/" + c.group + "/" + c.tag);
        const TagData* t = FindTag(c.family, c.group, c.tag);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(SameText(t->description, c.description)) << (t->description ? t->description : "(none)");
    }
    // Photo's MeteringMode keeps exiv2's text, unlike Image's.
    const TagData* photoMetering = FindTag("Exif", "Photo", "MeteringMode");
    ASSERT_NE(photoMetering->description, nullptr);
    EXPECT_GT(std::string(photoMetering->description).size(), 0u);

    // Every Exif tag of the standard groups, every Iptc dataset but FileName and
    // every Xmp property has a description.
    ForEachOwnGroup([&](const FamilyData& f, const GroupData& g) {
        std::string fam = f.name;
        if (fam == "File") {
            return;
        }
        // Only the Exif groups with ids 1 to 19 must have descriptions. Higher ids and the File
        // family are exempt.
        if (fam == "Exif" && g.id > 19) {
            return;
        }
        for (uint32_t i = 0; i < g.tagCount; ++i) {
            // The only Iptc dataset exempt from the description check is the one in group 1 with
            // id 1.
            if (fam == "Iptc" && g.id == 1 && g.tags[i].id == 1) {
                continue;
            }
            EXPECT_NE(g.tags[i].description, nullptr) << fam << "/" << g.name << "/" << g.tags[i].name;
        }
    });
}

TEST(DictionaryTables, XmpSchemaPropertyMaps)
{
    ASSERT_EQ(g_xmpSchemaMapCount, 25u);
    // The maps are keyed by property name and the match is case-sensitive. XmpIndex gives -1 when
    // a name is absent.
    EXPECT_EQ(XmpIndex(1, "title"), 13);
    EXPECT_EQ(XmpIndex(1, "Title"), -1); // the map holds property names, not tag names
    EXPECT_EQ(XmpIndex(3, "WebStatement"), 4);
    EXPECT_EQ(XmpIndex(22, "RegionInfo"), 0);
    EXPECT_EQ(XmpIndex(21, "RegionInfo"), -1);
    // Schemas 20 and 21 give People the same index.
    EXPECT_EQ(XmpIndex(20, "People"), XmpIndex(21, "People"));

    // "Thumbnails" sits in schema 2's map at 10 with no tag of that id.
    EXPECT_EQ(XmpIndex(2, "Thumbnails"), 10);
    const GroupData* basic = FindGroup("Xmp", "Basic");
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(FindTagById(basic, 10), nullptr);
    // The 11 properties are indices 0 to 10. Basic has 10 tags with ids 0 to 9, and "Thumbnails"
    // at 10 is the extra entry.
    EXPECT_EQ(FindXmpMap(2)->propertyCount, 11u);

    const FamilyData* xmp = FindFamily("Xmp");
    for (uint32_t g = 0; g < xmp->groupCount; ++g) {
        const GroupData& group = xmp->groups[g];
        // Map g belongs to group g, so the maps follow the Xmp groups in order.
        const XmpSchemaMapData* map = &g_xmpSchemaMaps[g];
        ASSERT_EQ(map->schemaId, group.id);
        EXPECT_EQ(map->propertyCount, group.tagCount + (group.id == 2 ? 1u : 0u)) << group.name;
        // The map holds every property with its tag's id.
        for (uint32_t i = 0; i < group.tagCount; ++i) {
            const TagData& t = group.tags[i];
            ASSERT_NE(t.xmpProperty, nullptr);
            // Xmp tag ids equal their positions in the group, and each equals its property's index
            // in the map.
            EXPECT_EQ(t.id, i);
            EXPECT_EQ(XmpIndex(group.id, t.xmpProperty), int(t.id)) << group.name << " " << t.xmpProperty;
        }
    }
    EXPECT_STREQ(FindXmpMap(1)->prefix, "dc");
    EXPECT_STREQ(FindXmpMap(14)->prefix, "iptc");
    // Schema 18's map has no prefix.
    EXPECT_EQ(FindXmpMap(18)->prefix, nullptr);
    EXPECT_STREQ(FindXmpMap(25)->prefix, "mwg-rs");
}

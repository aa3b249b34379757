// The comparison after a write: which differences between the file read
// before and the rebuilt file refuse the write, and what the refusal names.
#include "metadata/ExivWriteCheck.h"
#include "metadata/TiffLayout.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Files.h"
#include "tests/support/TiffPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <functional>

namespace ZEVUza {
namespace {

CExivDatumState Exif(const char* key, int type, std::vector<std::uint8_t> bytes)
{
    const Exiv2::ExifKey k(key);
    CExivDatumState d;
    d.family = 'E';
    d.group = k.ifdId();
    d.tag = k.tag();
    d.key = key;
    d.groupName = k.groupName();
    d.type = type;
    d.count = static_cast<long>(
        bytes.size() / static_cast<std::size_t>(Exiv2::TypeInfo::typeSize(static_cast<Exiv2::TypeId>(type))));
    d.bytes = std::move(bytes);
    return d;
}

CExivDatumState Xmp(const char* key, const std::string& text)
{
    const Exiv2::XmpKey k(key);
    CExivDatumState d;
    d.family = 'X';
    d.key = key;
    d.groupName = k.groupName();
    d.type = Exiv2::xmpText;
    d.count = 1;
    d.bytes.assign(text.begin(), text.end());
    return d;
}

CExivDatumState Iptc(const char* key, const std::string& text)
{
    const Exiv2::IptcKey k(key);
    CExivDatumState d;
    d.family = 'I';
    d.group = k.record();
    d.tag = k.tag();
    d.key = key;
    d.type = Exiv2::string;
    d.count = static_cast<long>(text.size());
    d.bytes.assign(text.begin(), text.end());
    return d;
}

TEST(ExivWriteCheck, DifferencesOutsideTheScopeRefuse)
{
    const CExivDatumState dro = Exif("Exif.Sony1.DynamicRangeOptimizer", Exiv2::unsignedLong, {3, 0, 0, 0});
    const CExivDatumState droShort = Exif("Exif.Sony1.DynamicRangeOptimizer", Exiv2::unsignedShort, {1, 0});
    const CExivDatumState artist = Exif("Exif.Image.Artist", Exiv2::asciiString, {'a', 0});
    const CExivDatumState artist2 = Exif("Exif.Image.Artist", Exiv2::asciiString, {'b', 0});
    const CExivDatumState exifTag = Exif("Exif.Image.ExifTag", Exiv2::unsignedLong, {8, 0, 0, 0});
    const CExivDatumState exifTag2 = Exif("Exif.Image.ExifTag", Exiv2::unsignedLong, {9, 0, 0, 0});
    const CExivDatumState artistLonger = Exif("Exif.Image.Artist", Exiv2::asciiString, {'a', 'b', 0});
    const CExivDatumState byline = Iptc("Iptc.Application2.Byline", "A");
    const CExivDatumState bylineB = Iptc("Iptc.Application2.Byline", "B");
    const CExivDatumState title = Xmp("Xmp.dc.title", "lang=\"x-default\" A");
    const CExivDatumState title2 = Xmp("Xmp.dc.title", "lang=\"x-default\" B");
    // A maker note exiv2 keeps as raw bytes, and the same note moved within
    // the block: its offsets would point elsewhere.
    const CExivDatumState makerNote = Exif("Exif.Photo.MakerNote", Exiv2::undefined, {'M', 'N', 0, 8});
    const CExivDatumState makerNoteMoved = Exif("Exif.Photo.MakerNote", Exiv2::undefined, {'M', 'N', 0, 12});
    // Positions a maker note gives its preview by, and a tag of an Exif
    // directory named alike.
    const CExivDatumState previewStart = Exif("Exif.OlympusCs.PreviewImageStart", Exiv2::unsignedLong, {8, 0, 0, 0});
    const CExivDatumState previewMoved = Exif("Exif.OlympusCs.PreviewImageStart", Exiv2::unsignedLong, {9, 0, 0, 0});
    const CExivDatumState offsetTime = Exif("Exif.Photo.OffsetTime", Exiv2::asciiString, {'+', '1', 0});
    const CExivDatumState offsetTime2 = Exif("Exif.Photo.OffsetTime", Exiv2::asciiString, {'+', '2', 0});
    CExivChangeScope artistOnly;
    artistOnly.AddExif(Exiv2::ExifKey("Exif.Image.Artist"));
    CExivChangeScope iptcBlock;
    iptcBlock.iptcBlock = true;

    const struct {
        const char* name;
        std::vector<CExivDatumState> before, after;
        CExivChangeScope scope;
        const char* refusal; // empty: the write goes
    } cases[] = {
        {"nothing changed", {artist, dro}, {artist, dro}, {}, ""},
        {"the tag asked for", {artist, dro}, {artist2, dro}, artistOnly, ""},
        {"a tag not asked for",
         {artist, dro},
         {artist2, dro},
         {},
         "Exif.Image.Artist (0x013b) изменил бы своё значение"},
        {"a stored type",
         {artist, dro},
         {artist2, droShort},
         artistOnly,
         "Exif.Sony1.DynamicRangeOptimizer (0xb025) изменился бы с Long 1 на Short 1"},
        {"a lost tag",
         {artist, dro},
         {artist2},
         artistOnly,
         "Exif.Sony1.DynamicRangeOptimizer (0xb025) был бы потерян"},
        {"an added tag", {artist}, {artist, dro}, {}, "Exif.Sony1.DynamicRangeOptimizer (0xb025) был бы добавлен"},
        {"a moved directory", {exifTag, artist}, {exifTag2, artist}, {}, ""},
        {"a repeated dataset lost", {byline, byline}, {byline}, {}, "Iptc.Application2.Byline (0x0050) был бы потерян"},
        {"a cleared block", {byline, artist}, {artist}, iptcBlock, ""},
        {"a count", {artist}, {artistLonger}, {}, "Exif.Image.Artist (0x013b) изменился бы с Ascii 2 на Ascii 3"},
        {"the same tags in another order", {artist, dro, byline}, {byline, dro, artist}, {}, ""},
        {"a repeated dataset's second value",
         {byline, byline},
         {byline, bylineB},
         {},
         "Iptc.Application2.Byline (0x0050) изменил бы своё значение"},
        {"repeated datasets swapped",
         {byline, bylineB},
         {bylineB, byline},
         {},
         "Iptc.Application2.Byline (0x0050) изменил бы своё значение"},
        {"a repeated dataset added",
         {byline},
         {byline, byline},
         {},
         "Iptc.Application2.Byline (0x0050) был бы добавлен"},
        {"an Xmp value", {artist, title}, {artist, title2}, artistOnly, "Xmp.dc.title изменил бы своё значение"},
        {"an Xmp datum lost", {title, artist}, {artist}, {}, "Xmp.dc.title был бы потерян"},
        {"maker note bytes moved",
         {makerNote},
         {makerNoteMoved},
         {},
         "Exif.Photo.MakerNote (0x927c) изменил бы своё значение"},
        {"a maker note's preview moved", {previewStart, dro}, {previewMoved, dro}, {}, ""},
        {"an Exif tag named like an offset",
         {offsetTime},
         {offsetTime2},
         {},
         "Exif.Photo.OffsetTime (0x9010) изменил бы своё значение"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CExivSnapshot before, after;
        before.data = c.before;
        after.data = c.after;
        EXPECT_EQ(FirstUnaskedChange(before, after, c.scope), c.refusal);
    }

    // A maker note exiv2 parsed into tags is rebuilt from them: its raw
    // bytes may move, the tags are compared one by one.
    CExivSnapshot before, after;
    before.makerNoteParsed = after.makerNoteParsed = true;
    before.data = {makerNote, dro};
    after.data = {makerNoteMoved, dro};
    EXPECT_EQ(FirstUnaskedChange(before, after, {}), "");
    after.data = {makerNoteMoved, droShort};
    EXPECT_EQ(FirstUnaskedChange(before, after, {}),
              "Exif.Sony1.DynamicRangeOptimizer (0xb025) изменился бы с Long 1 на Short 1");
}

// One of Photoshop's image resources: "8BIM", its id, an empty name, the
// data's size and the data, padded to an even size.
std::vector<std::uint8_t> Resource(int id, const std::vector<std::uint8_t>& data)
{
    const std::size_t n = data.size();
    std::vector<std::uint8_t> r = {'8',
                                   'B',
                                   'I',
                                   'M',
                                   static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(id),
                                   0,
                                   0,
                                   static_cast<std::uint8_t>(n >> 24),
                                   static_cast<std::uint8_t>(n >> 16),
                                   static_cast<std::uint8_t>(n >> 8),
                                   static_cast<std::uint8_t>(n)};
    r.insert(r.end(), data.begin(), data.end());
    if (n % 2 != 0) {
        r.push_back(0);
    }
    return r;
}

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The tags in which a TIFF keeps its Xmp and its Iptc go with the block a
// write replaces or empties; Photoshop's resources beside the Iptc stay as
// they were, whatever happens to the Iptc among them.
TEST(ExivWriteCheck, TheTagsThatCarryABlockGoWithIt)
{
    const std::vector<std::uint8_t> records = {0x1c, 2, 90, 0, 4, 'K', 'y', 'i', 'v'};
    const std::vector<std::uint8_t> records2 = {0x1c, 2, 90, 0, 5, 'L', 'v', 'i', 'v', '!'};
    const std::vector<std::uint8_t> iptc = Resource(0x0404, records);
    const std::vector<std::uint8_t> copyright = Resource(0x040a, {1});
    const std::vector<std::uint8_t> copyrightOff = Resource(0x040a, {0});
    const CExivDatumState packet = Exif("Exif.Image.XMLPacket", Exiv2::unsignedByte, {'<', 'x', '/', '>'});
    const CExivDatumState naa = Exif("Exif.Image.IPTCNAA", Exiv2::unsignedLong, {0x1c, 2, 90, 0, 1, 'K', 0, 0});
    const CExivDatumState artist = Exif("Exif.Image.Artist", Exiv2::asciiString, {'a', 0});
    const auto resources = [](const std::vector<std::uint8_t>& bytes) {
        return Exif("Exif.Image.ImageResources", Exiv2::undefined, bytes);
    };
    const CExivDatumState both = resources(Joined(iptc, copyright));
    const CExivDatumState copyrightAlone = resources(copyright);
    CExivChangeScope xmpBlock;
    xmpBlock.xmpBlock = true;
    CExivChangeScope iptcBlock;
    iptcBlock.iptcBlock = true;
    CExivChangeScope city;
    city.AddIptc(2, 90);

    const struct {
        const char* name;
        std::vector<CExivDatumState> before, after;
        CExivChangeScope scope;
        const char* refusal; // empty: the write goes
    } cases[] = {
        {"the Xmp cleared, its packet gone", {packet, artist}, {artist}, xmpBlock, ""},
        {"a packet lost", {packet, artist}, {artist}, {}, "Exif.Image.XMLPacket (0x02bc) был бы потерян"},
        {"the Iptc cleared, IPTC-NAA gone", {naa, artist}, {artist}, iptcBlock, ""},
        {"IPTC-NAA lost with the Xmp", {naa, packet}, {}, xmpBlock, "Exif.Image.IPTCNAA (0x83bb) был бы потерян"},
        {"the Iptc cleared out of the resources", {naa, both}, {copyrightAlone}, iptcBlock, ""},
        {"the Iptc cleared, resources of nothing else gone", {resources(iptc)}, {}, iptcBlock, ""},
        {"a dataset written into the resources",
         {both},
         {resources(Joined(Resource(0x0404, records2), copyright))},
         city,
         ""},
        {"another resource lost with the Iptc",
         {both},
         {},
         iptcBlock,
         "Exif.Image.ImageResources (0x8649) был бы потерян"},
        {"another resource changed with the Iptc",
         {both},
         {resources(copyrightOff)},
         iptcBlock,
         "Exif.Image.ImageResources (0x8649) изменил бы своё значение"},
        {"resources that do not read lost with the Iptc",
         {resources({'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 99, 1})},
         {},
         iptcBlock,
         "Exif.Image.ImageResources (0x8649) был бы потерян"},
        {"the resources changed with the Xmp",
         {both},
         {copyrightAlone},
         xmpBlock,
         "Exif.Image.ImageResources (0x8649) изменился бы с Undefined 36 на Undefined 14"},
        {"resources added", {naa}, {naa, both}, iptcBlock, "Exif.Image.ImageResources (0x8649) был бы добавлен"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CExivSnapshot before, after;
        before.data = c.before;
        after.data = c.after;
        EXPECT_EQ(FirstUnaskedChange(before, after, c.scope), c.refusal);
    }
}

// The thumbnail and the previews keep their bytes unless the write replaced
// the thumbnail or the whole Exif block; a snapshot taken without them
// cannot pass a write that must compare them.
TEST(ExivWriteCheck, ThumbnailAndPreviewsUnlessReplaced)
{
    CExivChangeScope none, thumbnail, exifBlock;
    thumbnail.thumbnail = true;
    exifBlock.exifBlock = true;
    CExivSnapshot pictures;
    pictures.thumbnail = {0xFF, 0xD8, 1};
    pictures.previews = {{0xFF, 0xD8, 2}};
    CExivSnapshot otherThumbnail = pictures, otherPreview = pictures, leftOut;
    otherThumbnail.thumbnail = {0xFF, 0xD8, 3};
    otherPreview.previews = {{0xFF, 0xD8, 4}};
    leftOut.picturesLeftOut = true;

    const struct {
        const char* name;
        const CExivSnapshot& before;
        const CExivSnapshot& after;
        const CExivChangeScope& scope;
        const char* refusal;
    } cases[] = {
        {"the same pictures", pictures, pictures, none, ""},
        {"a thumbnail", pictures, otherThumbnail, none, "миниатюра Exif изменилась бы"},
        {"a preview", pictures, otherPreview, none, "изображение для просмотра изменилось бы"},
        {"a replaced thumbnail", pictures, otherThumbnail, thumbnail, ""},
        {"a preview, the Exif block replaced", pictures, otherPreview, exifBlock, ""},
        {"left out before", leftOut, pictures, none, "миниатюра и изображения для просмотра не сравнивались"},
        {"left out after", pictures, leftOut, none, "миниатюра и изображения для просмотра не сравнивались"},
        {"left out, the Exif block replaced", leftOut, leftOut, exifBlock, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstUnaskedChange(c.before, c.after, c.scope), c.refusal);
        EXPECT_EQ(ComparesPictures(c.scope), &c.scope == &none);
    }
}

// A write changes nothing only where every datum comes back as it was: a
// change of type or count alone, a datum added (an empty one too) or
// removed, one more of a repeated dataset, another byte order, a datum of
// an unknown type dropped are all changes; the order of different datums is
// not, nor are the pictures, which the write does not touch when it changes
// nothing.
TEST(ExivWriteCheck, SameDataOnlyWhenEveryDatumIsAsItWas)
{
    CExivSnapshot read;
    read.byteOrder = Exiv2::littleEndian;
    read.data = {Exif("Exif.Image.Artist", Exiv2::asciiString, {'a', 0}),
                 Exif("Exif.Image.XResolution", Exiv2::unsignedRational, {72, 0, 0, 0, 1, 0, 0, 0}),
                 Iptc("Iptc.Application2.Keywords", "one"), Iptc("Iptc.Application2.Keywords", "two"),
                 Xmp("Xmp.dc.title", "lang=\"x-default\" A")};
    auto changed = [&read](const std::function<void(CExivSnapshot&)>& change) {
        CExivSnapshot after = read;
        change(after);
        return after;
    };
    const struct {
        const char* name;
        CExivSnapshot after;
        bool same;
    } cases[] = {
        {"as read", read, true},
        {"in another order",
         changed([](CExivSnapshot& s) { std::rotate(s.data.begin(), s.data.begin() + 4, s.data.end()); }), true},
        {"the pictures not taken", changed([](CExivSnapshot& s) {
             s.picturesLeftOut = true;
             s.thumbnail = {1};
         }),
         true},
        {"a type changed, the value alike", changed([](CExivSnapshot& s) {
             s.data[1] = Exif("Exif.Image.XResolution", Exiv2::signedRational, {72, 0, 0, 0, 1, 0, 0, 0});
         }),
         false},
        {"a count changed", changed([](CExivSnapshot& s) {
             s.data[0] = Exif("Exif.Image.Artist", Exiv2::asciiString, {'a', 0, 0});
         }),
         false},
        {"a value changed", changed([](CExivSnapshot& s) {
             s.data[0] = Exif("Exif.Image.Artist", Exiv2::asciiString, {'b', 0});
         }),
         false},
        {"an empty value added",
         changed([](CExivSnapshot& s) { s.data.push_back(Exif("Exif.Image.Copyright", Exiv2::asciiString, {})); }),
         false},
        {"a datum removed", changed([](CExivSnapshot& s) { s.data.erase(s.data.begin()); }), false},
        {"a keyword more",
         changed([](CExivSnapshot& s) { s.data.push_back(Iptc("Iptc.Application2.Keywords", "two")); }), false},
        {"keywords in another order", changed([](CExivSnapshot& s) { std::swap(s.data[2].bytes, s.data[3].bytes); }),
         false},
        {"an Xmp value changed",
         changed([](CExivSnapshot& s) { s.data[4] = Xmp("Xmp.dc.title", "lang=\"x-default\" B"); }), false},
        {"another byte order", changed([](CExivSnapshot& s) { s.byteOrder = Exiv2::bigEndian; }), false},
        {"a datum of an unknown type dropped", changed([](CExivSnapshot& s) { s.unknownExif = 1; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HoldSameData(read, c.after), c.same);
        EXPECT_EQ(HoldSameData(c.after, read), c.same);
    }
}

TEST(ExivWriteCheck, IptcRecordsAsStoredAndTheirEncodingKept)
{
    // An Iptc block as a camera program stores it: a time without zone.
    const std::uint8_t block[] = {'x', 0x1C, 2,   0,   0,   2,   0,    4, 0x1C, 2, 60, 0,   6,
                                  '1', '5',  '4', '4', '4', '4', 0x1C, 2, 80,   0, 1,  'A', 'z'};
    Exiv2::IptcData iptc;
    ASSERT_EQ(Exiv2::IptcParser::decode(iptc, block + 1, sizeof block - 2), 0);
    const auto records = LocateIptcRecords(iptc, block, sizeof block);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(std::string(records[1].begin(), records[1].end()), std::string("\x1C\x02\x3C\x00\x06"
                                                                             "154444",
                                                                             11));

    // Unchanged, exiv2 would add a zone; kept, it encodes the file's bytes.
    Exiv2::IptcData copy = iptc;
    KeepIptcEncoding(copy, iptc, records, CExivChangeScope());
    const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(copy);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded.pData_), static_cast<std::size_t>(encoded.size_)),
              std::string(reinterpret_cast<const char*>(block + 1), sizeof block - 2));

    // A new time over one stored without zone stays without zone.
    Exiv2::IptcData changed = iptc;
    changed["Iptc.Application2.TimeCreated"] = "10:11:12";
    CExivChangeScope asked;
    asked.AddIptc(2, 60);
    KeepIptcEncoding(changed, iptc, records, asked);
    const auto stored = LocateIptcRecords(changed, reinterpret_cast<const std::uint8_t*>("\x1C\x02\x00"), 3);
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(changed.findKey(Exiv2::IptcKey("Iptc.Application2.TimeCreated"))->toString(), "101112");
}

// The records are found where they stand one after another in exiv2's
// order, whatever stands before them: a start that looks like theirs, a
// run of records that matches only their beginning, records cut off by
// bytes that are no record. Split in pieces, they are not found.
TEST(ExivWriteCheck, IptcRecordsFoundBehindFalseStarts)
{
    Exiv2::IptcData iptc;
    for (const auto& [key, text] : {std::pair<const char*, const char*>{"Iptc.Application2.Keywords", "a"},
                                    {"Iptc.Application2.Keywords", "b"},
                                    {"Iptc.Application2.City", "c"}}) {
        Exiv2::StringValue value(text);
        iptc.add(Exiv2::IptcKey(key), &value);
    }
    const std::string a("\x1C\x02\x19\x00\x01"
                        "a",
                        6);
    const std::string b("\x1C\x02\x19\x00\x01"
                        "b",
                        6);
    const std::string c("\x1C\x02\x5A\x00\x01"
                        "c",
                        6);
    const std::string records = a + b + c;
    const struct {
        const char* name;
        std::string bytes;
        bool found;
    } cases[] = {
        {"alone", records, true},
        {"after other bytes", "xyz" + records, true},
        {"after a keyword more", a + records, true},
        {"after two keywords more", a + a + records, true},
        {"after a beginning cut off", a + "\x01\x02" + records, true},
        {"after a start inside a value", std::string("\x1C\x02\x19\x00\x05\x1C\x02\x19", 8) + records, true},
        {"split in pieces", a + b + "\xFF\xED" + c, false},
        {"in another order", a + c + b, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto found =
            LocateIptcRecords(iptc, reinterpret_cast<const std::uint8_t*>(k.bytes.data()), k.bytes.size());
        if (!k.found) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        std::string joined;
        for (const auto& record : found) {
            joined.append(record.begin(), record.end());
        }
        EXPECT_EQ(found.size(), 3u);
        EXPECT_EQ(joined, records);
    }
}

// A value set is held by the rebuilt file with the bytes it was given, or
// the file fails naming it: one exiv2 was never given, a value missing, a
// value of other bytes, and the n-th value of a repeatable dataset compared
// with its n-th datum.
TEST(ExivWriteCheck, EveryValueSetIsHeldAsGiven)
{
    const auto Iptc = [](const char* key, const std::string& data) {
        Exiv2::StringValue value(data);
        return StateOf(Exiv2::Iptcdatum(Exiv2::IptcKey(key), &value));
    };
    CExivSnapshot after;
    after.data = {Iptc("Iptc.Application2.RecordVersion", std::string("\0\4", 2)),
                  Iptc("Iptc.Application2.Keywords", "a"), Iptc("Iptc.Application2.Keywords", "b")};
    const auto Asked = [](std::vector<CExivDatumState> asked, std::vector<std::string> notGiven = {}) {
        CExivWriteRecord record;
        for (CExivDatumState& value : asked) {
            record.AskIptc(std::move(value));
        }
        record.notGiven = std::move(notGiven);
        return record;
    };
    const std::string version = "Iptc.Application2.RecordVersion";
    const struct {
        const char* name;
        CExivWriteRecord record;
        std::string refusal;
    } cases[] = {
        {"all held", Asked({after.data[0], after.data[1]}), ""},
        {"the keywords in their order", Asked({after.data[1], after.data[2]}), ""},
        {"not given to exiv2", Asked({after.data[0]}, {"Exif.Image.Artist"}),
         FormatResString(ResId::IDS_TAG_NOT_STORED, {"Exif.Image.Artist"})},
        {"missing", Asked({Iptc("Iptc.Application2.City", "Kyiv")}),
         FormatResString(ResId::IDS_TAG_NOT_STORED, {"Iptc.Application2.City"})},
        {"other bytes", Asked({Iptc(version.c_str(), std::string("\0\2", 2))}),
         FormatResString(ResId::IDS_TAG_STORED_OTHERWISE, {version})},
        {"a third keyword", Asked({after.data[1], after.data[2], after.data[1]}),
         FormatResString(ResId::IDS_TAG_NOT_STORED, {"Iptc.Application2.Keywords"})},
        {"the keywords swapped", Asked({after.data[2], after.data[1]}),
         FormatResString(ResId::IDS_TAG_STORED_OTHERWISE, {"Iptc.Application2.Keywords"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstAskedValueMissing(c.record, &after), c.refusal);
    }
    // Before the write, only what was not given.
    EXPECT_EQ(FirstAskedValueMissing(cases[4].record, nullptr), "");
    EXPECT_EQ(FirstAskedValueMissing(cases[2].record, nullptr), cases[2].refusal);

    // The same rule for the Exif tags and Xmp properties written (type,
    // count and bytes), and for an Iptc dataset written that holds no datum.
    Exiv2::ExifData exif;
    exif["Exif.Image.Artist"] = "Ann";
    exif["Exif.Image.Copyright"] = std::string(5000, 'c');
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.source"] = "here";
    const CExivDatumState artist = StateOf(*exif.findKey(Exiv2::ExifKey("Exif.Image.Artist")));
    const CExivDatumState large = StateOf(*exif.findKey(Exiv2::ExifKey("Exif.Image.Copyright")));
    const CExivDatumState source = StateOf(*xmp.findKey(Exiv2::XmpKey("Xmp.dc.source")));
    CExivSnapshot held = after;
    held.data.push_back(artist);
    held.data.push_back(source);
    CExivDatumState otherArtist = artist;
    otherArtist.bytes.back() = 'x';
    const auto Written = [](std::vector<CExivDatumState> written, std::set<CExivWriteRecord::IptcDataset> iptc = {}) {
        CExivWriteRecord record;
        record.written = std::move(written);
        record.writtenIptc = std::move(iptc);
        return record;
    };
    const struct {
        const char* name;
        CExivWriteRecord record;
        bool jpeg;
        std::string refusal;
    } written[] = {
        {"held", Written({artist, source}, {{2, 25}}), false, ""},
        {"other bytes", Written({otherArtist}), false,
         FormatResString(ResId::IDS_TAG_STORED_OTHERWISE, {"Exif.Image.Artist"})},
        {"a large tag missing", Written({large}), false,
         FormatResString(ResId::IDS_TAG_NOT_STORED, {"Exif.Image.Copyright"})},
        {"a large tag missing from a JPEG", Written({large}), true,
         FormatResString(ResId::IDS_TAG_TOO_LARGE_FOR_JPEG, {"Exif.Image.Copyright", "5001"})},
        {"an Iptc dataset without datum", Written({}, {{2, 25}, {2, 90}}), false,
         FormatResString(ResId::IDS_TAG_NOT_STORED, {"Iptc.Application2.City"})},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstAskedValueMissing(c.record, &held, c.jpeg), c.refusal);
    }
    CExivSnapshot withoutSource = held;
    withoutSource.data.pop_back();
    EXPECT_EQ(FirstAskedValueMissing(Written({artist, source}), &withoutSource),
              FormatResString(ResId::IDS_TAG_NOT_STORED, {"Xmp.dc.source"}));
}

// An empty record that ends the Iptc block, which exiv2 does not read: found
// after the records, added back at the end for exiv2 to encode, and its loss
// refused unless the write replaced the block or that dataset.
TEST(ExivWriteCheck, TheEmptyRecordThatEndsTheBlockIsKept)
{
    const std::uint8_t block[] = {'x', 0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 5, 0, 1, 'N', 0x1C, 2, 92, 0, 0};
    Exiv2::IptcData iptc;
    ASSERT_EQ(Exiv2::IptcParser::decode(iptc, block + 1, sizeof block - 1), 0);
    ASSERT_EQ(iptc.count(), 2L) << "exiv2 leaves the empty record unread";
    std::vector<std::uint8_t> tail;
    ASSERT_EQ(LocateIptcRecords(iptc, block, sizeof block, &tail).size(), 2u);
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0x1C, 2, 92, 0, 0}));

    Exiv2::IptcData kept = iptc;
    ASSERT_TRUE(KeepIptcTail(kept, tail, CExivChangeScope()));
    const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(kept);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded.pData_), static_cast<std::size_t>(encoded.size_)),
              std::string(reinterpret_cast<const char*>(block + 1), sizeof block - 1));

    CExivChangeScope city;
    city.AddIptc(2, 90);
    CExivChangeScope subLocation;
    subLocation.AddIptc(2, 92);
    CExivChangeScope cleared;
    cleared.iptcBlock = true;
    CExivSnapshot before;
    before.iptcTail = tail;
    const CExivSnapshot lost;
    EXPECT_EQ(FirstUnaskedChange(before, before, city), "");
    EXPECT_EQ(FirstUnaskedChange(before, lost, city),
              FormatResString(ResId::IDS_TAG_WOULD_BE_LOST, {"Iptc.Application2.SubLocation"}));
    for (const CExivChangeScope* scope : {&subLocation, &cleared}) {
        Exiv2::IptcData replaced = iptc;
        EXPECT_FALSE(KeepIptcTail(replaced, tail, *scope));
        EXPECT_EQ(replaced.count(), 2L);
        EXPECT_EQ(FirstUnaskedChange(before, lost, *scope), "");
    }
}

// The pictures of a TIFF of two pages compared with what a rewrite would
// leave: the second page dropped, or one byte of its picture changed, is
// named; the same file, and a file that is no TIFF, are not.
TEST(ExivWriteCheck, EveryPictureOfATiffStaysWhole)
{
    const std::vector<std::uint8_t> file = testsupport::ReadBytes(testsupport::ImageFixture("pages_tiffcp_two.tif"));
    const std::vector<TiffPictureDirectory> pictures = ListTiffPictures(file.data(), file.size());
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].width, 96u);
    EXPECT_EQ(pictures[0].height, 64u);
    EXPECT_EQ(pictures[1].width, 64u);
    EXPECT_EQ(pictures[1].height, 80u);
    bool fewer = true;
    EXPECT_EQ(FirstPictureLost(file.data(), file.size(), file.data(), file.size(), &fewer), "");
    EXPECT_FALSE(fewer);

    // The first directory's link to the second cut ("II", little-endian).
    std::vector<std::uint8_t> one = file;
    const std::uint32_t first = one[4] | one[5] << 8 | one[6] << 16 | static_cast<std::uint32_t>(one[7]) << 24;
    const std::uint32_t entries = one[first] | one[first + 1] << 8;
    std::fill_n(one.begin() + first + 2 + 12 * entries, 4, std::uint8_t{0});
    EXPECT_EQ(
        FirstPictureLost(file.data(), file.size(), one.data(), one.size(), &fewer),
        "изображение 2 из 2 (64×80) пропало бы из файла TIFF или изменилось бы: в записанном файле изображений 1");
    EXPECT_TRUE(fewer);

    // One byte of the second picture.
    std::vector<std::uint8_t> changed = file;
    changed[pictures[1].pieces.back().first + 5] ^= 1;
    EXPECT_NE(
        FirstPictureLost(file.data(), file.size(), changed.data(), changed.size(), &fewer).find("изображение 2 из 2"),
        std::string::npos);
    EXPECT_FALSE(fewer);

    // Bytes that are no TIFF hold no picture to keep.
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(FirstPictureLost(jpeg, sizeof jpeg, jpeg, sizeof jpeg), "");
}

// exiv2's rebuild of a TIFF-based file's bytes with a longer Artist (which
// moves every directory), or an empty vector where exiv2 refuses it.
std::vector<std::uint8_t> ExivRebuild(const std::vector<std::uint8_t>& file)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
    image->readMetadata();
    image->exifData()["Exif.Image.Artist"] = "Ann Lee, a longer name";
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    return std::vector<std::uint8_t>(io.mmap(false), io.mmap(false) + io.size());
}

// The pages after the first of a TIFF laid out by hand (in both byte
// orders; three pages, each with an Exif directory, the second with a GPS
// one) compared with what a rewrite would leave: exiv2's own rebuild, which
// carries a later page's pointers as plain numbers, is named by its page; a
// value changed in a later page's Exif directory, or a tag of a page's own,
// is named with its tag and directory unless the write asked for it. The
// same file, and the pages' directories, are listed alike in either order.
TEST(ExivWriteCheck, EveryDirectoryOfEveryLaterPageStaysAsItWas)
{
    testsupport::PageDirectoriesRecipe gps;
    gps.gps = true;
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::string made = testsupport::MakeTiffWithPageDirectories(big, {{}, gps, {}});
        const std::vector<std::uint8_t> file(made.begin(), made.end());
        const TiffDirectories walked = WalkTiff(file.data(), file.size());
        ASSERT_EQ(walked.pages, 3u);
        std::vector<std::string> names;
        for (const TiffDirectory& d : walked.directories) {
            EXPECT_TRUE(d.whole) << d.name;
            names.push_back(d.name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"IFD0", "IFD0/Exif", "IFD1", "IFD1/Exif", "IFD1/GPS", "IFD2",
                                                   "IFD2/Exif"}));
        EXPECT_EQ(TiffDirectorySize(file.data(), file.size(), walked.directories[5]),
                  (std::pair<std::uint32_t, std::uint32_t>{16, 8}));
        const CExivChangeScope none;
        EXPECT_EQ(FirstTiffDirectoryChange(file.data(), file.size(), file.data(), file.size(), none), "");
        EXPECT_EQ(TiffRewriteRefusal(file.data(), file.size()),
                  "в файле TIFF есть каталоги, которые запись не сохранила бы (изображение 2 из 3 (16×8): Exif, GPS; "
                  "изображение 3 из 3 (16×8): Exif): она перестроила бы файл, а эти каталоги в нём пропали бы, "
                  "поэтому файл оставлен как был");

        const std::vector<std::uint8_t> rebuilt = ExivRebuild(file);
        CExivChangeScope artist;
        artist.AddExif(Exiv2::ExifKey("Exif.Image.Artist"));
        EXPECT_EQ(FirstPictureLost(file.data(), file.size(), rebuilt.data(), rebuilt.size()), "");
        EXPECT_EQ(FirstTiffDirectoryChange(file.data(), file.size(), rebuilt.data(), rebuilt.size(), artist)
                      .rfind("изображение 2 из 3 (16×8): ", 0),
                  0u);

        // Page 3's ExposureTime, 1/127, one higher.
        const auto entry = [&walked](const std::string& directory, std::uint16_t tag) {
            for (const TiffDirectory& d : walked.directories) {
                for (const TiffEntry& e : d.entries) {
                    if (d.name == directory && e.tag == tag) {
                        return e;
                    }
                }
            }
            ADD_FAILURE() << "no tag " << tag;
            return TiffEntry{};
        };
        std::vector<std::uint8_t> changed = file;
        const TiffEntry exposure = entry("IFD2/Exif", 0x829a);
        ++changed[exposure.valueAt + (big ? 7 : 4)];
        EXPECT_EQ(FirstTiffDirectoryChange(file.data(), file.size(), changed.data(), changed.size(), artist),
                  "изображение 3 из 3 (16×8): тег 0x829a каталога IFD2/Exif пропал бы из файла TIFF, появился бы в "
                  "нём или изменился бы");

        // Page 2's own RowsPerStrip: named, unless asked for as exiv2 names
        // the page's tags.
        changed = file;
        const TiffEntry rows = entry("IFD1", 0x0116);
        ++changed[rows.valueAt + (big ? 1 : 0)];
        EXPECT_EQ(FirstTiffDirectoryChange(file.data(), file.size(), changed.data(), changed.size(), artist),
                  "изображение 2 из 3 (16×8): тег 0x0116 каталога IFD1 пропал бы из файла TIFF, появился бы в нём "
                  "или изменился бы");
        CExivChangeScope rowsAsked;
        rowsAsked.AddExif(Exiv2::ExifKey("Exif.Thumbnail.RowsPerStrip"));
        EXPECT_EQ(FirstTiffDirectoryChange(file.data(), file.size(), changed.data(), changed.size(), rowsAsked), "");

        // The same pages in the other byte order hold the same values.
        const std::string other = testsupport::MakeTiffWithPageDirectories(!big, {{}, gps, {}});
        const std::vector<std::uint8_t> turned(other.begin(), other.end());
        EXPECT_EQ(FirstTiffDirectoryChange(file.data(), file.size(), turned.data(), turned.size(), none), "");
    }
    // Bytes that are no TIFF hold no page.
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(FirstTiffDirectoryChange(jpeg, sizeof jpeg, jpeg, sizeof jpeg, CExivChangeScope()), "");
    EXPECT_EQ(TiffRewriteRefusal(jpeg, sizeof jpeg), "");
}

// TIFFs laid out by hand with directories below directories, under the
// classic signature and Olympus's raw one, in both byte orders: the refusal
// before a write names what exiv2's rebuild would lose, and nothing where
// it keeps everything; the check after the write (the net below the
// refusal) finds in exiv2's own rebuild every directory lost, each picture
// of it, and a BigTIFF value cut; where exiv2 keeps everything it finds
// nothing.
TEST(ExivWriteCheck, EveryDirectoryAtEveryDepthIsKeptOrTheWriteRefused)
{
    using testsupport::TiffDirectoryRecipe;
    TiffDirectoryRecipe tiny;
    tiny.width = 4;
    tiny.height = 2;
    tiny.reduced = true;
    TiffDirectoryRecipe reduced;
    reduced.width = 8;
    reduced.height = 4;
    reduced.reduced = true;
    TiffDirectoryRecipe holdsTiny = reduced;
    holdsTiny.subIfds = {tiny};
    TiffDirectoryRecipe ownExifGps = reduced;
    ownExifGps.exposure = 42;
    ownExifGps.latitude = 43;
    ownExifGps.minutes = 42;
    TiffDirectoryRecipe page;
    page.width = 32;
    page.height = 16;
    page.strips = 2;
    page.artist = "Old";
    TiffDirectoryRecipe later = page;
    later.artist.clear();
    TiffDirectoryRecipe long8 = later;
    long8.long8 = 0x0102030405060708ull;
    TiffDirectoryRecipe withExif = page;
    withExif.exposure = 125;
    withExif.interop = true;
    withExif.latitude = 50;

    struct Case {
        const char* name;
        std::vector<TiffDirectoryRecipe> pages;
        // The refusal before the write; empty: the write is made.
        std::string refused;
        // What the check after exiv2's rebuild finds first.
        std::string found;
        std::string pictureLost;
    };
    const auto with = [](TiffDirectoryRecipe d, std::vector<TiffDirectoryRecipe> subs) {
        d.subIfds = std::move(subs);
        return d;
    };
    const auto directories = [](const std::string& list) {
        return FormatResString(ResId::IDS_TIFF_PAGE_DIRECTORIES, {list});
    };
    const std::vector<Case> cases = {
        {"a sub-directory's own sub-directory",
         {with(page, {holdsTiny})},
         directories("изображение 1 из 1 (32×16): SubIFD1/SubIFD1 (4×2)"),
         "изображение 1 из 1 (32×16): каталог IFD0/SubIFD1/SubIFD1 пропал бы из файла TIFF или не читался бы в нём "
         "целиком",
         "изображение 3 из 3 (4×2)"},
        {"a sub-directory's own Exif and GPS",
         {with(page, {ownExifGps})},
         directories("изображение 1 из 1 (32×16): SubIFD1/Exif, SubIFD1/GPS"),
         "изображение 1 из 1 (32×16): каталог IFD0/SubIFD1/Exif пропал бы из файла TIFF или не читался бы в нём "
         "целиком",
         ""},
        {"a later page's second sub-directory",
         {page, with(later, {reduced, reduced})},
         directories("изображение 2 из 2 (32×16): SubIFD2 (8×4)"),
         "изображение 2 из 2 (32×16): тег 0x014a каталога IFD1 пропал бы из файла TIFF, появился бы в нём или "
         "изменился бы",
         "изображение 4 из 4 (8×4)"},
        {"a LONG8 on a later page",
         {page, long8},
         "изображение 2 из 2 (32×16): тег 0xc7aa каталога IFD1 хранит значение типа 16, которое запись не сохранила "
         "бы, поэтому файл оставлен как был",
         "изображение 2 из 2 (32×16): тег 0xc7aa каталога IFD1 пропал бы из файла TIFF, появился бы в нём или "
         "изменился бы",
         ""},
        {"one level of sub-directories", {with(page, {reduced, reduced})}, "", "", ""},
        {"a later page's one sub-directory", {page, with(later, {reduced})}, "", "", ""},
        {"the first page's Exif, interoperability and GPS", {withExif, later}, "", "", ""},
    };
    for (const Case& c : cases) {
        for (const std::uint16_t mark : {std::uint16_t{0}, std::uint16_t{0x4f52}}) {
            for (const bool big : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (mark != 0 ? ", Olympus raw" : ", TIFF")
                             + (big ? ", big-endian" : ", little-endian"));
                const std::string made = testsupport::MakeTiffTree(big, c.pages, mark);
                const std::vector<std::uint8_t> file(made.begin(), made.end());
                EXPECT_EQ(TiffRewriteRefusal(file.data(), file.size()), c.refused);
                const std::vector<std::uint8_t> rebuilt = ExivRebuild(file);
                CExivChangeScope artist;
                artist.AddExif(Exiv2::ExifKey("Exif.Image.Artist"));
                EXPECT_EQ(FirstTiffDirectoryChange(file.data(), file.size(), rebuilt.data(), rebuilt.size(), artist),
                          c.found);
                const std::string picture = FirstPictureLost(file.data(), file.size(), rebuilt.data(), rebuilt.size());
                EXPECT_EQ(picture.rfind(c.pictureLost, 0), 0u) << picture;
                EXPECT_EQ(picture.empty(), c.pictureLost.empty()) << picture;
            }
        }
    }
}

// Old Iptc texts beyond ASCII kept byte for byte under another character
// set read as other texts: a write that marks the block anew (or drops or
// changes its mark) around them is refused, naming them, also where the
// scope allows the datasets and the mark; ASCII texts and texts written
// anew read as they are meant to.
TEST(ExivWriteCheck, OldIptcTextsReadOtherwiseUnderAnotherCharacterSet)
{
    const CExivDatumState keywords = Iptc("Iptc.Application2.Keywords", "caf\xE9");
    const CExivDatumState caption = Iptc("Iptc.Application2.Caption", "Cr\xE8me br\xFBl\xE9"
                                                                      "e");
    const CExivDatumState ascii = Iptc("Iptc.Application2.Headline", "plain");
    const CExivDatumState city = Iptc("Iptc.Application2.City", "\xD0\x9C\xD0\xB8\xD0\xBD\xD1\x81\xD0\xBA");
    const CExivDatumState utf8 = Iptc("Iptc.Envelope.CharacterSet", "\x1B%G");
    const CExivDatumState latin = Iptc("Iptc.Envelope.CharacterSet", "\x1B.A");
    CExivChangeScope cityAndMark;
    cityAndMark.AddIptc(2, 90);
    cityAndMark.AddIptc(1, 90);
    CExivChangeScope block;
    block.iptcBlock = true;
    const struct {
        const char* name;
        std::vector<CExivDatumState> before;
        std::vector<CExivDatumState> after;
        CExivChangeScope scope;
        std::string refusal; // the keys named; empty: allowed
    } cases[] = {
        {"an unmarked block marked UTF-8 around Latin-1 texts",
         {keywords, caption},
         {utf8, keywords, caption, city},
         cityAndMark,
         "Iptc.Application2.Keywords, Iptc.Application2.Caption"},
        {"the whole block in scope",
         {keywords, caption},
         {utf8, keywords, caption, city},
         block,
         "Iptc.Application2.Keywords"},
        {"a mark changed", {latin, caption}, {utf8, caption}, cityAndMark, "Iptc.Application2.Caption"},
        {"a mark dropped", {utf8, caption}, {caption}, block, "Iptc.Application2.Caption"},
        {"ASCII texts only", {ascii}, {utf8, ascii, city}, cityAndMark, ""},
        {"the old text replaced", {keywords}, {utf8, Iptc("Iptc.Application2.Keywords", "caf\xC3\xA9")}, block, ""},
        {"the mark as it was", {utf8, caption}, {utf8, caption, city}, cityAndMark, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CExivSnapshot before;
        before.data = c.before;
        CExivSnapshot after;
        after.data = c.after;
        const std::string refusal = FirstUnaskedChange(before, after, c.scope);
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_NE(refusal.find("читались бы иначе"), std::string::npos) << refusal;
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

} // namespace
} // namespace ZEVUza

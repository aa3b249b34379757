// Write fidelity: a write reaches exactly the tags it was asked to change,
// by their group and tag number, and refuses, leaving the original as it
// was, when the rebuilt file would differ anywhere else.
#include "ImageTestSupport.h"

#include "metadata/ExivBridge.h"
#include "metadata/ExivWriteCheck.h"
#include "metadata/PngExif.h"

#include <set>

using namespace ZEVUza;
using namespace imagetest;

namespace {

class WriteFidelity : public ImageTest {
protected:
    // Applies `edit` to a copy of the image's set without flags, merges it.
    template <typename Edit>
    void Change(CImiImage& image, Edit edit)
    {
        CImiPtr<CImiMetadata> set = image.GetMetadata();
        ASSERT_TRUE(set);
        CImiMetadata copy(*set);
        copy.SetAllModified(false);
        edit(copy);
        set->ApplyChanges(copy);
    }

    std::string Out(const std::string& name) { return (scratch / name).string(); }
};

struct Member {
    std::string group;
    std::uint16_t tag;
};

// Every set of tags of one exiv2 group that share a name.
std::vector<std::vector<Member>> SameNameTags()
{
    std::vector<std::vector<Member>> out;
    for (const Exiv2::GroupInfo* g = Exiv2::ExifTags::groupList(); g != nullptr && g->ifdName_ != nullptr; ++g) {
        if (std::string(g->ifdName_) == "(Last IFD info)") {
            break;
        }
        if (g->tagList_ == nullptr) {
            continue;
        }
        // (A table may list one tag twice: that is no pair.)
        std::map<std::string, std::set<std::uint16_t>> byName;
        for (const Exiv2::TagInfo* t = g->tagList_(); t != nullptr && t->tag_ != 0xffff; ++t) {
            byName[t->name_].insert(t->tag_);
        }
        for (const auto& [name, tags] : byName) {
            if (tags.size() > 1) {
                std::vector<Member> members;
                for (const std::uint16_t tag : tags) {
                    members.push_back({g->groupName_, tag});
                }
                out.push_back(members);
            }
        }
    }
    return out;
}

TEST_F(WriteFidelity, SameNameTagsOfOneGroupReachTheirOwnNumbers)
{
    const std::vector<std::vector<Member>> sets = SameNameTags();
    std::set<std::pair<std::string, std::uint16_t>> seen;
    for (const auto& members : sets) {
        Exiv2::ExifData exif;
        std::vector<std::optional<Exiv2::ExifKey>> keys;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const Member& m = members[i];
            seen.emplace(m.group, m.tag);
            const TagKey key = TagKeyFromExifGroup(Registry(), m.group, m.tag);
            keys.push_back(key != 0 ? ExivKeyFromTagKey(Registry(), key) : std::nullopt);
            Exiv2::UShortValue value;
            value.value_ = {static_cast<std::uint16_t>(i + 1)};
            exif.add(Exiv2::ExifKey(m.tag, m.group), &value);
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            const Member& m = members[i];
            SCOPED_TRACE(m.group + " " + std::to_string(m.tag));
            if (Registry().GetExifGroupId(m.group) < 0) {
                continue; // a group our registry does not hold: never written
            }
            ASSERT_TRUE(keys[i]);
            EXPECT_EQ(keys[i]->tag(), m.tag);
            EXPECT_EQ(keys[i]->groupName(), m.group);
            const auto it = FindExifDatum(exif, *keys[i]);
            ASSERT_NE(it, exif.end());
            EXPECT_EQ(it->tag(), m.tag);
            EXPECT_EQ(it->toLong(), static_cast<long>(i + 1));
        }
    }
    // The pairs that went wrong in camera files are among them.
    for (const Member& m : {Member{"Sony1", 0xb025}, Member{"Sony1", 0xb04f}, Member{"Olympus", 0x100f},
                            Member{"Olympus", 0x102a}, Member{"Panasonic", 0x002c}, Member{"Panasonic", 0x0039}}) {
        EXPECT_EQ(seen.count({m.group, m.tag}), 1u) << m.group << " " << m.tag;
    }

    // Through the writer, on camera files holding both tags of a pair: the
    // second is changed, then deleted; the first keeps its bytes.
    const struct {
        const char* fixture;
        const char* group;
        std::uint16_t first;
        std::uint16_t second;
    } files[] = {
        {"tiff/olympus_c50z_mn.tif", "Olympus", 0x100f, 0x102a},
        {"raw/sony_nex3n_syn.arw", "Sony1", 0xb025, 0xb04f},
    };
    auto datum = [](const std::string& file, const char* group, std::uint16_t tag) {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        const auto it = FindExifDatum(image->exifData(), Exiv2::ExifKey(tag, group));
        return it == image->exifData().end() ? std::string("<none>")
                                             : std::string(it->typeName()) + " " + it->value().toString();
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.fixture);
        const std::string in = CopyFixture(f.fixture);
        const std::string first = datum(in, f.group, f.first);
        ASSERT_NE(first, "<none>");
        ASSERT_NE(datum(in, f.group, f.second), "<none>");
        const TagKey second = TagKeyFromExifGroup(Registry(), f.group, f.second);
        ASSERT_NE(second, 0u);

        CImiPtr<CImiImage> image = OpenRead(in);
        ASSERT_TRUE(image);
        Change(*image, [&](CImiMetadata& copy) {
            CImiPtr<CImiVarShort> value = new CImiVarShort(1, 7);
            ASSERT_TRUE(copy.SetValue(second, value));
        });
        const std::string changed = Out("changed_" + fs::path(in).filename().string());
        ASSERT_EQ(image->SaveToFile(changed.c_str()), S_OK) << image->GetLastErrorText();
        EXPECT_EQ(datum(changed, f.group, f.second), "Short 7");
        EXPECT_EQ(datum(changed, f.group, f.first), first);

        Change(*image, [&](CImiMetadata& copy) { ASSERT_TRUE(copy.SetValue(second, nullptr)); });
        const std::string deleted = Out("deleted_" + fs::path(in).filename().string());
        image->Close();
        image = OpenRead(in);
        Change(*image, [&](CImiMetadata& copy) { ASSERT_TRUE(copy.SetValue(second, nullptr)); });
        ASSERT_EQ(image->SaveToFile(deleted.c_str()), S_OK) << image->GetLastErrorText();
        EXPECT_EQ(datum(deleted, f.group, f.second), "<none>");
        EXPECT_EQ(datum(deleted, f.group, f.first), first);
    }
}

// A maker note exiv2 recognised and then found invalid blocks the write:
// exiv2 would move its raw bytes, whose offsets then point elsewhere.
TEST_F(WriteFidelity, MakerNoteExiv2FoundInvalidBlocksTheWrite)
{
    const std::string path = CopyFixture("tiff/olympus_c50z_mn.tif", "olympus_invalid.tif");
    Bytes bytes = ReadBytes(path);
    const std::string header("OLYMP\0\1\0", 8);
    const auto at = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    ASSERT_NE(at, bytes.end());
    at[9] = 0x01; // 0x0130 entries
    WriteBytes(path, bytes);

    CImiPtr<CImiImage> image = OpenRead(path);
    ASSERT_TRUE(image);
    Change(*image, [&](CImiMetadata& copy) { ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/Artist"), "x")); });
    const std::string out = Out("out.tif");
    EXPECT_EQ(image->SaveToFile(out.c_str()), E_IMI_WRITE_FAILED);
    EXPECT_NE(image->GetLastErrorText().find("Directory Olympus with 304 entries considered invalid"),
              std::string::npos)
        << image->GetLastErrorText();
    EXPECT_EQ(fs::file_size(out), 0u);
    image->Close();
    EXPECT_EQ(ReadBytes(path), bytes);
}

// A changed tag keeps the numeric type the file stored it with when the new
// value fits it; a value that does not fit takes the registry's type.
TEST_F(WriteFidelity, ChangedTagKeepsItsStoredType)
{
    const std::string in = CopyFixture("canon_eos_rebel_t4i.jpg");
    EditWithExiv2(in, [](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        Exiv2::RationalValue resolution; // signed
        resolution.value_ = {{300, 1}};
        exif["Exif.Image.XResolution"].setValue(&resolution);
        Exiv2::LongValue rating; // signed
        rating.value_ = {2};
        exif["Exif.Image.Rating"].setValue(&rating);
        Exiv2::Value::AutoPtr percent = Exiv2::Value::create(Exiv2::unsignedByte);
        percent->read("40");
        exif["Exif.Image.RatingPercent"].setValue(percent.get());
    });
    const struct {
        const char* path;
        const char* text;
        const char* key;
        const char* stored; // type and value as exiv2 reads them back
    } cases[] = {
        {"/Exif/Image/XResolution", "350/1", "Exif.Image.XResolution", "SRational 350/1"},
        {"/Exif/Image/Rating", "3", "Exif.Image.Rating", "SLong 3"},
        {"/Exif/Image/RatingPercent", "60", "Exif.Image.RatingPercent", "Byte 60"},
        // 300 does not fit the stored byte: the registry's Short.
        {"/Exif/Image/RatingPercent", "300", "Exif.Image.RatingPercent", "Short 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.text);
        CImiPtr<CImiImage> image = OpenRead(in);
        ASSERT_TRUE(image);
        Change(*image, [&](CImiMetadata& copy) { ASSERT_TRUE(copy.SetValueFromText(Key(c.path), c.text)); });
        const std::string out = Out("out.jpg");
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetLastErrorText();
        Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
        check->readMetadata();
        const auto it = check->exifData().findKey(Exiv2::ExifKey(c.key));
        ASSERT_NE(it, check->exifData().end());
        EXPECT_EQ(std::string(it->typeName()) + " " + it->value().toString(), c.stored);
    }
}

// The Iptc block is stored as the file had it unless an Iptc entry changed:
// exiv2 would give a time stored without zone a zone, and the Photoshop
// digest of the block would no longer match.
TEST_F(WriteFidelity, IptcBlockKeepsItsBytes)
{
    const std::string in = CopyFixture("iptc_icc_xmp_irb.jpg");
    EditWithExiv2(in, [](Exiv2::Image& image) {
        Exiv2::StringValue zoneless("154444"); // as some programs store it
        image.iptcData()["Iptc.Application2.TimeCreated"].setValue(&zoneless);
    });
    Capture("exiftool -q -q -overwrite_original -IPTCDigest=new " + ShellQuote(in));
    auto records = [](const std::string& file) {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        const Bytes bytes = ReadBytes(file);
        return LocateIptcRecords(image->iptcData(), bytes.data(), bytes.size());
    };
    const auto original = records(in);
    ASSERT_FALSE(original.empty());
    auto time = [](const std::string& file) { return Capture("exiftool -s3 -IPTC:TimeCreated " + ShellQuote(file)); };
    auto warnings = [](const std::string& file) { return Capture("exiftool -s3 -Warning " + ShellQuote(file)); };
    ASSERT_EQ(warnings(in), "");

    // An Exif change: the Iptc block keeps every byte, the digest matches.
    CImiPtr<CImiImage> image = OpenRead(in);
    ASSERT_TRUE(image);
    Change(*image, [&](CImiMetadata& copy) { ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/Artist"), "x")); });
    const std::string exifOnly = Out("exif_only.jpg");
    ASSERT_EQ(image->SaveToFile(exifOnly.c_str()), S_OK) << image->GetLastErrorText();
    EXPECT_EQ(records(exifOnly), original);
    EXPECT_EQ(warnings(exifOnly), "");
    EXPECT_EQ(time(exifOnly), time(in));

    // An Iptc change: the time stays without zone.
    image->Close();
    image = OpenRead(in);
    Change(*image, [&](CImiMetadata& copy) {
        ASSERT_TRUE(copy.SetValueFromText(Key("/Iptc/Application/Caption"), "New caption"));
    });
    const std::string iptcChanged = Out("iptc_changed.jpg");
    ASSERT_EQ(image->SaveToFile(iptcChanged.c_str()), S_OK) << image->GetLastErrorText();
    const auto changed = records(iptcChanged);
    const std::string zoneless("\x1C\x02\x3C\x00\x06"
                               "154444",
                               11);
    EXPECT_TRUE(std::any_of(changed.begin(), changed.end(),
                            [&](const Bytes& r) { return std::string(r.begin(), r.end()) == zoneless; }));
}

// A PNG whose Exif is in an eXIf chunk keeps it there, in its byte order:
// ExifTool reads every tag as before.
TEST_F(WriteFidelity, PngExifStaysInItsExifChunk)
{
    const std::string in = CopyFixture("png/sony_a58_eXIf_type0_entry.png");
    CImiPtr<CImiImage> image = OpenRead(in);
    ASSERT_TRUE(image);
    Change(*image, [&](CImiMetadata& copy) { ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/Artist"), "x")); });
    const std::string out = Out("out.png");
    ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetLastErrorText();

    const Bytes before = ReadBytes(in);
    const Bytes after = ReadBytes(out);
    CPngExifChunk oldChunk, newChunk;
    ASSERT_TRUE(FindPngExifChunk(before.data(), before.size(), oldChunk));
    ASSERT_TRUE(FindPngExifChunk(after.data(), after.size(), newChunk));
    EXPECT_EQ(newChunk.beforeImageData, oldChunk.beforeImageData);
    EXPECT_EQ(std::string(newChunk.data.begin(), newChunk.data.begin() + 2), "II");
    EXPECT_EQ(std::search(after.begin(), after.end(), std::begin("Raw profile type exif"),
                          std::end("Raw profile type exif") - 1),
              after.end());

    const auto tool = ExifToolRead({in, out});
    ASSERT_EQ(tool.size(), 2u);
    const auto& was = tool.at(in);
    const auto& is = tool.at(out);
    std::size_t compared = 0;
    for (const auto& [tag, value] : was) {
        if (tag.rfind("System:", 0) == 0 || tag.rfind("File:", 0) == 0 || tag == "SourceFile") {
            continue;
        }
        ++compared;
        const auto it = is.find(tag);
        ASSERT_NE(it, is.end()) << tag << " lost";
        EXPECT_EQ(it->second, value) << tag;
    }
    EXPECT_GT(compared, 150u);
    EXPECT_EQ(is.at("IFD0:Artist"), "x");
}

// A TIFF-based file keeps its XMP packet byte for byte (exiv2 would
// serialise it anew and lose what it cannot represent).
TEST_F(WriteFidelity, TiffXmpPacketKeepsItsBytes)
{
    const std::string in = CopyFixture("raw/sony_nex3n_syn.arw");
    CImiPtr<CImiImage> image = OpenRead(in);
    ASSERT_TRUE(image);
    Change(*image, [&](CImiMetadata& copy) { ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/Artist"), "x")); });
    const std::string out = Out("out.arw");
    ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetLastErrorText();
    auto packet = [](const std::string& file) {
        Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(file);
        check->readMetadata();
        const auto it = check->exifData().findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
        return it == check->exifData().end() ? std::string() : it->toString();
    };
    EXPECT_FALSE(packet(in).empty());
    EXPECT_EQ(packet(out), packet(in));
}

} // namespace

// A save takes the file's state from what was read, unless a clear changed
// exiv2's blocks since: then it reads the file again. Both ways compare with
// the file as it is and write the same file, whose Iptc block keeps the
// file's bytes (a time stored without zone).
TEST_F(WriteFidelity, SaveAfterAClearWritesWhatASaveAfterTheReadWrites)
{
    const std::string in = CopyFixture("iptc_icc_xmp_irb.jpg");
    EditWithExiv2(in, [](Exiv2::Image& image) {
        Exiv2::StringValue zoneless("154444");
        image.iptcData()["Iptc.Application2.TimeCreated"].setValue(&zoneless);
        image.clearXmpData();
        image.writeXmpFromPacket(false);
    });
    auto records = [](const std::string& file) {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        EXPECT_TRUE(image->xmpData().empty());
        const Bytes bytes = ReadBytes(file);
        return LocateIptcRecords(image->iptcData(), bytes.data(), bytes.size());
    };
    auto artist = [&](CImiMetadata& copy) { ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/Artist"), "x")); };

    CImiPtr<CImiImage> image = OpenRead(in);
    ASSERT_TRUE(image);
    Change(*image, artist);
    const std::string afterRead = Out("after_read.jpg");
    ASSERT_EQ(image->SaveToFile(afterRead.c_str()), S_OK) << image->GetLastErrorText();

    CImiPtr<CImiImage> cleared = OpenRead(in);
    ASSERT_TRUE(cleared);
    cleared->ClearXmp();
    Change(*cleared, artist);
    const std::string afterClear = Out("after_clear.jpg");
    ASSERT_EQ(cleared->SaveToFile(afterClear.c_str()), S_OK) << cleared->GetLastErrorText();

    EXPECT_EQ(ReadBytes(afterRead), ReadBytes(afterClear));
    const auto original = records(in);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(records(afterRead), original);
}

// An Iptc block that ends with an empty dataset, through the real program.
// exiv2 reads a dataset only where six bytes of the block are left, so the
// empty dataset at the very end is one it never sees; ExifTool lists it. An
// edit of the Exif keeps the Iptc block byte for byte, and an edit of
// another Iptc dataset keeps the empty one at the end; both succeed, and
// ExifTool lists every dataset afterwards. In a JPEG (Photoshop's Iptc
// resource in APP13), a TIFF (IPTC-NAA) and a PNG (a text chunk's profile,
// written by the exiv2 tool).
#include "BatchTestSupport.h"

#include "tests/support/Oracles.h"
#include "tests/support/TiffPages.h"

#include <filesystem>

using namespace cmdtest;
using testsupport::IptcRecord;

namespace {

constexpr int kIptcResource = 0x0404;

enum class Kind { Jpeg, Tiff, Png };

struct TailCase {
    const char* name;
    Kind kind;
    std::string records; // the Iptc block (a PNG: made by the exiv2 tool)
    const char* path;    // the edit
    const char* value;
    // ExifTool's Iptc tags afterwards (name, value), every one of the block.
    std::vector<std::pair<std::string, std::string>> iptc;
    bool blockKept; // the Iptc block's bytes as they were
};

class BatchIptcBlockEnd : public ProgramTest {
protected:
    std::string MakeImage(const TailCase& c, const std::string& name)
    {
        const std::string path = root + "/" + name;
        if (c.kind == Kind::Tiff) {
            testsupport::TiffBlocks blocks;
            blocks.iptc = c.records;
            EXPECT_TRUE(testsupport::WriteTiffPages(path, {{64, 48, std::nullopt, false, "", 3}}, blocks));
        } else if (c.kind == Kind::Png) {
            std::filesystem::copy_file(ImageFixture("xmp_avm.png"), path);
            const Outcome r = RunCaptured(
                "/usr/bin/exiv2",
                {"-M", "set Iptc.Application2.ObjectName Name", "-M", "set Iptc.Application2.SubLocation ''", path},
                Environment(), root + "/run");
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            WriteFile(path, testsupport::JpegWithPhotoshopResources(
                                ReadFile(ImageFixture("canon_eos_rebel_t4i.jpg")),
                                testsupport::PhotoshopResource(kIptcResource, c.records)));
        }
        return path;
    }
};

TEST_F(BatchIptcBlockEnd, TheEmptyDatasetThatEndsTheBlockIsKept)
{
    const std::string version = IptcRecord(2, 0, std::string("\x00\x04", 2));
    const std::string subLocation = IptcRecord(2, 92);
    const std::pair<std::string, std::string> emptySubLocation{"IPTC:Sub-location", ""};
    const std::pair<std::string, std::string> recordVersion{"IPTC:ApplicationRecordVersion", "4"};
    const TailCase cases[] = {
        {"one empty dataset at the end",
         Kind::Jpeg,
         version + IptcRecord(2, 5, "Name") + subLocation,
         "/Exif/Image/Artist",
         "Ann",
         {recordVersion, {"IPTC:ObjectName", "Name"}, emptySubLocation},
         true},
        {"two empty datasets at the end",
         Kind::Jpeg,
         version + subLocation + IptcRecord(2, 95),
         "/Exif/Image/Artist",
         "Ann",
         {recordVersion, emptySubLocation, {"IPTC:Province-State", ""}},
         true},
        {"the block's only dataset", Kind::Jpeg, subLocation, "/Exif/Image/Artist", "Ann", {emptySubLocation}, true},
        {"another Iptc dataset edited",
         Kind::Jpeg,
         version + subLocation,
         "/Iptc/Application/City",
         "Kyiv",
         {recordVersion, {"IPTC:City", "Kyiv"}, emptySubLocation},
         false},
        // Twenty bytes: no padding to whole LONGs follows the empty dataset.
        {"a TIFF's IPTC-NAA",
         Kind::Tiff,
         version + IptcRecord(2, 5, "abc") + subLocation,
         "/Exif/Image/Artist",
         "Ann",
         {recordVersion, {"IPTC:ObjectName", "abc"}, emptySubLocation},
         true},
        {"a PNG's profile",
         Kind::Png,
         "",
         "/Exif/Image/Artist",
         "Ann",
         {{"IPTC:ObjectName", "Name"}, emptySubLocation},
         false},
    };
    int n = 0;
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char* extension = c.kind == Kind::Tiff ? ".tif" : c.kind == Kind::Png ? ".png" : ".jpg";
        const std::string image = MakeImage(c, "img" + std::to_string(n++) + extension);
        const std::string stored =
            c.kind == Kind::Tiff ? c.records : testsupport::PhotoshopResource(kIptcResource, c.records);
        if (c.blockKept) {
            ASSERT_NE(ReadFile(image).find(stored), std::string::npos);
        }
        const testsupport::ExifToolTags before = testsupport::ExifToolRead({image}).at(image);
        for (const auto& [tag, value] : c.iptc) {
            if (tag != "IPTC:City") {
                ASSERT_TRUE(before.count(tag)) << tag << " in the file made";
            }
        }

        const Outcome r = Run({image, c.path, c.value});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, Success())) << r.out;
        if (c.blockKept) {
            EXPECT_NE(ReadFile(image).find(stored), std::string::npos) << "the Iptc block changed";
        }
        const testsupport::ExifToolTags after = testsupport::ExifToolRead({image}).at(image);
        for (const auto& [tag, value] : c.iptc) {
            ASSERT_TRUE(after.count(tag)) << tag << " lost";
            EXPECT_EQ(after.at(tag), value) << tag;
        }
        if (std::string(c.path) == "/Exif/Image/Artist") {
            EXPECT_EQ(after.at("IFD0:Artist"), "Ann");
        }
    }
}

} // namespace

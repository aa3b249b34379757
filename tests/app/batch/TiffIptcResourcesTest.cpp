// A TIFF keeps its Iptc in IPTC-NAA and, as Photoshop writes it, among its
// image resources too. An Iptc edit in batch mode rewrites both and keeps
// every other resource byte for byte (the same rule as the window's clear of
// the Iptc); where exiv2 would drop resources it cannot read along with the
// Iptc, the edit is refused and the file left as it was.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"
#include "tests/support/Oracles.h"
#include "tests/support/TiffPages.h"

using namespace cmdtest;

namespace {

// What ExifTool reads of a file but the Iptc, the file's own properties and
// the places of the blocks.
testsupport::ExifToolTags AllButIptc(const std::string& json)
{
    const std::map<std::string, testsupport::ExifToolTags> files = testsupport::ParseExifToolJson(json);
    testsupport::ExifToolTags tags = files.empty() ? testsupport::ExifToolTags() : files.begin()->second;
    std::erase_if(tags, [](const auto& entry) {
        const std::string& key = entry.first;
        const std::string group = key.substr(0, key.find(':'));
        return group.rfind("IPTC", 0) == 0 || group == "System" || group == "File" || group == "Composite"
               || group == "ExifTool" || key == "SourceFile" || key.find("Offsets") != std::string::npos;
    });
    return tags;
}

class TiffIptcResources : public ProgramTest {};

TEST_F(TiffIptcResources, AnIptcEditKeepsTheOtherResourcesOrIsRefused)
{
    const std::string copyright = testsupport::PhotoshopResource(0x040a, "\x01");
    const struct {
        const char* name;
        std::string resources;
        bool written;
    } cases[] = {
        {"the Iptc beside a copyright flag",
         testsupport::PhotoshopResource(0x0404, testsupport::IptcCityRecords("Київ")) + copyright, true},
        {"a copyright flag alone", copyright, true},
        {"resources exiv2 cannot read", "PSHOP" + copyright, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = work + "/page.tif";
        testsupport::TiffPageRecipe page;
        page.width = 40;
        page.height = 30;
        page.artist = "Анна";
        ASSERT_TRUE(testsupport::WriteTiffPages(file, {page}, {"", testsupport::IptcCityRecords("Київ"), c.resources}));
        const std::string bytes = ReadFile(file);
        const testsupport::ExifToolTags before = AllButIptc(ExifTool(file));
        ASSERT_EQ(Tag(file, "IPTC:City"), "Київ");

        const Outcome r = Run({file, "/Iptc/Application/City", "Одеса"});
        if (c.written) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Tag(file, "IPTC:City"), "Одеса");
            EXPECT_EQ(AllButIptc(ExifTool(file)), before);
            EXPECT_EQ(Tag(file, "Photoshop:CopyrightFlag"), "True");
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(Contains(r.err, "Exif.Image.ImageResources (0x8649) был бы потерян")) << r.err;
            EXPECT_TRUE(ReadFile(file) == bytes) << "the file changed";
        }
        std::filesystem::remove(file);
    }
}

} // namespace

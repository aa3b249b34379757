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

std::string IptcRecords(const std::string& city)
{
    const auto record = [](int set, int dataset, const std::string& data) {
        return std::string{'\x1c', static_cast<char>(set), static_cast<char>(dataset),
                           static_cast<char>(data.size() >> 8), static_cast<char>(data.size() & 0xff)}
               + data;
    };
    return record(1, 90, "\x1b%G") + record(2, 0, std::string("\x00\x04", 2)) + record(2, 90, city);
}

// One of Photoshop's image resources: "8BIM", its id, an empty name, the
// data's size and the data, padded to an even size.
std::string Resource(int id, const std::string& data)
{
    const std::size_t n = data.size();
    std::string r = "8BIM";
    r += {static_cast<char>(id >> 8), static_cast<char>(id & 0xff), '\0', '\0'};
    r += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    return r + data + (n % 2 != 0 ? std::string(1, '\0') : std::string());
}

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
    const std::string copyright = Resource(0x040a, "\x01");
    const struct {
        const char* name;
        std::string resources;
        bool written;
    } cases[] = {
        {"the Iptc beside a copyright flag", Resource(0x0404, IptcRecords("Київ")) + copyright, true},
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
        ASSERT_TRUE(testsupport::WriteTiffPages(file, {page}, {"", IptcRecords("Київ"), c.resources}));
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

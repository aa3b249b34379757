// A JPEG whose picture a rewrite could damage is refused, byte-identical: a
// marker byte that no JPEG holds (a quantisation table's marker FF DB turned
// into FF 5B, which exiv2 would drop with the table's bytes), and stray
// bytes between two segments, which exiv2 would drop too.
#include "BatchTestSupport.h"

using namespace cmdtest;

namespace {

class DamagedJpeg : public ProgramTest {};

// The offset of the first segment with this marker before the first scan.
std::size_t FindSegment(const std::string& jpeg, unsigned char marker)
{
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto found = static_cast<unsigned char>(jpeg[at + 1]);
        if (found == marker) {
            return at;
        }
        if (found == 0xDA) {
            break;
        }
        at += 2 + ((static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]));
    }
    return std::string::npos;
}

TEST_F(DamagedJpeg, IsRefusedAndLeftByteIdentical)
{
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* reason;
    } cases[] = {
        {"a damaged table marker",
         [](std::string& jpeg) {
             const std::size_t dqt = FindSegment(jpeg, 0xDB);
             ASSERT_NE(dqt, std::string::npos);
             jpeg[dqt + 1] = 0x5B;
         },
         "маркер FF 5B со смещением "},
        {"stray bytes where a marker must be",
         [](std::string& jpeg) {
             const std::size_t dqt = FindSegment(jpeg, 0xDB);
             ASSERT_NE(dqt, std::string::npos);
             jpeg.insert(dqt, "\x01\x02", 2);
         },
         "байт 01 со смещением "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = Copy("commands/keywords.jpg", "img.jpg");
        std::string bytes = ReadFile(image);
        c.damage(bytes);
        WriteFile(image, bytes);
        const Outcome r = Run({image, "Exif/Image/Artist", "Never Written"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, image)) << r.err;
        EXPECT_TRUE(Contains(r.err, "JPEG нельзя переписать без риска для его изображения: ")) << r.err;
        EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
        EXPECT_EQ(ReadFile(image), bytes);
        EXPECT_TRUE(TrashFiles().empty());
        EXPECT_TRUE(fstest::ImiFiles(work).empty());
    }
}

} // namespace

// The picture of a JPEG as a rewrite must keep it: what counts as a change of
// the picture and what does not, on a real file changed byte by byte.
#include "ImageTestSupport.h"

#include "metadata/JpegLayout.h"

using namespace ZEVUza;
using namespace imagetest;

namespace {

// The offset of the first segment with this marker, walking the segments
// (an embedded thumbnail has markers of its own).
std::size_t FindMarker(const Bytes& jpeg, std::uint8_t marker)
{
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        if (jpeg[at + 1] == marker) {
            return at;
        }
        at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    }
    return std::string::npos;
}

TEST(JpegLayout, ChangesOfThePictureAreFoundAndMetadataChangesAreNot)
{
    const Bytes original = ReadBytes(Fixture("canon_eos_rebel_t4i.jpg"));
    JpegPicture picture;
    std::string problem;
    ASSERT_TRUE(ReadJpegPicture(original.data(), original.size(), picture, problem)) << problem;
    ASSERT_GT(picture.scanOffset, 0u);

    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
        bool samePicture;
    } cases[] = {
        {"a byte of the Exif block", [](Bytes& b) { b[FindMarker(b, 0xE1) + 40] ^= 0x01; }, true},
        {"a comment added before the tables",
         [](Bytes& b) {
             const Bytes comment = {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'};
             b.insert(b.begin() + 2, comment.begin(), comment.end());
         },
         true},
        {"fill bytes before a table", [](Bytes& b) { b.insert(b.begin() + FindMarker(b, 0xDB), 0xFF); }, true},
        {"a quantisation value", [](Bytes& b) { b[FindMarker(b, 0xDB) + 10] ^= 0x01; }, false},
        {"a Huffman table dropped",
         [](Bytes& b) {
             const std::size_t at = FindMarker(b, 0xC4);
             const std::size_t length = (b[at + 2] << 8) | b[at + 3];
             b.erase(b.begin() + at, b.begin() + at + 2 + length);
         },
         false},
        {"a byte of the scan data", [](Bytes& b) { b[b.size() - 100] ^= 0x01; }, false},
        {"a byte after the end of the picture", [](Bytes& b) { b.push_back(0x00); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed = original;
        c.change(changed);
        std::string difference;
        EXPECT_EQ(SameJpegPicture(original.data(), original.size(), changed.data(), changed.size(), difference),
                  c.samePicture)
            << difference;
        EXPECT_EQ(difference.empty(), c.samePicture) << difference;
    }
}

TEST(JpegLayout, FilesWhoseSegmentsCannotBeToldApartAreRefused)
{
    const Bytes original = ReadBytes(Fixture("canon_eos_rebel_t4i.jpg"));
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string problem;
    } cases[] = {
        {"no start marker", [](Bytes& b) { b[1] = 0xD9; }, "файл не начинается с маркера начала JPEG"},
        {"a reserved marker", [](Bytes& b) { b[FindMarker(b, 0xDB) + 1] = 0x5B; },
         "маркер FF 5B со смещением " + std::to_string(FindMarker(original, 0xDB)) + ", которого нет ни в одном JPEG"},
        {"no marker where one must be", [](Bytes& b) { b[FindMarker(b, 0xDB)] = 0x00; },
         "байт 00 со смещением " + std::to_string(FindMarker(original, 0xDB)) + " там, где должен быть маркер"},
        {"a segment past the end", [](Bytes& b) { b.resize(FindMarker(b, 0xDB) + 20); },
         "сегмент FF DB со смещением " + std::to_string(FindMarker(original, 0xDB)) + " выходит за конец файла"},
        {"no scan", [](Bytes& b) { b.resize(FindMarker(b, 0xDA)); }, "файл заканчивается до первого скана"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = original;
        c.damage(damaged);
        JpegPicture picture;
        std::string problem;
        EXPECT_FALSE(ReadJpegPicture(damaged.data(), damaged.size(), picture, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

} // namespace

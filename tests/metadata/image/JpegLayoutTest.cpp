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
    // Starts after the two-byte start marker; each step reads the marker pair and its two-byte
    // length, so four bytes must remain.
    std::size_t at = 2;
    // A byte other than FF where a marker should be ends the walk, so the search never runs into
    // scan data.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        if (jpeg[at + 1] == marker) {
            return at;
        }
        // The big-endian length counts its own two bytes but not the marker: length bytes 00 43
        // move `at` by 2 + 67 = 69.
        at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    }
    // npos when the walk ends without meeting the marker; the cases below index with the result
    // only for markers the fixture holds.
    return std::string::npos;
}

TEST(JpegLayout, ChangesOfThePictureAreFoundAndMetadataChangesAreNot)
{
    const Bytes original = ReadBytes(Fixture("canon_eos_rebel_t4i.jpg"));
    JpegPicture picture;
    std::string problem;
    // The unchanged fixture must parse, and its scan must lie past offset 0, before any change to
    // it can be judged.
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
             // Length 00 05 covers the two length bytes plus "abc", so the segment is 7 bytes in
             // all.
             const Bytes comment = {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'};
             // Offset 2 is just after the start marker, so every later segment shifts by 7 bytes.
             b.insert(b.begin() + 2, comment.begin(), comment.end());
         },
         true},
        {"fill bytes before a table", [](Bytes& b) { b.insert(b.begin() + FindMarker(b, 0xDB), 0xFF); }, true},
        {"a quantisation value", [](Bytes& b) { b[FindMarker(b, 0xDB) + 10] ^= 0x01; }, false},
        {"a Huffman table dropped",
         [](Bytes& b) {
             const std::size_t at = FindMarker(b, 0xC4);
             // Same length rule as FindMarker; erasing 2 + length bytes removes the whole segment,
             // marker included.
             const std::size_t length = (b[at + 2] << 8) | b[at + 3];
             b.erase(b.begin() + at, b.begin() + at + 2 + length);
         },
         false},
        {"a byte of the scan data", [](Bytes& b) { b[b.size() - 100] ^= 0x01; }, false},
        {"a byte after the end of the picture", [](Bytes& b) { b.push_back(0x00); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so no change leaks into the next case.
        Bytes changed = original;
        c.change(changed);
        std::string difference;
        EXPECT_EQ(SameJpegPicture(original.data(), original.size(), changed.data(), changed.size(), difference),
                  c.samePicture)
            << difference;
        // An explanation is written exactly when the pictures differ, so a "same" answer never
        // carries text and a "different" one always does.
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
        // The expected offsets are taken from the original; each damage is made at or after that
        // segment, so the offset in the message stays the same.
        EXPECT_FALSE(ReadJpegPicture(damaged.data(), damaged.size(), picture, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

// The file as exiv2 reads it for a clear: the segment of each cleared block
// left out, everything else byte for byte; refused where exiv2 would read the
// rest otherwise.
TEST(JpegLayout, ViewWithoutClearedBlocks)
{
    const Bytes original = ReadBytes(Fixture("nikon_d2h_photoshop_gps_xmp.jpg"));
    // Copies the marker, the length bytes and the payload of the segment at `at`.
    auto segment = [](const Bytes& b, std::size_t at) {
        return Bytes(b.begin() + at, b.begin() + at + 2 + ((b[at + 2] << 8) | b[at + 3]));
    };
    // This offset is reused below for `expected`; it stays valid because every viewed case leaves
    // the file unchanged.
    const std::size_t exifAt = FindMarker(original, 0xE1);
    ASSERT_NE(exifAt, std::string::npos);
    const Bytes exifSegment = segment(original, exifAt);
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
        bool exif, xmp;
        bool viewed;
    } cases[] = {
        {"Exif left out", [](Bytes&) {}, true, false, true},
        {"Exif and XMP left out", [](Bytes&) {}, true, true, true},
        {"nothing to leave out", [](Bytes&) {}, false, false, false},
        {"a second Exif segment",
         [&](Bytes& b) { b.insert(b.begin() + exifAt, exifSegment.begin(), exifSegment.end()); }, true, false, false},
        {"a comment after the frame header",
         [](Bytes& b) {
             const Bytes comment = {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'};
             // Insertion just before the first Huffman table, which the test's name places after
             // the frame header.
             b.insert(b.begin() + FindMarker(b, 0xC4), comment.begin(), comment.end());
         },
         true, false, false},
        {"a restart marker before the scan",
         [](Bytes& b) {
             // FF D0 has no length field; inserted before the first quantisation table, it makes
             // the view refuse.
             const Bytes rst = {0xFF, 0xD0};
             b.insert(b.begin() + FindMarker(b, 0xDB), rst.begin(), rst.end());
         },
         true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = original;
        c.change(file);
        std::vector<std::uint8_t> view;
        // When the view is refused, the result must also leave `view` empty.
        ASSERT_EQ(JpegWithoutReplacedBlocks(file.data(), file.size(), c.exif, c.xmp, view), c.viewed);
        if (!c.viewed) {
            EXPECT_TRUE(view.empty());
            continue;
        }
        // Exiv2 reads the view from memory: it must find no Exif, and XMP only where that was
        // kept.
        Exiv2::Image::AutoPtr read = Exiv2::ImageFactory::open(view.data(), static_cast<long>(view.size()));
        read->readMetadata();
        EXPECT_TRUE(read->exifData().empty());
        EXPECT_EQ(read->xmpData().empty(), c.xmp);
        Exiv2::Image::AutoPtr whole = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
        whole->readMetadata();
        // Leaving out the APP1 segments must not lose any Iptc entry or the comment.
        EXPECT_EQ(read->iptcData().size(), whole->iptcData().size());
        EXPECT_EQ(read->comment(), whole->comment());
        // Only the left-out segments are missing.
        Bytes expected = file;
        // The Exif segment is removed first; after that, the first APP1 left is taken as the XMP
        // segment.
        expected.erase(expected.begin() + exifAt, expected.begin() + exifAt + exifSegment.size());
        if (c.xmp) {
            const std::size_t xmpAt = FindMarker(expected, 0xE1);
            ASSERT_NE(xmpAt, std::string::npos);
            expected.erase(expected.begin() + xmpAt, expected.begin() + xmpAt + segment(expected, xmpAt).size());
        }
        // Byte-for-byte equality shows the view drops only the cleared segments and keeps
        // everything else.
        EXPECT_EQ(Bytes(view.begin(), view.end()), expected);
    }
}

} // namespace

/*
 * Tests CPicture decoding, JPEG encoding and resampling, and CPictureMemFile, on fixture images
 * and byte streams built here. The helpers read fixtures, build gradients and compare pixels. They
 * also forge PNG, TIFF and JPEG headers that declare sizes their data doesn't hold, or build a
 * CMYK JPEG with libjpeg. On success the decode tests check size and channels; on failure they
 * check the PictureError from GetLastError and that the picture is left invalid. The robustness
 * tests feed truncated, damaged and oversized input with stderr captured, so a decoder may fail
 * only through its error code and must print nothing.
 */
#include "platform/picture/Picture.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes. A file that doesn't open is a non-fatal failure, so the test goes
// on with what was read.
Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image of the fixtures by its file name.
Bytes ReadData(const std::string& name)
{
    return ReadFile(testsupport::ImageFixture(name));
}

// A picture whose samples follow a smooth pattern, so that lossy coding and
// resampling keep it recognisable.
CPicture MakeGradient(std::uint32_t width, std::uint32_t height, std::uint32_t channels = 3)
{
    CPicture picture;
    EXPECT_TRUE(picture.Create(width, height, channels));
    std::uint8_t* p = picture.GetBits();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Red runs from 0 at the left edge to 255 at the right: for width 3 the values are 0,
            // 127, 255. The max with 1 keeps a one-pixel side from dividing by zero. Green follows
            // y in the same way, blue stays 128, and alpha, when present, is opaque. Pixels are
            // written back to back, which assumes rows carry no padding beyond width × channels.
            p[0] = static_cast<std::uint8_t>(255 * x / std::max(width - 1, 1u));
            p[1] = static_cast<std::uint8_t>(255 * y / std::max(height - 1, 1u));
            p[2] = 128;
            if (channels == 4) {
                p[3] = 255;
            }
            p += channels;
        }
    }
    return picture;
}

double MeanAbsDifference(const CPicture& a, const CPicture& b)
{
    EXPECT_EQ(a.GetWidth(), b.GetWidth());
    EXPECT_EQ(a.GetHeight(), b.GetHeight());
    EXPECT_EQ(a.GetChannels(), b.GetChannels());
    // Compares every byte of stride × height, using a's layout for both pictures. An empty picture
    // gives 0 rather than a division by zero.
    const std::size_t n = a.GetStride() * a.GetHeight();
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += std::abs(int(a.GetBits()[i]) - int(b.GetBits()[i]));
    }
    return n == 0 ? 0 : sum / n;
}

// Bitwise CRC-32 as PNG chunks need it: start from all ones, shift right once per bit, and XOR the
// reflected polynomial only when the low bit was set. The expression 0u - (crc & 1u) is all ones
// when that bit is 1 and zero otherwise, so no branch is needed. The result is inverted at the
// end.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void PutBe32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Writes a PNG chunk: big-endian body length, four type letters, the body, then the CRC. The CRC
// covers the type and body but not the length, hence the separate typed buffer.
void PutChunk(Bytes& out, const char* type, const Bytes& body)
{
    PutBe32(out, static_cast<std::uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, Crc32(typed.data(), typed.size()));
}

// A well-formed PNG header declaring width x height RGB pixels, followed by a
// tiny IDAT: what a decompression bomb looks like to a decoder.
Bytes MakePngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    // After the two sides: 8 bits per sample, colour type 2 (RGB), then zeros for compression,
    // filter and no interlace.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    PutChunk(png, "IEND", {});
    return png;
}

void PutLe16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(Bytes& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// A little-endian grey TIFF of one strip declaring width x height pixels.
Bytes MakeTiffHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    // Each entry becomes a 12-byte IFD record: tag, type, count and a 4-byte value field.
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // Standard TIFF tags: width, length, 8 bits per sample, no compression, black-is-zero, strip
    // offset 200, one sample per pixel, all rows in one strip, and a strip byte count of 16.
    const std::vector<Entry> entries = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},      {259, 3, 1, 1},  {262, 3, 1, 1},
        {273, 4, 1, 200},   {277, 3, 1, 1},      {278, 4, 1, height}, {279, 4, 1, 16},
    };
    // "II" and 42 mark a little-endian TIFF, and the first IFD follows at offset 8.
    Bytes tiff = {'I', 'I', 42, 0};
    PutLe32(tiff, 8);
    PutLe16(tiff, static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        PutLe16(tiff, e.tag);
        PutLe16(tiff, e.type);
        PutLe32(tiff, e.count);
        // A SHORT (type 3) fills the first two bytes of the value field, padded with zero; a LONG
        // fills all four.
        if (e.type == 3) {
            PutLe16(tiff, static_cast<std::uint16_t>(e.value));
            PutLe16(tiff, 0);
        } else {
            PutLe32(tiff, e.value);
        }
    }
    // A zero next-IFD offset ends the chain. The IFD ends at 8 + 2 + 9 × 12 + 4 = 122 bytes.
    // Padding with 0x55 up to 216 leaves 16 bytes at offset 200: exactly the pixels of a 4 × 4
    // grey image, and far too few for the large sizes declared.
    PutLe32(tiff, 0);
    tiff.resize(216, 0x55);
    return tiff;
}

// The JPEG with its frame header changed to declare width x height (the
// segments before it, such as an Exif thumbnail, are skipped).
Bytes PatchJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height)
{
    // Starts after the two-byte start-of-image marker and walks segments while each begins with
    // 0xFF, skipping the marker plus its big-endian length. The i + 9 bound keeps the frame-header
    // reads in range.
    std::size_t i = 2;
    while (i + 9 < jpeg.size() && jpeg[i] == 0xFF) {
        const std::uint8_t marker = jpeg[i + 1];
        // 0xC0 and 0xC2 are the baseline and progressive frame headers. After the marker come the
        // length (2 bytes) and precision (1), then height and width, two big-endian bytes each, at
        // i + 5 to i + 8.
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        i += 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A 16 x 16 CMYK JPEG with an Adobe marker (as Photoshop writes them: ink
// values inverted, 255 = no ink) whose left half is red and right half white.
Bytes MakeCmykJpeg()
{
    // libjpeg writes into a buffer it allocates through jpeg_mem_dest. The buffer is copied out
    // and released with free after the compressor is destroyed.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    // Size, components and colour space must be set before jpeg_set_defaults, which chooses its
    // defaults from in_color_space.
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::uint8_t row[16 * 4];
    for (int x = 0; x < 16; ++x) {
        const bool red = x < 8;
        row[x * 4 + 0] = 255;           // no cyan
        row[x * 4 + 1] = red ? 0 : 255; // full magenta on the left
        row[x * 4 + 2] = red ? 0 : 255; // full yellow on the left
        row[x * 4 + 3] = 255;           // no black
    }
    // The same row is written for all 16 scanlines, so every row splits between red and white at
    // column 8.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW pointer = row;
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// One fixture's expected detected format and decoded shape.
struct FixtureCase {
    const char* name;
    PictureFormat format;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channels;
};

const FixtureCase kFixtures[] = {
    {"canon_eos_rebel_t4i.jpg", PictureFormat::Jpeg, 8, 8, 3},
    {"canon_eos_rebel_t4i_progressive.jpg", PictureFormat::Jpeg, 8, 8, 3},
    {"orientation_1.jpg", PictureFormat::Jpeg, 50, 50, 3},
    {"iptc_icc_xmp_irb.jpg", PictureFormat::Jpeg, 200, 145, 3},
    {"exif_xmp_1x1.jpg", PictureFormat::Jpeg, 1, 1, 3},
    {"exif2c08_eXIf.png", PictureFormat::Png, 32, 32, 3},
    {"ztxt_rawexif_itxt_xmp.png", PictureFormat::Png, 201, 86, 4},
    {"minimal_valid_baseline_BigEndian.tiff", PictureFormat::Tiff, 20, 10, 3},
    {"minimal_valid_tiled.tiff", PictureFormat::Tiff, 20, 10, 3},
    {"olympus_c50z_mn.tif", PictureFormat::Tiff, 8, 8, 3},
    {"goexif_sample1.tif", PictureFormat::Tiff, 1728, 2376, 3},
    {"canon_t4i_meta.jp2", PictureFormat::Jpeg2000, 16, 16, 3},
};

TEST(PictureDecode, EveryFixtureFormatDecodesWithDetection)
{
    // Each fixture must be detected as its listed format and decode without error. Decoding with
    // the format named must match the detected decode byte for byte (mean difference exactly 0).
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        const Bytes data = ReadData(c.name);
        EXPECT_EQ(CPicture::DetectFormat(data.data(), data.size()), c.format);
        CPicture picture;
        ASSERT_TRUE(picture.Decode(data.data(), data.size())) << picture.GetLastErrorText();
        EXPECT_TRUE(picture.IsValid());
        EXPECT_EQ(picture.GetWidth(), c.width);
        EXPECT_EQ(picture.GetHeight(), c.height);
        EXPECT_EQ(picture.GetChannels(), c.channels);
        EXPECT_EQ(picture.GetSourceFormat(), c.format);
        EXPECT_EQ(picture.GetLastError(), PictureError::None);

        // Decoding with the format named gives the same picture.
        CPicture named;
        ASSERT_TRUE(named.Decode(data.data(), data.size(), c.format));
        EXPECT_EQ(MeanAbsDifference(picture, named), 0.0);
    }
}

TEST(PictureDecode, PixelsAreThoseOfTheFile)
{
    // A bilevel fax page: white paper (WhiteIsZero) with black text.
    const Bytes fax = ReadData("goexif_sample1.tif");
    CPicture page;
    ASSERT_TRUE(page.Decode(fax.data(), fax.size()));
    std::size_t white = 0, black = 0;
    // Steps over the pixels three bytes at a time, which assumes the fax decodes to 3 packed
    // channels. Every pixel must be pure black or pure white. White must outnumber black more than
    // tenfold, which would fail if WhiteIsZero were read the wrong way round.
    for (std::size_t i = 0; i < page.GetStride() * page.GetHeight(); i += 3) {
        const std::uint8_t* p = page.GetBits() + i;
        EXPECT_TRUE((p[0] == 0 || p[0] == 255) && p[0] == p[1] && p[1] == p[2]);
        (p[0] == 255 ? white : black)++;
    }
    EXPECT_GT(white, 10 * black);
    EXPECT_GT(black, 0u);

    // Bytes named as another format than they are: refused.
    CPicture wrong;
    // Naming the format skips detection, so TIFF bytes forced through the JPEG decoder must fail
    // as Corrupt, not UnknownFormat.
    EXPECT_FALSE(wrong.Decode(fax.data(), fax.size(), PictureFormat::Jpeg));
    EXPECT_EQ(wrong.GetLastError(), PictureError::Corrupt);
    EXPECT_FALSE(wrong.IsValid());
}

TEST(PictureDecode, CmykJpegBecomesRgb)
{
    const Bytes jpeg = MakeCmykJpeg();
    CPicture picture;
    ASSERT_TRUE(picture.Decode(jpeg.data(), jpeg.size())) << picture.GetLastErrorText();
    ASSERT_EQ(picture.GetChannels(), 3u);
    // Samples at row 8, columns 2 and 13, lie away from the colour edge at column 8, where JPEG
    // coding blurs the two halves together.
    const std::uint8_t* left = picture.GetBits() + picture.GetStride() * 8 + 2 * 3;
    const std::uint8_t* right = picture.GetBits() + picture.GetStride() * 8 + 13 * 3;
    EXPECT_GT(left[0], 235);
    EXPECT_LT(left[1], 20);
    EXPECT_LT(left[2], 20);
    EXPECT_GT(right[0], 235);
    EXPECT_GT(right[1], 235);
    EXPECT_GT(right[2], 235);
}

TEST(PictureDecode, UnknownAndEmptyInputAreRefused)
{
    CPicture picture;
    // No data gives NoData, and bytes with an unrecognised signature give UnknownFormat. In both
    // cases the picture stays empty, with width 0.
    EXPECT_FALSE(picture.Decode(nullptr, 0));
    EXPECT_EQ(picture.GetLastError(), PictureError::NoData);
    const std::string text = "GIF89a not a format this layer decodes";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(CPicture::DetectFormat(bytes, text.size()), PictureFormat::Unknown);
    EXPECT_FALSE(picture.Decode(bytes, text.size()));
    EXPECT_EQ(picture.GetLastError(), PictureError::UnknownFormat);
    EXPECT_FALSE(picture.IsValid());
    EXPECT_EQ(picture.GetWidth(), 0u);

    // A failed decode empties a picture that held one.
    const Bytes jpeg = ReadData("orientation_1.jpg");
    ASSERT_TRUE(picture.Decode(jpeg.data(), jpeg.size()));
    // Only the first 100 bytes of a good JPEG: the decode fails, and the earlier picture must not
    // survive the failure.
    EXPECT_FALSE(picture.Decode(jpeg.data(), 100));
    EXPECT_FALSE(picture.IsValid());
}

TEST(PictureDecode, HugeDeclaredSizesAreRefusedBeforeAllocating)
{
    struct Case {
        const char* what;
        Bytes data;
        bool libraryRefuses; // refused by the library itself before we see a size
    };
    // Each case declares far more than its data holds; the 400000 × 1 PNG has a small area but one
    // very long side. The library itself refuses the all-ones TIFF, so that case needs only some
    // error. Every other case must report TooLarge.
    const Case cases[] = {
        {"png 100000 x 100000", MakePngHeaderOnly(100000, 100000), false},
        {"png 400000 x 1", MakePngHeaderOnly(400000, 1), false},
        {"tiff 100000 x 100000", MakeTiffHeaderOnly(100000, 100000), false},
        {"tiff 4294967295 x 4294967295", MakeTiffHeaderOnly(0xFFFFFFFFu, 0xFFFFFFFFu), true},
        {"jpeg 60000 x 60000", PatchJpegSize(ReadData("orientation_1.jpg"), 60000, 60000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPicture picture;
        EXPECT_FALSE(picture.Decode(c.data.data(), c.data.size()));
        if (c.libraryRefuses) {
            EXPECT_NE(picture.GetLastError(), PictureError::None);
        } else {
            EXPECT_EQ(picture.GetLastError(), PictureError::TooLarge) << picture.GetLastErrorText();
        }
        EXPECT_FALSE(picture.IsValid());
    }
    // The crafted headers themselves are sound: at a small size they decode.
    CPicture small;
    // A 4 × 4 grey image needs 16 bytes, exactly the strip the forged TIFF carries, so this
    // success shows the large cases fail on their size alone.
    const Bytes tiff = MakeTiffHeaderOnly(4, 4);
    EXPECT_TRUE(small.Decode(tiff.data(), tiff.size())) << small.GetLastErrorText();
}

// A chunk before the image data that declares 1.9 GB in a small file: refused
// without libpng taking that memory.
TEST(PictureDecode, PngChunkLongerThanTheData)
{
    Bytes png = ReadData("exif2c08_eXIf.png");
    std::size_t position = 8;
    bool found = false;
    // Walks chunks from just after the 8-byte signature. Each chunk takes 4 length + 4 type + body
    // + 4 CRC = length + 12 bytes. Only the top byte of the eXIf length is overwritten, so the
    // CRC, which doesn't cover the length, stays correct.
    while (position + 8 <= png.size()) {
        const std::size_t length = std::size_t{png[position]} << 24 | std::size_t{png[position + 1]} << 16
                                   | std::size_t{png[position + 2]} << 8 | png[position + 3];
        if (std::memcmp(png.data() + position + 4, "eXIf", 4) == 0) {
            png[position] = 0x75; // 0x75xxxxxx bytes
            found = true;
            break;
        }
        position += length + 12;
    }
    ASSERT_TRUE(found);
    CPicture picture;
    EXPECT_FALSE(picture.Decode(png.data(), png.size()));
    EXPECT_EQ(picture.GetLastError(), PictureError::Corrupt);
}

TEST(PictureDecode, TheLimitHoldsForEveryFormat)
{
    for (const FixtureCase& c : kFixtures) {
        // The 1 × 1 fixture is skipped, since one pixel less would be a limit of 0.
        if (c.width * c.height < 2) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const Bytes data = ReadData(c.name);
        CPicture picture;
        // A limit one pixel under the area must give TooLarge, and a limit equal to it must
        // decode, so the limit is inclusive. The same picture is reused after the failure.
        picture.SetMaxPixels(std::uint64_t{c.width} * c.height - 1);
        EXPECT_FALSE(picture.Decode(data.data(), data.size()));
        EXPECT_EQ(picture.GetLastError(), PictureError::TooLarge);
        picture.SetMaxPixels(std::uint64_t{c.width} * c.height);
        EXPECT_TRUE(picture.Decode(data.data(), data.size()));
    }
}

TEST(PictureDecode, BadFilesAreRefusedOrDecodedQuietly)
{
    std::size_t files = 0;
    // Every file in images/bad is tried. Whatever the outcome, nothing may reach stderr.
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::FixturePath("images/bad"))) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes data = ReadFile(entry.path());
        CPicture picture;
        testing::internal::CaptureStderr();
        const bool ok = picture.Decode(data.data(), data.size());
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, "") << "a decoder printed";
        if (ok) {
            EXPECT_TRUE(picture.IsValid());
            // A success must have rows packed at width × channels bytes.
            EXPECT_EQ(picture.GetStride() * picture.GetHeight(),
                      picture.GetWidth() * picture.GetHeight() * picture.GetChannels());
        } else {
            EXPECT_NE(picture.GetLastError(), PictureError::None);
            EXPECT_FALSE(picture.IsValid());
        }
        ++files;
    }
    // The folder was read (it grows as damaged files are found).
    EXPECT_GE(files, 8u);
}

// Every prefix length of the small fixtures (a step through the larger ones):
// refused or decoded, never a crash, a hang or output.
TEST(PictureDecode, TruncatedBuffers)
{
    for (const FixtureCase& c : kFixtures) {
        // Fixtures above 100000 pixels are skipped; of those listed, only the 1728 × 2376 fax is
        // that large.
        if (c.width * c.height > 100000) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const Bytes data = ReadData(c.name);
        // About 300 prefix lengths per file: a 30000-byte file is cut every 100 bytes, a file
        // under 600 bytes at every byte. Length 0 is tried; the full length isn't.
        const std::size_t step = std::max<std::size_t>(1, data.size() / 300);
        testing::internal::CaptureStderr();
        for (std::size_t length = 0; length < data.size(); length += step) {
            Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
            CPicture picture;
            // A prefix that still decodes must report the full declared size.
            if (picture.Decode(cut.data(), cut.size())) {
                EXPECT_EQ(picture.GetWidth(), c.width) << length;
                EXPECT_EQ(picture.GetHeight(), c.height) << length;
            } else {
                EXPECT_NE(picture.GetLastError(), PictureError::None);
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// Bytes changed at random places in each small fixture.
TEST(PictureDecode, DamagedBytes)
{
    // A linear congruential generator with a fixed seed damages the same bytes on every run.
    // Shifting off the low 8 bits drops the bits with the shortest periods.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const FixtureCase& c : kFixtures) {
        if (c.width * c.height > 100000) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const Bytes data = ReadData(c.name);
        testing::internal::CaptureStderr();
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = data;
            // From 1 to 8 bytes per round, each at a random index and set to a random value, over
            // 150 rounds per fixture.
            const int changes = 1 + static_cast<int>(next() % 8);
            for (int k = 0; k < changes; ++k) {
                damaged[next() % damaged.size()] = static_cast<std::uint8_t>(next());
            }
            CPicture picture;
            // The limit keeps damaged size fields from asking for huge decodes, and any success
            // must stay within it.
            picture.SetMaxPixels(4'000'000);
            if (picture.Decode(damaged.data(), damaged.size())) {
                EXPECT_TRUE(picture.IsValid());
                EXPECT_LE(std::uint64_t{picture.GetWidth()} * picture.GetHeight(), 4'000'000u);
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(PictureEncode, OwnJpegDecodesAgainWithTheSameSizeAndPixels)
{
    // Sizes include 1 × 1 and sides that aren't multiples of 8, so partial JPEG blocks get coded.
    const std::array<std::array<std::uint32_t, 2>, 4> sizes = {{{64, 48}, {17, 9}, {1, 1}, {300, 7}}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        const CPicture source = MakeGradient(size[0], size[1]);
        Bytes jpeg;
        ASSERT_TRUE(source.EncodeJpeg(jpeg, 90));
        ASSERT_GT(jpeg.size(), 100u);
        EXPECT_EQ(CPicture::DetectFormat(jpeg.data(), jpeg.size()), PictureFormat::Jpeg);
        CPicture decoded;
        ASSERT_TRUE(decoded.Decode(jpeg.data(), jpeg.size()));
        EXPECT_EQ(decoded.GetWidth(), size[0]);
        EXPECT_EQ(decoded.GetHeight(), size[1]);
        // Blue is fixed at 128 while red spans 0 to 255, so swapping them would push the mean
        // difference far past 6.
        EXPECT_LT(MeanAbsDifference(source, decoded), 6.0); // channels in order, not swapped
    }

    // A decoded file encodes at the quality set; lower quality, fewer bytes.
    const Bytes file = ReadData("iptc_icc_xmp_irb.jpg");
    CPicture picture;
    ASSERT_TRUE(picture.Decode(file.data(), file.size()));
    // EncodeJpeg without a quality uses the one set here; the explicit 95 overrides it for that
    // call.
    picture.SetJpegQuality(50);
    EXPECT_EQ(picture.GetJpegQuality(), 50);
    Bytes at50, at95;
    ASSERT_TRUE(picture.EncodeJpeg(at50));
    ASSERT_TRUE(picture.EncodeJpeg(at95, 95));
    EXPECT_LT(at50.size(), at95.size());
    CPicture again;
    ASSERT_TRUE(again.Decode(at50.data(), at50.size()));
    EXPECT_EQ(again.GetWidth(), 200u);
    EXPECT_EQ(again.GetHeight(), 145u);
    EXPECT_LT(MeanAbsDifference(picture, again), 8.0);
}

TEST(PictureEncode, TransparencyIsComposedOverWhiteAndEmptyPicturesAreRefused)
{
    CPicture clear;
    ASSERT_TRUE(clear.Create(16, 16, 4)); // all samples 0: transparent black
    Bytes jpeg;
    ASSERT_TRUE(clear.EncodeJpeg(jpeg, 90));
    CPicture decoded;
    ASSERT_TRUE(decoded.Decode(jpeg.data(), jpeg.size()));
    EXPECT_EQ(decoded.GetChannels(), 3u);
    // A first sample near 255 shows the zero alpha was composed over white, not dropped to black.
    EXPECT_GT(decoded.GetBits()[0], 250);

    CPicture empty;
    Bytes untouched = {1, 2, 3};
    // EncodeJpeg on a picture that was never created fails with NotValid and leaves the output
    // vector as it was.
    EXPECT_FALSE(empty.EncodeJpeg(untouched));
    EXPECT_EQ(empty.GetLastError(), PictureError::NotValid);
    EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
}

TEST(PictureResample, SizesAndContent)
{
    const CPicture source = MakeGradient(3000, 2000);
    CPicture small;
    ASSERT_TRUE(source.Resample(160, 106, small));
    EXPECT_EQ(small.GetWidth(), 160u);
    EXPECT_EQ(small.GetHeight(), 106u);
    EXPECT_EQ(small.GetChannels(), 3u);
    EXPECT_EQ(source.GetWidth(), 3000u); // the source is unchanged
    // The gradient survives: left edge dark, right edge bright, blue constant.
    const std::uint8_t* row = small.GetBits() + small.GetStride() * 53;
    EXPECT_LT(row[0], 8);
    EXPECT_GT(row[159 * 3], 247);
    for (std::uint32_t x = 0; x < 160; ++x) {
        EXPECT_NEAR(row[x * 3 + 2], 128, 1);
    }

    // Enlarging, and odd sizes, both ways round.
    const std::array<std::array<std::uint32_t, 2>, 4> sizes = {{{1, 1}, {7000, 3}, {3, 900}, {160, 160}}};
    // A 4-channel source is enlarged to extreme shapes, such as 7000 × 3 and 3 × 900, and the
    // channel count must carry over.
    const CPicture tiny = MakeGradient(20, 30, 4);
    for (const auto& size : sizes) {
        CPicture out;
        ASSERT_TRUE(tiny.Resample(size[0], size[1], out));
        EXPECT_EQ(out.GetWidth(), size[0]);
        EXPECT_EQ(out.GetHeight(), size[1]);
        EXPECT_EQ(out.GetChannels(), 4u);
    }

    // A flat picture stays flat (no ringing at the edges).
    CPicture flat;
    ASSERT_TRUE(flat.Create(37, 23, 3));
    std::memset(flat.GetBits(), 200, flat.GetStride() * flat.GetHeight());
    CPicture flatOut;
    ASSERT_TRUE(flat.Resample(91, 11, flatOut));
    // Every output byte must stay exactly 200, which needs filter weights that sum to one with no
    // overshoot at the edges.
    for (std::size_t i = 0; i < flatOut.GetStride() * flatOut.GetHeight(); ++i) {
        ASSERT_EQ(flatOut.GetBits()[i], 200);
    }

    // Into itself.
    CPicture self = MakeGradient(40, 40);
    // Source and destination are the same object, so Resample must finish reading before it
    // replaces the pixels.
    ASSERT_TRUE(self.Resample(10, 20, self));
    EXPECT_EQ(self.GetWidth(), 10u);
    EXPECT_EQ(self.GetHeight(), 20u);
}

TEST(PictureResample, RefusedWithoutPictureOrSize)
{
    CPicture empty, out;
    // No picture gives NotValid, a zero side InvalidArgument, and a side above kMaxSide TooLarge.
    // The error is stored on the source even though it is const, and out stays invalid.
    EXPECT_FALSE(empty.Resample(10, 10, out));
    EXPECT_EQ(empty.GetLastError(), PictureError::NotValid);
    const CPicture source = MakeGradient(10, 10);
    EXPECT_FALSE(source.Resample(0, 10, out));
    EXPECT_EQ(source.GetLastError(), PictureError::InvalidArgument);
    EXPECT_FALSE(source.Resample(CPicture::kMaxSide + 1, 1, out));
    EXPECT_EQ(source.GetLastError(), PictureError::TooLarge);
    EXPECT_FALSE(out.IsValid());
}

TEST(PictureDecode, ReducedScaleJpeg)
{
    const Bytes file = ReadData("iptc_icc_xmp_irb.jpg"); // 200 x 145
    struct Case {
        std::uint32_t minWidth, minHeight, width, height;
    };
    // Each case gives minimum sizes, and the result is the smallest M/8 scale of 200 × 145 that
    // meets both, with sides rounded up. 1/8 gives 25 × 19 (145/8 = 18.1), so a minimum width of
    // 26 moves to 2/8, 50 × 37. 160 needs 7/8 (175 × 127), since 6/8 gives only 150. 199 needs
    // full size, and minimums larger than the file don't enlarge it.
    const Case cases[] = {
        {20, 10, 25, 19},     // 1/8
        {25, 19, 25, 19},     // exactly 1/8
        {26, 10, 50, 37},     // 2/8
        {160, 106, 175, 127}, // 7/8
        {199, 1, 200, 145},   // full size
        {1000, 1000, 200, 145},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minWidth) + "x" + std::to_string(c.minHeight));
        CPicture picture;
        ASSERT_TRUE(picture.DecodeScaled(file.data(), file.size(), PictureFormat::Detect, c.minWidth, c.minHeight));
        EXPECT_EQ(picture.GetWidth(), c.width);
        EXPECT_EQ(picture.GetHeight(), c.height);
        EXPECT_EQ(picture.GetSourceWidth(), 200u);
        EXPECT_EQ(picture.GetSourceHeight(), 145u);
    }

    // The reduced picture looks like the full one reduced.
    CPicture full, reduced, expected;
    ASSERT_TRUE(full.Decode(file.data(), file.size()));
    ASSERT_TRUE(reduced.DecodeScaled(file.data(), file.size(), PictureFormat::Jpeg, 50, 37));
    ASSERT_TRUE(full.Resample(reduced.GetWidth(), reduced.GetHeight(), expected));
    // The reduced decode may differ from a full decode resampled down by a mean of under 12 per
    // sample.
    EXPECT_LT(MeanAbsDifference(reduced, expected), 12.0);

    // A JPEG too large at full size may be decoded reduced within the limit.
    const Bytes big = PatchJpegSize(ReadData("orientation_1.jpg"), 4000, 4000);
    CPicture limited;
    // The patched header declares 4000 × 4000 = 16 million pixels, over the limit of one million.
    // At 1/8 the size is 500 × 500 = 250000, within it, so the scaled decode must succeed and
    // print nothing.
    limited.SetMaxPixels(1'000'000);
    EXPECT_FALSE(limited.Decode(big.data(), big.size()));
    EXPECT_EQ(limited.GetLastError(), PictureError::TooLarge);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(limited.DecodeScaled(big.data(), big.size(), PictureFormat::Detect, 500, 500));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(limited.GetWidth(), 500u);

    // A progressive JPEG keeps every coefficient of its full size in memory:
    // one declaring 60000 x 60000 is refused even when wanted small, without
    // taking that memory.
    const Bytes progressive = PatchJpegSize(ReadData("canon_eos_rebel_t4i_progressive.jpg"), 60000, 60000);
    CPicture bomb;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bomb.DecodeScaled(progressive.data(), progressive.size(), PictureFormat::Detect, 100, 100));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(bomb.GetLastError(), PictureError::None);

    // Other formats decode at full size.
    const Bytes png = ReadData("exif2c08_eXIf.png");
    CPicture whole;
    // A PNG ignores the minimums and decodes at its full 32 pixels wide.
    ASSERT_TRUE(whole.DecodeScaled(png.data(), png.size(), PictureFormat::Detect, 4, 4));
    EXPECT_EQ(whole.GetWidth(), 32u);
}

// A progressive JPEG whose last scan repeats thousands of times: each scan
// costs a pass over the picture, so the count is bounded.
TEST(PictureDecode, EndlessScansAreRefused)
{
    const Bytes jpeg = ReadData("canon_eos_rebel_t4i_progressive.jpg");
    // The last scan: from its SOS marker to the end-of-image marker.
    std::size_t lastScan = 0;
    std::size_t i = 2;
    while (i + 4 < jpeg.size() && jpeg[i] == 0xFF) {
        if (jpeg[i + 1] == 0xDA) {
            lastScan = i;
            // Skip the entropy-coded data up to the next marker.
            std::size_t j = i + 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
            // Entropy-coded data carries no length, so bytes are scanned up to the next 0xFF that
            // is neither stuffing (0xFF 0x00) nor a restart marker 0xD0 to 0xD7.
            while (j + 1 < jpeg.size()
                   && !(jpeg[j] == 0xFF && jpeg[j + 1] != 0 && (jpeg[j + 1] < 0xD0 || jpeg[j + 1] > 0xD7))) {
                ++j;
            }
            i = j;
        } else if (jpeg[i + 1] == 0xD9) {
            break;
        } else {
            i += 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
        }
    }
    ASSERT_GT(lastScan, 0u);
    ASSERT_TRUE(jpeg[i] == 0xFF && jpeg[i + 1] == 0xD9);
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan),
                     jpeg.begin() + static_cast<std::ptrdiff_t>(i));
    // The file up to its end-of-image marker, then 5000 copies of the last scan, then a new
    // end-of-image marker.
    Bytes endless(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(i));
    for (int k = 0; k < 5000; ++k) {
        endless.insert(endless.end(), scan.begin(), scan.end());
    }
    endless.insert(endless.end(), {0xFF, 0xD9});

    CPicture picture;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(picture.Decode(endless.data(), endless.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The decoder must stop with Corrupt and some error text, and print nothing.
    EXPECT_EQ(picture.GetLastError(), PictureError::Corrupt);
    EXPECT_NE(picture.GetLastErrorText(), "");
}

TEST(PictureMemFile, ErrorWithoutBuffer)
{
    CPictureMemFile file;
    // With no buffer attached the file reports an error. Attaching 3 bytes clears it and sets the
    // size. A null pointer with a nonzero size sets the error again, with a size of 0, not 10.
    EXPECT_TRUE(file.IsError());
    const std::uint8_t bytes[3] = {1, 2, 3};
    file.Attach(bytes, sizeof bytes);
    EXPECT_FALSE(file.IsError());
    EXPECT_EQ(file.GetSize(), 3u);
    file.Attach(nullptr, 10);
    EXPECT_TRUE(file.IsError());
    EXPECT_EQ(file.GetSize(), 0u);
}

} // namespace

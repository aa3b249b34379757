// Damaged files: every one opens, reads or is refused with a result code, and
// a write never silently drops a directory exiv2 could not read.
#include "ImageTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cstring>

using namespace ZEVUza;
using namespace imagetest;

namespace {

class ImageBad : public ImageTest {};

TEST_F(ImageBad, EveryDamagedFileGivesAResult)
{
    // What exiv2 reports is kept with the image, never printed.
    ::testing::internal::CaptureStderr();
    for (const auto& item : fs::directory_iterator(fs::path(ZANDREL_TEST_DATA) / "images" / "bad")) {
        const std::string name = item.path().filename().string();
        SCOPED_TRACE(name);
        const std::string path = CopyFixture("bad/" + name, name);
        const Bytes original = ReadBytes(path);
        HRESULT hr = S_OK;
        CImiPtr<CImiImage> image = Registry().OpenImage(path, &hr);
        if (!image) {
            EXPECT_TRUE(hr == E_IMI_UNKNOWN_FORMAT || hr == E_IMI_IMAGE_NOT_OPEN) << std::hex << hr;
            continue;
        }
        hr = image->ReadMetadata();
        EXPECT_TRUE(hr == S_OK || hr == E_IMI_NO_METADATA) << std::hex << hr;
        ASSERT_TRUE(image->GetMetadata());
        EXPECT_GE(image->GetMetadata()->GetItemCount(1), 8);
        CPicture picture;
        hr = image->DecodeImage(picture);
        EXPECT_TRUE(hr == S_OK || hr == E_IMI_DECODE_FAILED);

        // A write succeeds or fails with a code, and a failed one leaves
        // the target empty.
        image->GetMetadata()->SetAllModified(true);
        const std::string out = (scratch / ("out_" + name)).string();
        hr = image->SaveToFile(out.c_str());
        if (FAILED(hr)) {
            EXPECT_TRUE(hr == E_IMI_WRITE_FAILED || hr == E_IMI_WRITE_NOT_SUPPORTED) << std::hex << hr;
            EXPECT_EQ(fs::file_size(out), 0u);
        }
        image.Release();
        EXPECT_EQ(ReadBytes(path), original);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The position of IFD0's entry count in a JPEG's Exif block.
std::size_t Ifd0CountOffset(const Bytes& jpeg)
{
    static const char kExif[] = "Exif\0\0";
    for (std::size_t i = 0; i + 14 < jpeg.size(); ++i) {
        if (std::memcmp(&jpeg[i], kExif, 6) == 0 && jpeg[i + 6] == 'I' && jpeg[i + 7] == 'I') {
            const std::size_t tiff = i + 6;
            const std::uint32_t offset = jpeg[tiff + 4] | jpeg[tiff + 5] << 8 | jpeg[tiff + 6] << 16
                                         | static_cast<std::uint32_t>(jpeg[tiff + 7]) << 24;
            return tiff + offset;
        }
    }
    return 0;
}

TEST_F(ImageBad, DirectoryExiv2CouldNotReadBlocksTheWrite)
{
    // IFD0 claims 0xFFF0 entries: exiv2 drops the directory (dates, GPS,
    // thumbnail) and would write the file back without it.
    const std::string path = CopyFixture("nikon_d2h_photoshop_gps_xmp.jpg", "damaged.jpg");
    Bytes bytes = ReadBytes(path);
    const std::size_t at = Ifd0CountOffset(bytes);
    ASSERT_NE(at, 0u);
    bytes[at] = 0xF0;
    bytes[at + 1] = 0xFF;
    WriteBytes(path, bytes);

    CImiPtr<CImiImage> image = OpenRead(path);
    ASSERT_TRUE(image);
    ASSERT_FALSE(image->GetReadMessages().empty());
    EXPECT_NE(image->GetReadMessages().front().find("considered invalid"), std::string::npos);
    CImiMetadata copy(*image->GetMetadata());
    copy.SetAllModified(false);
    ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/Artist"), "Someone"));
    image->GetMetadata()->ApplyChanges(copy);
    const std::string out = (scratch / "out.jpg").string();
    EXPECT_EQ(image->SaveToFile(out.c_str()), E_IMI_WRITE_FAILED);
    EXPECT_NE(image->GetLastErrorText().find("Image"), std::string::npos) << image->GetLastErrorText();
    EXPECT_EQ(fs::file_size(out), 0u);

    // Clearing the Exif block on purpose is still possible.
    image->ClearExif();
    EXPECT_EQ(image->SaveToFile(out.c_str()), S_OK);
    EXPECT_GT(fs::file_size(out), 0u);

    // A maker note exiv2 could not read is kept as raw bytes, whose values
    // are found through offsets from the start of the Exif block: a new tag
    // would move it; a value of the same size is written in place, where
    // exiv2 cuts the maker note's count to its 12-byte header.
    const std::string sony = CopyFixture("sony_dsc_s600.jpg");
    const Bytes sonyBytes = ReadBytes(sony);
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"/Exif/Image/Artist", "Someone"},
        {"/Exif/Image/DateTime", "2011:07:09 05:45:25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CImiPtr<CImiImage> sonyImage = OpenRead(sony);
        ASSERT_TRUE(sonyImage);
        EXPECT_FALSE(sonyImage->GetReadMessages().empty());
        CImiMetadata sonyCopy(*sonyImage->GetMetadata());
        sonyCopy.SetAllModified(false);
        ASSERT_TRUE(sonyCopy.SetValueFromText(Key(c.path), c.text));
        sonyImage->GetMetadata()->ApplyChanges(sonyCopy);
        // The prepared write names the maker note in the string table's
        // words, with exiv2's own reason.
        const std::vector<std::string>& read = sonyImage->GetReadMessages();
        const auto sony1 = std::find_if(read.begin(), read.end(), [](const std::string& line) {
            return line.rfind("Error: ", 0) == 0 && line.find("Directory Sony1") != std::string::npos;
        });
        ASSERT_NE(sony1, read.end());
        bool unchanged = true;
        EXPECT_EQ(sonyImage->PrepareWrite(unchanged), E_IMI_WRITE_FAILED);
        EXPECT_EQ(sonyImage->GetLastErrorText(), FormatResString(ResId::IDS_MAKER_NOTE_UNREADABLE, {sony1->substr(7)}));
        const std::string sonyOut = (scratch / "sony_out.jpg").string();
        EXPECT_EQ(sonyImage->SaveToFile(sonyOut.c_str()), E_IMI_WRITE_FAILED);
        EXPECT_NE(sonyImage->GetLastErrorText().find("Directory Sony1"), std::string::npos)
            << sonyImage->GetLastErrorText();
        EXPECT_EQ(fs::file_size(sonyOut), 0u);
        sonyImage->Close();
        EXPECT_EQ(ReadBytes(sony), sonyBytes);
    }
}

} // namespace

// Opening a file for the window mode: the camera list learns new cameras and
// gives known ones their 35-mm focal length, in the read set only.
#include "UiBaseTestSupport.h"

#include "metadata/ImiMetadata.h"
#include "metadata/ImiVarNumeric.h"
#include "ui/model/OpenFileMetadata.h"

using namespace uibase;
using namespace ZEVUza;

namespace {

using OpenFileMetadataTest = UiBaseTest;

// Writes a 64x48 JPEG whose EXIF make and model come from the arguments, with a fixed focal length
// of 50/1 and one IPTC and one XMP field. It returns the path, so a call can feed straight into
// OpenFileMetadata. A failed write is reported with the helper's error text, but the path is still
// returned.
std::string MakeCameraJpeg(const std::string& path, const std::string& make, const std::string& model)
{
    std::string error;
    EXPECT_TRUE(guitest::MakeJpeg(
        path, 64, 48, {{"Exif.Image.Make", make}, {"Exif.Image.Model", model}, {"Exif.Photo.FocalLength", "50/1"}},
        {{"Iptc.Application2.City", "Minsk"}}, {{"Xmp.dc.format", "image/jpeg"}}, &error))
        << error;
    return path;
}

// With an empty list, two files from the same camera add one entry with factor 0. Since no factor
// is known, neither opened image gets a 35-mm focal length tag. The last maker and model seen are
// remembered in the list.
TEST_F(OpenFileMetadataTest, NewCameraIsAddedOnceWithoutFactor)
{
    const std::string first = MakeCameraJpeg(Folder() + "/a.jpg", "Canon", "Canon EOS 20D");
    const std::string second = MakeCameraJpeg(Folder() + "/b.jpg", "Canon", "Canon EOS 20D");
    CEflList cameras;
    for (const std::string& path : {first, second}) {
        const CImiPtr<CImiImage> image = OpenFileMetadata(Registry(), cameras, path);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->GetMetadata(), nullptr);
        // A tag the read set lacks comes back as a null value, not as zero.
        EXPECT_EQ(image->GetMetadata()->GetValue(Registry().GetTagKey("/Exif/Photo/FocalLengthIn35mmFilm")), nullptr);
    }
    ASSERT_EQ(cameras.items.size(), 1u);
    EXPECT_EQ(cameras.items[0].maker, "Canon");
    EXPECT_EQ(cameras.items[0].model, "Canon EOS 20D");
    EXPECT_EQ(cameras.items[0].factor, 0.0);
    EXPECT_EQ(cameras.lastMaker, "Canon");
    EXPECT_EQ(cameras.lastModel, "Canon EOS 20D");

    // Another letter case is another camera.
    const std::string third = MakeCameraJpeg(Folder() + "/c.jpg", "CANON", "Canon EOS 20D");
    OpenFileMetadata(Registry(), cameras, third);
    // Maker matching is case-sensitive: the upper-case maker differs from the stored one, so a
    // second entry is added beside the first.
    EXPECT_EQ(cameras.items.size(), 2u);
}

// The factor 1.5 registered beforehand scales the file's 50 mm focal length: 50 * 1.5 = 75, read
// back as an int. The list does not grow, because the camera is already in it.
TEST_F(OpenFileMetadataTest, KnownCameraSetsThe35mmFocalLengthInTheReadSetOnly)
{
    const std::string path = MakeCameraJpeg(Folder() + "/a.jpg", "NIKON CORPORATION", "NIKON D70");
    // Snapshot of the file's bytes, so the end of the test can show that the tag was added in
    // memory only.
    const auto before = testsupport::ReadBytes(path);
    CEflList cameras;
    cameras.Add("NIKON CORPORATION", "NIKON D70", 1.5);

    const CImiPtr<CImiImage> image = OpenFileMetadata(Registry(), cameras, path);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetMetadata(), nullptr);
    const CImiVarPtr value = image->GetMetadata()->GetValue(Registry().GetTagKey("/Exif/Photo/FocalLengthIn35mmFilm"));
    ASSERT_NE(value, nullptr);
    int focal = 0;
    ASSERT_TRUE(value->GetAt(&focal, 0));
    EXPECT_EQ(focal, 75);
    EXPECT_EQ(cameras.items.size(), 1u);
    // Closing the image must not write the added tag back; the file on disk has to stay
    // byte-identical to the snapshot.
    image->Close();
    EXPECT_EQ(testsupport::ReadBytes(path), before);
}

// The preset last pair lets the test see whether a failed open touches the list.
TEST_F(OpenFileMetadataTest, FileWithoutCameraOrThatDoesNotOpen)
{
    CEflList cameras;
    cameras.lastMaker = "Canon";
    cameras.lastModel = "EOS 5D";

    // A file that is no image: nothing opens, nothing changes.
    ASSERT_TRUE(testsupport::WriteFile(Folder() + "/text.jpg", "not a picture"));
    // A file that cannot be parsed and a file that does not exist both give null, and neither case
    // adds an entry.
    EXPECT_EQ(OpenFileMetadata(Registry(), cameras, Folder() + "/text.jpg"), nullptr);
    EXPECT_EQ(OpenFileMetadata(Registry(), cameras, Folder() + "/missing.jpg"), nullptr);
    EXPECT_TRUE(cameras.items.empty());
    EXPECT_EQ(cameras.lastMaker, "Canon");

    // An image with a maker but no model: the last pair is emptied, no entry.
    std::string error;
    // A 32x32 JPEG with only an EXIF make, and empty IPTC and XMP sets.
    ASSERT_TRUE(guitest::MakeJpeg(Folder() + "/maker.jpg", 32, 32, {{"Exif.Image.Make", "Canon"}}, {}, {}, &error))
        << error;
    const CImiPtr<CImiImage> image = OpenFileMetadata(Registry(), cameras, Folder() + "/maker.jpg");
    ASSERT_NE(image, nullptr);
    // The file's maker equals the preset one, so this check cannot tell whether the maker was kept
    // or overwritten. Only the emptied model shows that the pair changed.
    EXPECT_EQ(cameras.lastMaker, "Canon");
    EXPECT_EQ(cameras.lastModel, "");
    EXPECT_TRUE(cameras.items.empty());
}

} // namespace

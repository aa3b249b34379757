// The rule of what a clear or copy may do to a file, over every kind it tells
// apart: which work each kind refuses, that a refused image is left as it was
// in memory, and that a sidecar's XMP clear writes a packet without
// properties that ExifTool reads as such.
#include "ImageTestSupport.h"

#include "metadata/BlockWork.h"
#include "metadata/ImageSave.h"

#include <array>

using namespace ZEVUza;
using namespace imagetest;

namespace {

constexpr BlockWork kAll[] = {
    BlockWork::ClearExif,     BlockWork::ClearIptc,     BlockWork::ClearXmp,      BlockWork::ClearAll,
    BlockWork::CopyExifToXmp, BlockWork::CopyXmpToExif, BlockWork::CopyIptcToXmp, BlockWork::CopyXmpToIptc,
};

class BlockWorkTest : public ImageTest {
protected:
    CImiPtr<CImiImage> OpenImage(const std::string& path)
    {
        CImiPtr<CImiImage> image = new CImiImage;
        EXPECT_EQ(image->Open(path.c_str()), S_OK) << path;
        EXPECT_EQ(image->ReadMetadata(), S_OK) << path;
        return image;
    }
    // An XMP sidecar written by ExifTool from a JPEG with XMP.
    std::string MakeSidecar()
    {
        const std::string jpeg = CopyFixture("nikon_d2h_photoshop_gps_xmp.jpg");
        const std::string sidecar = (scratch / "photo.xmp").string();
        fs::remove(sidecar);
        const testsupport::ShellResult made =
            testsupport::RunShell("exiftool -q -o " + ShellQuote(sidecar) + " " + ShellQuote(jpeg));
        EXPECT_EQ(made.status, 0);
        return sidecar;
    }
};

} // namespace

TEST_F(BlockWorkTest, EachKindRefusesWhatItCannotUndergo)
{
    struct Case {
        const char* name;
        std::string path;
        // Per work of kAll: the start of the refusal after the path, or ""
        // when the work may be done.
        std::vector<std::string> refusals;
    };
    const std::string rawExif = ": файл камеры (%); удаление его Exif";
    const std::string rawOther = ": файл камеры (%); его IPTC и XMP";
    // The copies rebuild the raw's directories as the clears would.
    const std::string rawCopyExif = ": файл камеры (%): копирование в Exif перестроило бы каталоги Exif";
    const std::string rawCopyOther = ": файл камеры (%): его IPTC и XMP лежат в собственных каталогах";
    const std::string sidecarExif = ": файл XMP-спутник; в нём нет своего Exif";
    const std::string sidecarIptc = ": файл XMP-спутник; в нём нет своего IPTC";
    const std::string sidecarCopy = ": файл XMP-спутник; копирование переписало бы";
    auto Raw = [&](const std::string& format) {
        std::vector<std::string> refusals;
        for (const std::string& text :
             {rawExif, rawOther, rawOther, rawExif, rawCopyOther, rawCopyExif, rawCopyOther, rawCopyOther}) {
            std::string filled = text;
            filled.replace(filled.find('%'), 1, format);
            refusals.push_back(filled);
        }
        return refusals;
    };
    const Case cases[] = {
        {"CR2", CopyFixture("canon_t4i_syn.cr2"), Raw("CR2")},
        {"a TIFF raw known by its extension", CopyFixture("nikon_d70s_syn.nef", "b.pef"), Raw("PEF")},
        {"a DNG under a TIFF's name", CopyFixture("nikon_d70s_syn.dng", "scan.tif"),
         Raw("формат камеры на основе TIFF")},
        {"XMP sidecar",
         MakeSidecar(),
         {sidecarExif, sidecarIptc, "", "", sidecarCopy, sidecarCopy, sidecarCopy, sidecarCopy}},
        {"JPEG", CopyFixture("iptc_icc_xmp_irb.jpg"), std::vector<std::string>(8)},
        {"TIFF", CopyFixture("goexif_sample1.tif"), std::vector<std::string>(8)},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < std::size(kAll); ++i) {
            SCOPED_TRACE(std::string(c.name) + ", work " + std::to_string(i));
            CImiPtr<CImiImage> image = OpenImage(c.path);
            const std::size_t before = image->GetMetadata() ? image->GetMetadata()->GetItemCount(0) : 0;
            std::string reason;
            const bool done = DoBlockWork(*image, kAll[i], reason);
            EXPECT_EQ(done, c.refusals[i].empty()) << reason;
            if (!done) {
                EXPECT_EQ(reason.rfind(c.path + c.refusals[i], 0), 0u) << reason;
                EXPECT_TRUE(reason.find("поэтому он оставлен как был") != std::string::npos
                            || reason.find("поэтому файл оставлен как был") != std::string::npos)
                    << reason;
                // Nothing was done to the image.
                ASSERT_TRUE(image->GetMetadata());
                EXPECT_EQ(image->GetMetadata()->GetItemCount(0), before);
            }
            image->Close();
        }
    }
}

TEST_F(BlockWorkTest, AnXmpClearOfASidecarLeavesAPacketWithoutProperties)
{
    for (const BlockWork work : {BlockWork::ClearXmp, BlockWork::ClearAll}) {
        const std::string sidecar = MakeSidecar();
        ASSERT_NE(testsupport::ExifToolJson({sidecar}).find("\"XMP-"), std::string::npos);
        CImiPtr<CImiImage> image = OpenImage(sidecar);
        std::string reason;
        ASSERT_TRUE(DoBlockWork(*image, work, reason)) << reason;
        ImageSaveOptions options;
        options.oldFile = SafeReplace::OldFile::Delete;
        options.verify = [work](const std::string& path, std::string& message) {
            return VerifyBlockWork(work, path, message);
        };
        const SafeReplace::Result saved = SaveImageFile(*image, options);
        image->Close();
        ASSERT_TRUE(saved.Succeeded()) << saved.message;
        const std::string after = testsupport::ExifToolJson({sidecar});
        EXPECT_EQ(after.find("\"XMP-"), std::string::npos) << after;
        EXPECT_NE(after.find("\"File:FileType\": \"XMP\""), std::string::npos) << after;
        // Read again by the program: nothing at all.
        CImiPtr<CImiImage> again = OpenImage(sidecar);
        ASSERT_TRUE(again->GetMetadata());
        EXPECT_EQ(again->GetMetadata()->GetItemCount(kFamilyXmp), 0);
        EXPECT_EQ(again->GetMetadata()->GetItemCount(kFamilyExif), 0);
        again->Close();
    }
}

// A grey 16 x 16 TIFF whose directory follows the picture, as libtiff and
// ExifTool lay it out, with a page number where asked.
Bytes SmallTiff(bool pageNumber)
{
    Bytes tiff = {'I', 'I', 42, 0, 0, 0, 0, 0};
    tiff.insert(tiff.end(), 256, 0x80);
    const std::uint32_t ifd = static_cast<std::uint32_t>(tiff.size());
    tiff[4] = static_cast<std::uint8_t>(ifd & 0xFF);
    tiff[5] = static_cast<std::uint8_t>(ifd >> 8);
    const auto put = [&tiff](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            tiff.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    const std::vector<std::array<std::uint32_t, 3>> entries = {
        {256, 3, 16}, {257, 3, 16}, {258, 3, 8},  {259, 3, 1},   {262, 3, 1},
        {273, 4, 8},  {277, 3, 1},  {278, 3, 16}, {279, 4, 256},
    };
    put(static_cast<std::uint32_t>(entries.size() + (pageNumber ? 1 : 0)), 2);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(1, 4);
        put(e[2], 4);
    }
    if (pageNumber) {
        put(297, 2); // PageNumber: page 0 of 1
        put(3, 2);
        put(2, 4);
        put(0, 2);
        put(1, 2);
    }
    put(0, 4);
    return tiff;
}

// A clear of a TIFF's Exif that the format cannot hold is refused before
// the new file is written, for the same files and with the same result as the
// check of the cleared file refuses them: exiv2 keeps the tags it counts as
// the picture's own (a page number) where they are no tags of the picture's
// layout. Other tags go, and tags of the layout stay.
TEST_F(BlockWorkTest, AClearATiffCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        const char* name;
        bool pageNumber;
        const char* key;
        const char* value; // set by exiv2 where not null
        bool refused;
    } cases[] = {
        {"a page number", true, "Exif.Image.PageNumber", nullptr, true},
        {"an artist", false, "Exif.Image.Artist", "Somebody", false},
        {"an ink set, of the layout", false, "Exif.Image.InkSet", "1", false},
    };
    for (const auto& c : cases) {
        for (const BlockWork work : {BlockWork::ClearExif, BlockWork::ClearAll}) {
            SCOPED_TRACE(std::string(c.name) + (work == BlockWork::ClearAll ? ", all cleared" : ", Exif cleared"));
            fs::remove_all(scratch / "home/.local/share/Trash");
            const std::string path = (scratch / "page.tif").string();
            WriteBytes(path, SmallTiff(c.pageNumber));
            if (c.value != nullptr) {
                Exiv2::Image::AutoPtr edit = Exiv2::ImageFactory::open(path);
                edit->readMetadata();
                edit->exifData()[c.key] = c.value;
                edit->writeMetadata();
            }
            const Bytes before = ReadBytes(path);
            // What the check of the cleared file says of exiv2's own clear.
            const std::string cleared = (scratch / "cleared.tif").string();
            fs::copy_file(path, cleared, fs::copy_options::overwrite_existing);
            {
                Exiv2::Image::AutoPtr clear = Exiv2::ImageFactory::open(cleared);
                clear->readMetadata();
                clear->clearExifData();
                if (work == BlockWork::ClearAll) {
                    clear->clearIptcData();
                    clear->clearXmpData();
                }
                clear->writeMetadata();
            }
            std::string message;
            EXPECT_EQ(VerifyBlockWork(work, cleared, message), c.refused ? E_IMI_WRITE_NOT_SUPPORTED : S_OK) << message;

            CImiPtr<CImiImage> image = OpenImage(path);
            std::string reason;
            ASSERT_TRUE(DoBlockWork(*image, work, reason)) << reason;
            int steps = 0;
            ImageSaveOptions options;
            options.faultHook = [&steps](SafeReplace::Step step) {
                steps += step == SafeReplace::Step::Flush || step == SafeReplace::Step::Verify ? 1 : 0;
                return S_OK;
            };
            options.verify = [work](const std::string& temp, std::string& text) {
                return VerifyBlockWork(work, temp, text);
            };
            const SafeReplace::Result saved = SaveImageFile(*image, options);
            image->Close();
            EXPECT_EQ(saved.Succeeded(), !c.refused) << saved.message;
            if (c.refused) {
                EXPECT_EQ(saved.hr, E_IMI_WRITE_NOT_SUPPORTED);
                EXPECT_NE(saved.message.find(c.key), std::string::npos) << saved.message;
                EXPECT_EQ(saved.step, SafeReplace::Step::Write);
                EXPECT_EQ(steps, 0) << "a new file was flushed or read back";
                EXPECT_EQ(ReadBytes(path), before);
            }
        }
    }
}

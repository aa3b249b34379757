// The rule of what a clear or copy may do to a file, over every kind it tells
// apart: which work each kind refuses, that a refused image is left as it was
// in memory, and that a sidecar's XMP clear writes a packet without
// properties that ExifTool reads as such.
#include "ImageTestSupport.h"

#include "metadata/BlockWork.h"
#include "metadata/ImageSave.h"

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
    const std::string rawExif = ": camera raw file (%); clearing its Exif";
    const std::string rawOther = ": camera raw file (%); its IPTC and XMP";
    // The copies rebuild the raw's directories as the clears would.
    const std::string rawCopyExif = ": файл камеры (%): копирование в Exif перестроило бы каталоги Exif";
    const std::string rawCopyOther = ": файл камеры (%): его IPTC и XMP лежат в собственных каталогах";
    const std::string sidecarExif = ": an XMP sidecar; it holds no Exif";
    const std::string sidecarIptc = ": an XMP sidecar; it holds no IPTC";
    const std::string sidecarCopy = ": an XMP sidecar; a copy would rewrite";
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
        {"a DNG under a TIFF's name", CopyFixture("nikon_d70s_syn.dng", "scan.tif"), Raw("TIFF-based raw")},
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
                EXPECT_TRUE(reason.find("so it is left as it was") != std::string::npos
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

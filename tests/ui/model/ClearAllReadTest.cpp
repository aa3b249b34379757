// The window's clear of everything reads a file as the batch ClearExif
// does: the blocks it clears are not decoded and no set is built, so a
// JPEG whose Exif exiv2 cannot decode whole is taken or refused alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "metadata/ImageSave.h"
#include "metadata/ImiImage.h"
#include "tests/support/Oracles.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/FileWork.h"

using namespace ZEVUza;

TEST(ClearAllRead, OnlyTheClearOfEverythingLeavesTheExifUndecoded)
{
    const std::string dir = guitest::ScratchDir("clear-all-read");
    const struct {
        int code;
        bool exifDecoded;
    } cases[] = {{FileWork::kClearAll, false}, {FileWork::kClearExif, true}, {FileWork::kClearXmp, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string path = dir + "/" + std::to_string(c.code) + ".jpg";
        std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/bad/orientation_count_exif.jpg", path,
                                   std::filesystem::copy_options::overwrite_existing);
        // exiv2's complaint about the damaged entry: heard only where the
        // Exif was decoded.
        std::vector<std::string> heard;
        FileWork::StepSettings settings;
        settings.rewrite = [&](CImiImage& image, const SafeReplace::Verifier& verify) {
            heard = image.GetReadMessages();
            ImageSaveOptions options;
            options.oldFile = SafeReplace::OldFile::Delete;
            options.verify = verify;
            return SaveImageFile(image, options);
        };
        const FileWork::StepOutcome out = FileWork::RunFileStep(path, c.code, settings);
        EXPECT_EQ(out.hr, S_OK) << out.message;
        EXPECT_EQ(!heard.empty(), c.exifDecoded) << (heard.empty() ? std::string() : heard.front());
    }
}

// The job image source of the program opens real images through its own
// standard registry.
#include "app/batch/JobImageSource.h"
#include "tests/support/TempFolders.h"
#include "dictionary/StandardRegistry.h"
#include "metadata/ImiImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(StandardJobImageSource, OpensImagesWithTheirMetadataAndKnowsTagPaths)
{
    std::unique_ptr<IJobImageSource> source = CreateStandardJobImageSource();
    // A known tag path gives a nonzero key; an unknown one gives 0.
    EXPECT_EQ(source->GetTagKey("/Exif/Image/Artist"), 0x0201013Bu);
    EXPECT_EQ(source->GetTagKey("/Exif/Image/Nothing"), 0u);

    const std::string data = std::string(ZANDREL_TEST_DATA) + "/images/jpeg/";
    // Open is called here with the path alone.
    std::unique_ptr<IJobImage> image = source->Open(data + "orientation_1.jpg");
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->Image());
    ZEVUza::CImiPtr<ZEVUza::CImiMetadata> set = image->Image()->GetMetadata();
    ASSERT_TRUE(set);
    // Group 1 must hold exactly 8 items, and group 2 at least one.
    EXPECT_EQ(set->GetItemCount(1), 8);
    EXPECT_GT(set->GetItemCount(2), 0);

    const testsupport::TempFolder folder("zandrel-source");
    const std::filesystem::path scratch = folder.Path();
    {
        // The stream is a temporary, so it is closed and the file written before Open reads it.
        std::ofstream(scratch / "c.jpg") << "this is no image";
    }
    // Open returns null both for a file that is no image and for a path that does not exist.
    EXPECT_FALSE(source->Open((scratch / "c.jpg").string()));
    EXPECT_FALSE(source->Open((scratch / "missing.jpg").string()));
}

// Sources alive at the same time share one registry; the last one to go
// destroys it, and a later source builds it again.
TEST(StandardJobImageSource, SourcesShareOneRegistry)
{
    {
        // held keeps the registry alive through the loop, so sources made and dropped inside it
        // never bring it down.
        const std::shared_ptr<void> held = HoldStandardRegistry();
        const ZEVUza::CTagsRegistryServer* server = ZEVUza::GetStandardTagsRegistry();
        ASSERT_NE(server, nullptr);
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<IJobImageSource> source = CreateStandardJobImageSource();
            EXPECT_EQ(ZEVUza::GetStandardTagsRegistry(), server);
            EXPECT_NE(source->GetTagKey("/Iptc/Application/Keywords"), 0u);
        }
        EXPECT_EQ(ZEVUza::GetStandardTagsRegistry(), server);
    }
    // Once held is gone, no holder remains and the registry pointer is null.
    EXPECT_EQ(ZEVUza::GetStandardTagsRegistry(), nullptr);
    // A new source builds the registry again, and tag paths resolve as before.
    std::unique_ptr<IJobImageSource> source = CreateStandardJobImageSource();
    EXPECT_NE(source->GetTagKey("/Iptc/Application/Keywords"), 0u);
}

} // namespace

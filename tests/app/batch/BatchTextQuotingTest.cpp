// The batch text file quotes values as the one-image text file does: a value
// with double quotes or line breaks comes back whole, whichever of the two
// writers wrote it.
#include "app/batch/BatchExchange.h"
#include "dictionary/StandardRegistry.h"
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"
#include "tests/platform/FsTestSupport.h"

#include <gtest/gtest.h>

using namespace ZEVUza;

namespace {

class BatchTextQuoting : public fstest::TestHome {
protected:
    CStandardRegistry registry;
};

TEST_F(BatchTextQuoting, QuotesAndLineBreaksComeBackWhole)
{
    const TagTextPairs values = {
        {"/Exif/Image/Artist", "say \"hi\""},
        {"/Exif/Image/Description", "\"quoted\" at both ends\""},
        {"/Iptc/Application/Caption", "line one\r\nline two"},
        {"/Iptc/Application/Keywords", "a, b"},
        {"/Iptc/Application/Keywords", "plain"},
    };
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    for (const auto& [path, text] : values) {
        const CTagsRegNodeTag* tag = registry->FindTagNode(registry->GetTagKey(path));
        ASSERT_NE(tag, nullptr) << path;
        CImiVarPtr value;
        ASSERT_TRUE(tag->TextToValue(value, text.c_str())) << path;
        set->AddReadItem(registry->GetTagKey(path), value);
    }
    // The batch writer, and the one-image text export: the one reader
    // takes both back as they were.
    const std::string batchFile = work + "/batch.txt";
    const std::string libraryFile = work + "/library.txt";
    std::string message;
    ASSERT_TRUE(WriteBatchTextFile(batchFile, set.Get(), message)) << message;
    ASSERT_EQ(ExportTextFile(set.Get(), libraryFile, nullptr), S_OK);
    EXPECT_EQ(fstest::ReadFile(batchFile), fstest::ReadFile(libraryFile));
    for (const std::string& file : {batchFile, libraryFile}) {
        ParsedImport parsed;
        ASSERT_EQ(ReadTextImport(file, parsed, message), S_OK) << message;
        TagTextPairs pairs;
        for (const ImportedValue& value : parsed.values) {
            pairs.emplace_back(value.path, value.text);
        }
        EXPECT_EQ(pairs, values) << file;
    }
    // The one-image import reads the batch file alike.
    CImiPtr<CImiMetadata> back = CImiMetadata::CreateInstance();
    ASSERT_EQ(ImportTextFile(back.Get(), batchFile, nullptr), S_OK);
    EXPECT_EQ(back->GetItemCount(0), static_cast<int>(values.size()));
}

} // namespace

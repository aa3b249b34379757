// The batch workbook import through the program on workbooks whose structure
// lies (made by the forge): each ends the job with the workbook's failure, and
// neither the image nor the workbook changes.
#include "BatchTestSupport.h"
#include "tests/support/WorkbookForge.h"

using namespace cmdtest;

namespace {

class HostileWorkbookImport : public ProgramTest {};

TEST_F(HostileWorkbookImport, TheForgesSoundWorkbookIsImported)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string workbook = work + "/sound.xls";
    WriteFile(workbook, forge::SoundWorkbook());
    const Outcome r = Run({image, "ImportExcel", workbook});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    const std::string after = ExifTool(image);
    EXPECT_TRUE(Contains(after, "\"IFD0:Artist\": \"Forged Artist\"")) << after;
    EXPECT_TRUE(Contains(after, "\"IFD0:Make\": \"Forge\"")) << after;
}

TEST_F(HostileWorkbookImport, EachFailsClearlyAndChangesNothing)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string bytes = ReadFile(image);
    const std::string workbook = work + "/hostile.xls";
    for (const forge::Hostile& h : forge::HostileWorkbooks()) {
        SCOPED_TRACE(h.name);
        WriteFile(workbook, h.bytes);
        const Outcome r = Run({image, "ImportExcel", workbook});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The driver's reason follows the text; the workbook is refused
        // before any image, so no image is named.
        const std::string head = "\n" + workbook + LoadResString(32851) + " [Zandrel][Excel Driver] ";
        EXPECT_EQ(r.err.substr(0, head.size()), head);
        ASSERT_GT(r.err.size(), head.size() + 10) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_FALSE(Contains(r.err, image)) << r.err;
        EXPECT_EQ(ReadFile(image), bytes);
        EXPECT_EQ(ReadFile(workbook), h.bytes);
    }
    EXPECT_TRUE(TrashFiles().empty());
    EXPECT_TRUE(fstest::ImiFiles(work).empty());
}

} // namespace

// The exports beside an image under a file size limit (RLIMIT_FSIZE) too small
// for the new file: the program is not killed by SIGXFSZ, says "File too
// large", leaves no temporary file, and keeps the old export as it was.
#include "BatchTestSupport.h"

using namespace cmdtest;

namespace {

class ExportFileSizeLimit : public ProgramTest {};

TEST_F(ExportFileSizeLimit, EachExportFailsCleanly)
{
    const struct {
        const char* command;
        const char* extension;
    } exports[] = {{"ExportXML", ".xml"}, {"ExportCSV", ".txt"}, {"ExportExcel", ".xls"}};
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string bytes = ReadFile(image);
    for (const auto& e : exports) {
        SCOPED_TRACE(e.command);
        // Without a limit the export is larger than the limit below.
        const std::string target = image + e.extension;
        Outcome r = Run({image, e.command});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GT(ReadFile(target).size(), 600u);

        const std::string old = "the old export";
        WriteFile(target, old);
        RunOptions options;
        options.fileSizeLimit = 512;
        r = Run({image, e.command}, options);
        EXPECT_NE(r.status, 128 + SIGXFSZ) << "killed by SIGXFSZ";
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out + r.err, "File too large")) << r.out << r.err;
        EXPECT_FALSE(Contains(r.out, LoadResString(32834))) << r.out;
        EXPECT_EQ(ReadFile(image), bytes);
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_EQ(ListDir(work), (std::vector<std::string>{"img.jpg", "img.jpg" + std::string(e.extension)}))
            << "a temporary file is left";
        ::unlink(target.c_str());
    }
}

} // namespace

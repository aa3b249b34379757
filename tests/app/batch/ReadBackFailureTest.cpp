// The check of a new file reads it back before it replaces the old one; a
// disk that fails under that read (the test build's hook fails a chosen read
// of the temporary file with an I/O error) stops a folder job at that file
// as a failure of any other step does: the file named with the reason, the
// stop line with the count, exit status 1, the old file byte-identical, no
// temporary file left and nothing of it in the Trash. Alike for a clear
// (whose check reads the file a second time, as an image) and an edit, with
// one worker and with several.
#include "BatchTestSupport.h"

#include "metadata/ImiResults.h"
#include "platform/HResult.h"
#include "platform/PlatformText.h"
#include "resources/ResourceIds.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace cmdtest;

namespace {

class ReadBackFailure : public ProgramTest {};

TEST_F(ReadBackFailure, AReadBackThatFailsStopsTheFolderJobAtThatFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> command;
        const char* read; // the read of the temporary file that fails
        const char* workers;
    };
    const Case cases[] = {
        {"ClearExif, the image's check, one worker", {"ClearExif"}, "2", "1"},
        {"ClearExif, the image's check, four workers", {"ClearExif"}, "2", "4"},
        {"ClearExif, the comparison of the bytes", {"ClearExif"}, "1", "1"},
        {"an edit, the comparison of the bytes, one worker", {"/Exif/Image/Artist", "Ann"}, "1", "1"},
        {"an edit, the comparison of the bytes, four workers", {"/Exif/Image/Artist", "Ann"}, "1", "4"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = work + "/run" + std::to_string(run++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::vector<std::string> names = FillWithCopies(folder, 4);
        const std::string before = ReadFile(folder + "/" + names[0]);
        const std::vector<std::string> trashBefore = TrashFiles();
        std::vector<std::string> args = {folder};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const Outcome r = Run(
            args, {.environment = {"ZANDREL_FAIL_READBACK=img01.jpg", std::string("ZANDREL_FAIL_READBACK_AT=") + c.read,
                                   std::string("ZANDREL_WORKERS=") + c.workers}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string failing = folder + "/img01.jpg";
        const std::string stop = FormatResString(ResId::IDS_BATCH_JOB_STOPS_HERE,
                                                 {FormatResString(ResId::IDS_BATCH_FILES_DONE, {"1", "4"})});
        // One line: the file, the reason (the system's I/O error), the stop.
        const std::string reason =
            PlatformText(TextId::FileNewNotReadBack, {failing, ResultText(HResultFromErrno(EIO))});
        EXPECT_EQ(r.err, Framed(Text(ResId::IDS_ERROR, reason + "; " + stop)));
        // The file before it done; it and every later one as they were.
        if (c.command.size() == 1) {
            EXPECT_FALSE(HoldsExif(ExifTool(folder + "/img00.jpg")));
        } else {
            EXPECT_EQ(Tag(folder + "/img00.jpg", "Artist"), "Ann");
        }
        for (std::size_t i = 1; i < names.size(); ++i) {
            EXPECT_EQ(ReadFile(folder + "/" + names[i]), before) << names[i];
        }
        EXPECT_TRUE(fstest::ImiFiles(folder).empty());
        // Only the file done went into the Trash.
        EXPECT_EQ(TrashFiles().size(), trashBefore.size() + 1);
    }
}

} // namespace

// The runner over files and folders, with a stand-in registry and commands.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "app/batch/BatchMessages.h"

#include <algorithm>
#include <cstdio>

using namespace apptest;

namespace {

// A folder of every kind of entry the listing has to sort out.
class FolderFixture : public ::testing::Test {
protected:
    // The tests below expect a folder job to take only six of these entries: the five regular
    // .jpg/.tif/.tiff files and link.jpg, which points to a regular file.
    void SetUp() override
    {
        folder = scratch / "photos";
        std::filesystem::create_directory(folder);
        // elsewhere sits outside photos, so link.jpg and dirlink.jpg point out of the listed
        // folder. The listing still takes link.jpg as an image but not dirlink.jpg.
        std::filesystem::create_directory(scratch / "elsewhere");
        WriteFile(folder + "/a.jpg", "a");
        WriteFile(folder + "/B.JPG", "B");
        WriteFile(folder + "/x.tif", "tif");
        WriteFile(folder + "/x.tiff", "tiff");
        WriteFile(folder + "/pic.bmp", "bmp");
        WriteFile(folder + "/notes.txt", "notes");
        WriteFile(folder + "/.hidden.jpg", "hidden");
        WriteFile(folder + "/\xC3\xA9t\xC3\xA9.jpg", "utf8"); // "été.jpg": bytes above 0x7F sort last
        // A FIFO named like an image. It is neither listed nor accepted as a file target;
        // FileTargets expects 32846 for it with nothing opened.
        ASSERT_EQ(::mkfifo((folder + "/f.jpg").c_str(), 0600), 0);
        WriteFile(scratch / "elsewhere/real.jpg", "linked");
        std::filesystem::create_symlink("../elsewhere/real.jpg", folder + "/link.jpg");
        // A job that names this link directly gets the same result as a missing file, 32845.
        std::filesystem::create_symlink("../elsewhere/gone.jpg", folder + "/dangling.jpg");
        // A directory with an image extension must not be taken for a file, in the listing or as a
        // target.
        std::filesystem::create_directory(folder + "/sub.jpg");
        std::filesystem::create_directory_symlink("../elsewhere", folder + "/dirlink.jpg");
    }

    // One image of a job's log: its name in the folder, the content it was
    // opened with, and whether the command then ran on it.
    struct Opened {
        std::string name;
        std::string content;
        bool executed = true;
    };
    // The runner's log for the images in this order.
    Log LogOf(const std::vector<Opened>& images) const
    {
        Log log;
        for (const Opened& image : images) {
            log.push_back("open " + folder + "/" + image.name + " " + image.content);
            if (image.executed) {
                log.push_back("exec");
            }
        }
        return log;
    }

    ScratchFolder scratch;
    std::string folder;
};

// The expected order is by bytes: B.JPG comes before a.jpg because 'B' (0x42) is less than 'a'
// (0x61), and x.tif comes before x.tiff as its prefix. The hidden file, pic.bmp, notes.txt, the
// FIFO, the dangling link, sub.jpg and dirlink.jpg are all left out.
TEST_F(FolderFixture, ListingKeepsRegularFilesInByteOrder)
{
    auto log = std::make_shared<Log>();
    EXPECT_EQ(RunJob(folder + " ExportXML", FakeServices(log)), Text(32834));
    EXPECT_EQ(*log, LogOf({{"B.JPG", "B"},
                           {"a.jpg", "a"},
                           {"link.jpg", "linked"},
                           {"x.tif", "tif"},
                           {"x.tiff", "tiff"},
                           {"\xC3\xA9t\xC3\xA9.jpg", "utf8"}}));
}

TEST_F(FolderFixture, FolderWithTrailingSlash)
{
    auto log = std::make_shared<Log>();
    // The trailing slash must not double the separator: the first open names exactly folder +
    // "/B.JPG".
    EXPECT_EQ(RunJob(folder + "/ ExportXML", FakeServices(log)), Text(32834));
    ASSERT_FALSE(log->empty());
    EXPECT_EQ(log->front(), "open " + folder + "/B.JPG B");
}

// A file that does not read is named and counted; the files after it are
// still done.
TEST_F(FolderFixture, DamagedThirdImageIsCountedAndTheJobGoesOn)
{
    // Writing through the symlink changes elsewhere/real.jpg, so link.jpg is the file that reads
    // as damaged. The expected log shows it opened but never executed, while the five files after
    // and before it still run, giving counts of 5, 6 and 1 in the message.
    WriteFile(folder + "/link.jpg", "damaged"); // through the link: the third in name order
    auto log = std::make_shared<Log>();
    EXPECT_EQ(RunJob(folder + " ClearExif", FakeServices(log)),
              Text(32847, folder + ": обработано файлов: 5 из 6, не записано: 1"));
    EXPECT_EQ(*log, LogOf({{"B.JPG", "B"},
                           {"a.jpg", "a"},
                           {"link.jpg", "damaged", false},
                           {"x.tif", "tif"},
                           {"x.tiff", "tiff"},
                           {"\xC3\xA9t\xC3\xA9.jpg", "utf8"}}));
}

TEST_F(FolderFixture, FilesMadeDuringTheJobAreNotTaken)
{
    // The first command writes new images into the folder; the listing was
    // made before, so none of them is opened.
    auto log = std::make_shared<Log>();
    const std::string dir = folder;
    // call 0 is the command on B.JPG, the first listed file. 0new.jpg sorts before B.JPG ('0' <
    // 'B') and zz.jpg after every other ASCII name, so only a listing re-read during the job could
    // reach them.
    auto action = [dir](int call) {
        if (call == 0) {
            WriteFile(dir + "/0new.jpg", "new");
            WriteFile(dir + "/zz.jpg", "new");
        }
    };
    EXPECT_EQ(RunJob(folder + " ExportXML", FakeServices(log, true, action)), Text(32834));
    for (const std::string& entry : *log) {
        // Searching for "new.jpg" also catches "0new.jpg".
        EXPECT_EQ(entry.find("new.jpg"), std::string::npos) << entry;
        EXPECT_EQ(entry.find("zz.jpg"), std::string::npos) << entry;
    }
    // 12 entries means the six listed images, each with one open and one exec.
    EXPECT_EQ(log->size(), 12u);
}

TEST_F(FolderFixture, CommandErrorEndsTheJobAtThatFile)
{
    auto log = std::make_shared<Log>();
    // call 1 is the command on a.jpg. A plain Exception ends the whole job there, so no exec
    // follows a.jpg's open and later files are never opened.
    auto action = [](int call) {
        if (call == 1) {
            throw Exception(LoadResString(32848), "5.6");
        }
    };
    EXPECT_EQ(RunJob(folder + " Exif/Photo/Aperture 5.6", FakeServices(log, true, action)),
              Text(32848, "5.6; остановлено на " + folder + "/a.jpg, обработано файлов: 1 из 6"));
    const Log expected = {
        "open " + folder + "/B.JPG B",
        "exec",
        "open " + folder + "/a.jpg a",
    };
    EXPECT_EQ(*log, expected);
}

TEST_F(FolderFixture, RefusedFileIsReportedAndTheJobGoesOn)
{
    auto log = std::make_shared<Log>();
    // The second file is refused (a refused call is not counted by the
    // stand-in command: it throws before it counts).
    auto refused = std::make_shared<bool>(false);
    // The flag limits the refusal to one throw. Unlike the plain Exception above, a FileRefused
    // lets the job go on to the next file and is counted as not written.
    auto action = [this, refused](int call) {
        if (call == 1 && !*refused) {
            *refused = true;
            throw FileRefused{Exception(LoadResString(32848), folder + "/a.jpg: no /Exif/Photo/DateTimeOriginal")};
        }
    };
    // The message sink writes to a temporary stream so the shown refusal can be read back after
    // the job.
    std::FILE* shown = std::tmpfile();
    JobServices services = FakeServices(log, true, action);
    services.messages = std::make_shared<StreamMessageSink>(shown);
    EXPECT_EQ(RunJob(folder + " Exif/Photo/DateTimeOriginal x", services),
              Text(32847, folder + ": обработано файлов: 5 из 6, не записано: 1"));
    std::rewind(shown);
    // Reads at most 4096 bytes, then shrinks the string to the count fread returned.
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), shown));
    std::fclose(shown);
    // The refusal is shown once, framed by a newline on each side.
    EXPECT_EQ(text, "\n" + Text(32848, folder + "/a.jpg: no /Exif/Photo/DateTimeOriginal") + "\n");
    // Five execs: the six listed files minus the refused a.jpg.
    EXPECT_EQ(std::count(log->begin(), log->end(), "exec"), 5);

    // A job on that one file ends with the refusal itself.
    log->clear();
    // This lambda refuses every call. With a single file as target, the result is the refusal text
    // itself rather than a folder summary.
    EXPECT_EQ(RunJob(folder + "/a.jpg Exif/Photo/DateTimeOriginal x",
                     FakeServices(log, true,
                                  [this](int) {
                                      throw FileRefused{Exception(LoadResString(32848), folder + "/a.jpg: no date")};
                                  })),
              Text(32848, folder + "/a.jpg: no date"));
}

// A named file is opened even when hidden or reached through a link. Other extensions and the FIFO
// give 32846, while missing paths, the dangling link and a path through a regular file give 32845;
// none of these opens anything.
TEST_F(FolderFixture, FileTargets)
{
    struct Case {
        std::string line;
        std::string result;
        std::string opened; // "" when nothing is opened
    };
    const std::vector<Case> cases = {
        {folder + "/a.jpg ExportXML", Text(32834), "open " + folder + "/a.jpg a"},
        {folder + "/B.JPG ExportXML", Text(32834), "open " + folder + "/B.JPG B"},
        {folder + "/x.tiff ExportXML", Text(32834), "open " + folder + "/x.tiff tiff"},
        {folder + "/link.jpg ExportXML", Text(32834), "open " + folder + "/link.jpg linked"},
        {folder + "/.hidden.jpg ExportXML", Text(32834), "open " + folder + "/.hidden.jpg hidden"},
        {folder + "/pic.bmp ExportXML", Text(32846, folder + "/pic.bmp"), ""},
        {folder + "/notes.txt ExportXML", Text(32846, folder + "/notes.txt"), ""},
        {folder + "/f.jpg ExportXML", Text(32846, folder + "/f.jpg"), ""},
        {folder + "/missing.jpg ExportXML", Text(32845, folder + "/missing.jpg"), ""},
        {folder + "/dangling.jpg ExportXML", Text(32845, folder + "/dangling.jpg"), ""},
        {folder + "/a.jpg/x.jpg ExportXML", Text(32845, folder + "/a.jpg/x.jpg"), ""},
    };
    for (const Case& c : cases) {
        // Tags every failing expectation in this iteration with its command line.
        SCOPED_TRACE(c.line);
        auto log = std::make_shared<Log>();
        EXPECT_EQ(RunJob(c.line, FakeServices(log)), c.result);
        if (c.opened.empty()) {
            EXPECT_TRUE(log->empty());
        } else {
            EXPECT_EQ(*log, (Log{c.opened, "exec"}));
        }
    }
    auto log = std::make_shared<Log>();
    // A damaged single-file target gives 32847 with "path: damaged", and the log shows the open
    // but no exec.
    WriteFile(folder + "/bad.jpg", "damaged");
    EXPECT_EQ(RunJob(folder + "/bad.jpg ExportXML", FakeServices(log)), Text(32847, folder + "/bad.jpg: damaged"));
    EXPECT_EQ(*log, (Log{"open " + folder + "/bad.jpg damaged"}));
}

TEST(JobRunner, UnreadableFolderIsNotFound)
{
    // Root ignores mode bits, so chmod 0 would not make the folder unreadable for it.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    ScratchFolder scratch;
    const std::string folder = scratch / "locked";
    std::filesystem::create_directory(folder);
    WriteFile(folder + "/a.jpg", "a");
    ::chmod(folder.c_str(), 0);
    auto log = std::make_shared<Log>();
    EXPECT_EQ(RunJob(folder + " ExportXML", FakeServices(log)), Text(32845, folder));
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(log->empty());
}

TEST(JobRunner, LongPathsAndNamesAreNotCut)
{
    ScratchFolder scratch;
    // A ".tiff" whose full path is 260 bytes: cut to 259 it would name the
    // ".tif" beside it.
    const std::string near = scratch / std::string(100, 'p');
    std::filesystem::create_directory(near);
    // The stem length is 260 minus near's length, minus 1 for the slash, minus 5 for ".tiff". For
    // example, a 130-byte near gives 124 's' bytes, and 130 + 1 + 124 + 5 = 260.
    const std::string stem = near + "/" + std::string(260 - near.size() - 1 - 5, 's');
    WriteFile(stem + ".tif", "tif");
    WriteFile(stem + ".tiff", "tiff");
    ASSERT_EQ((stem + ".tiff").size(), 260u);

    auto log = std::make_shared<Log>();
    EXPECT_EQ(RunJob("\"" + stem + ".tiff\" ExportXML", FakeServices(log)), Text(32834));
    EXPECT_EQ(*log, (Log{"open " + stem + ".tiff tiff", "exec"}));
    log->clear();
    EXPECT_EQ(RunJob(near + " ExportXML", FakeServices(log)), Text(32834));
    // The folder listing puts .tif before .tiff because it is the shorter prefix.
    EXPECT_EQ(*log, (Log{"open " + stem + ".tif tif", "exec", "open " + stem + ".tiff tiff", "exec"}));

    // Far beyond 260 bytes, with a name of 250 bytes.
    std::string deep = scratch.Path();
    // Six levels of "/" plus 60 letters add 366 bytes to the scratch path. The 250-byte name (245
    // + 5) then pushes the full path well past 600 bytes.
    for (int level = 0; level < 6; ++level) {
        deep += "/" + std::string(60, static_cast<char>('a' + level));
        std::filesystem::create_directory(deep);
    }
    const std::string longName = std::string(245, 'n') + ".tiff";
    WriteFile(deep + "/" + longName, "long");
    log->clear();
    EXPECT_EQ(RunJob(deep + " ExportXML", FakeServices(log)), Text(32834));
    EXPECT_EQ(*log, (Log{"open " + deep + "/" + longName + " long", "exec"}));
    log->clear();
    EXPECT_EQ(RunJob(deep + "/" + longName + " ExportXML", FakeServices(log)), Text(32834));
    EXPECT_EQ(*log, (Log{"open " + deep + "/" + longName + " long", "exec"}));
}

// A folder without image files: the job did nothing, and says so.
TEST(JobRunner, EmptyFolderSaysSo)
{
    ScratchFolder scratch;
    auto log = std::make_shared<Log>();
    // The summary code 32847 wraps the formatted no-images text for the scratch path, and nothing
    // is opened.
    EXPECT_EQ(RunJob(scratch.Path() + " ClearExif", FakeServices(log)),
              Text(32847, FormatResString(ResId::IDS_BATCH_NO_IMAGES, {scratch.Path()})));
    EXPECT_TRUE(log->empty());
}

} // namespace

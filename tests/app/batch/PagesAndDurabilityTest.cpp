// Nothing is counted done that the disk may not keep or that lost a picture.
// A TIFF of several pages (tiffcp's, ImageMagick's whose later pages carry
// no page marks, a reduced copy before the picture; below and above 4 MiB)
// keeps every page through an edit, and its ClearExif, which would keep only
// one of them, is refused with the reason and leaves the file as it was. A
// file whose folder could not be flushed after its rename is named with the
// reason and counted with the files not written. A file system that fails
// under a folder job stops it at the file where it failed, at any step.
#include "BatchTestSupport.h"

#include "metadata/ImiResults.h"
#include "platform/HResult.h"
#include "resources/ResourceIds.h"
#include "tests/support/Ext4Loop.h"
#include "tests/support/TiffPages.h"

#include <sys/mount.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <thread>
#include <unistd.h>

using namespace cmdtest;

namespace {

class PagesAndDurability : public ProgramTest {
protected:
    // The line of the program's output that names `file` as the one at fault.
    static std::string LineOf(const std::string& output, const std::string& file)
    {
        const std::size_t at = output.find(Text(ResId::IDS_ERROR, file + ": "));
        return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
    }

    // The file's pages as libtiff decodes them; fails the test when it reads none.
    static std::vector<testsupport::TiffPage> Pages(const std::string& path)
    {
        std::vector<testsupport::TiffPage> pages = testsupport::ReadTiffPages(path);
        EXPECT_GE(pages.size(), 2u) << path;
        for (const testsupport::TiffPage& page : pages) {
            EXPECT_FALSE(page.pixels.empty()) << path << ": a page libtiff cannot decode";
        }
        return pages;
    }

    // An ext4 file system of its own, on a loop device, mounted in the test
    // folder; empty where none can be made or mounted here (the case skips).
    std::string MountExt4()
    {
        const std::string image = root + "/ext4.img";
        const std::string dir = root + "/ext4";
        ::mkdir(dir.c_str(), 0755);
        if (!testsupport::MountExt4Loop(image, dir)) {
            return {};
        }
        mountPoint = dir;
        return dir;
    }

    // Waits for a file the program makes (a hook's marker); false after a minute.
    static bool WaitFor(const std::string& path)
    {
        for (int i = 0; i < 6000; ++i) {
            if (::access(path.c_str(), F_OK) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(PagesAndDurability, ClearExifOfSeveralPagesIsRefusedAndAnEditKeepsThemAll)
{
    const std::vector<testsupport::PagesCase> cases = testsupport::PagesCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const testsupport::PagesCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string folder = work + "/case" + std::to_string(i);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string file = folder + "/pages.tif";
        ASSERT_TRUE(testsupport::MakePagesFile(c, file));
        const std::string before = ReadFile(file);
        const std::vector<testsupport::TiffPage> pages = Pages(file);
        EXPECT_EQ(before.size() >= (4u << 20), c.fixture == nullptr) << before.size();

        // The clear would keep one picture: refused, the file as it was.
        const Outcome cleared = Run({file, "ClearExif"});
        EXPECT_EQ(cleared.status, 1) << cleared.err;
        EXPECT_EQ(cleared.out, "");
        EXPECT_TRUE(Contains(LineOf(cleared.err, file), "изображение 2 из " + std::to_string(pages.size()) + " ("))
            << cleared.err;
        EXPECT_FALSE(Contains(cleared.err, Text(ResId::IDS_BATCH_SUCCESS))) << cleared.err;
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_EQ(ListDir(folder), std::vector<std::string>{"pages.tif"});
        EXPECT_TRUE(TrashFiles().empty());

        // An edit keeps every page, each with its pixels.
        const Outcome edited = Run({file, "/Exif/Image/Artist", "Новый автор"});
        EXPECT_EQ(edited.status, 0) << edited.err;
        EXPECT_EQ(Tag(file, "IFD0:Artist"), "Новый автор");
        EXPECT_EQ(testsupport::ReadTiffPages(file), pages);
        EXPECT_EQ(TrashFiles().size(), 1u);
        std::filesystem::remove_all(HomeTrash());
    }
}

// A folder of them beside a JPEG, with one worker and with several: the
// JPEG is cleared, each TIFF named with its reason and left as it was.
TEST_F(PagesAndDurability, AFolderJobCountsTheRefusedPages)
{
    std::map<std::string, std::string> outputs;
    for (const char* workers : {"1", "4"}) {
        SCOPED_TRACE(workers);
        const std::string folder = work + "/folder" + workers;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        std::vector<std::string> tiffs;
        for (const testsupport::PagesCase& c : testsupport::PagesCases()) {
            if (c.fixture != nullptr) {
                tiffs.push_back(folder + "/" + c.fixture);
                ASSERT_TRUE(testsupport::MakePagesFile(c, tiffs.back()));
            }
        }
        std::filesystem::copy_file(Fixture("images/jpeg/canon_powershot_a80.jpg"), folder + "/a.jpg");
        std::map<std::string, std::string> before;
        for (const std::string& tiff : tiffs) {
            before[tiff] = ReadFile(tiff);
        }
        const Outcome r = Run({folder, "ClearExif"}, {.environment = {std::string("ZANDREL_WORKERS=") + workers}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_BATCH_FILES_DONE_NOT_WRITTEN, {"1", "4", "3"})))
            << r.err;
        for (const std::string& tiff : tiffs) {
            EXPECT_TRUE(Contains(LineOf(r.err, tiff), "изображение 2 из ")) << tiff << r.err;
            EXPECT_EQ(ReadFile(tiff), before[tiff]) << tiff;
        }
        EXPECT_FALSE(HoldsExif(ExifTool(folder + "/a.jpg")));
        std::string err = r.err;
        for (std::size_t at = err.find(folder); at != std::string::npos; at = err.find(folder)) {
            err.replace(at, folder.size(), "<folder>");
        }
        outputs[workers] = err;
        std::filesystem::remove_all(HomeTrash());
    }
    EXPECT_EQ(outputs["4"], outputs["1"]);
}

// The folder flush after the rename fails for two files of four (a file
// system shut down under the job): those two are named with the reason and
// not counted done, the job ends with exit status 1; alike with one worker
// and with several, and for a job of one file. (The fault hook is the test
// build's, as the other hooks these tests use.)
TEST_F(PagesAndDurability, AFileWhoseFolderFlushFailedIsNotCountedDone)
{
    const std::string hook = "ZANDREL_FAIL_FOLDER_FLUSH=img01.jpg|img03.jpg";
    std::map<std::string, std::string> outputs;
    for (const char* workers : {"1", "4"}) {
        SCOPED_TRACE(workers);
        const std::string folder = work + "/flush" + workers;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::vector<std::string> names = FillWithCopies(folder, 4);
        const Outcome r = Run({folder, "/Exif/Image/Artist", "Ann"},
                              {.environment = {hook, std::string("ZANDREL_WORKERS=") + workers}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        for (const char* failed : {"img01.jpg", "img03.jpg"}) {
            const std::string path = folder + "/" + failed;
            EXPECT_TRUE(Contains(r.err, Text(ResId::IDS_ERROR, path + ": новый файл поставлен на место, но папку "
                                                                   + folder + " не удаётся сохранить на диске")))
                << r.err;
        }
        EXPECT_FALSE(Contains(r.err, "img00.jpg")) << r.err;
        EXPECT_FALSE(Contains(r.err, "img02.jpg")) << r.err;
        EXPECT_TRUE(Contains(r.err, Text(ResId::IDS_ERROR, folder + ": ")
                                        + FormatResString(ResId::IDS_BATCH_FILES_DONE_NOT_WRITTEN, {"2", "4", "2"})))
            << r.err;
        // Every file was renamed into place; only two of them may not last.
        for (const std::string& name : names) {
            EXPECT_EQ(Tag(folder + "/" + name, "Artist"), "Ann") << name;
        }
        std::string err = r.err;
        for (std::size_t at = err.find(folder); at != std::string::npos; at = err.find(folder)) {
            err.replace(at, folder.size(), "<folder>");
        }
        outputs[workers] = err;
    }
    EXPECT_EQ(outputs["4"], outputs["1"]);

    const std::string one = CopyImage("orientation_1.jpg", "img01.jpg");
    const Outcome r = Run({one, "ClearExif"}, {.environment = {hook}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(LineOf(r.err, one), one + ": новый файл поставлен на место")) << r.err;
    EXPECT_FALSE(Contains(r.err, Text(ResId::IDS_BATCH_SUCCESS))) << r.err;
}

// A file system that fails under a folder job, at the lock or the read of a
// file (an ext4 file system shut down while the job waits at its second
// file; the read's I/O error the test build's hook): the job stops at that
// file at once. One error line names it with the reason, says that the work
// stopped there and counts the files done; exit status 1; the files after it
// are not touched. Alike with one worker and with several.
TEST_F(PagesAndDurability, AFileSystemThatFailsStopsTheFolderJobAtThatFile)
{
    struct Case {
        const char* name;
        const char* workers;
        bool shutDown; // the real file system; else the read's hook on img01.jpg
    };
    const Case cases[] = {
        {"the read, one worker", "1", false},
        {"the read, four workers", "4", false},
        {"the lock, a file system shut down", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = work + "/" + c.workers;
        if (c.shutDown) {
            const std::string top = MountExt4();
            if (top.empty()) {
                std::printf("skipped: no ext4 file system can be mounted here\n");
                continue;
            }
            folder = top + "/photos";
        }
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::vector<std::string> names = FillWithCopies(folder, 4);
        const std::string before = ReadFile(folder + "/" + names[0]);
        const std::string failing = folder + "/img01.jpg";
        const std::string paused = root + "/paused";
        std::vector<std::string> environment = {std::string("ZANDREL_WORKERS=") + c.workers};
        environment.push_back(c.shutDown ? "ZANDREL_PAUSE=file1:" + paused : "ZANDREL_FAIL_OPEN=img01.jpg");
        const Started job = Start({folder, "/Exif/Image/Artist", "Ann"}, root + "/run", environment);
        if (c.shutDown) {
            ASSERT_TRUE(WaitFor(paused));
            ASSERT_TRUE(testsupport::ShutDownExt4(folder));
            ::unlink(paused.c_str());
        }
        const Outcome r = WaitCaptured(job);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string reason = (c.shutDown ? "не удаётся открыть файл, чтобы заблокировать его: " : "")
                                   + ResultText(HResultFromErrno(EIO));
        EXPECT_EQ(r.err,
                  Framed(Text(ResId::IDS_ERROR,
                              failing + ": " + reason + "; "
                                  + FormatResString(ResId::IDS_BATCH_JOB_STOPS_HERE,
                                                    {FormatResString(ResId::IDS_BATCH_FILES_DONE, {"1", "4"})}))));
        if (!c.shutDown) {
            EXPECT_EQ(Tag(folder + "/img00.jpg", "Artist"), "Ann");
            for (std::size_t i = 1; i < names.size(); ++i) {
                EXPECT_EQ(ReadFile(folder + "/" + names[i]), before) << names[i];
            }
            EXPECT_TRUE(fstest::ImiFiles(folder).empty());
        }
    }
}

} // namespace

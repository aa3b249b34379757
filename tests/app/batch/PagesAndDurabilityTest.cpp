// Nothing is counted done that the disk may not keep or that lost a picture.
// A TIFF of several pages (tiffcp's, ImageMagick's whose later pages carry
// no page marks, a reduced copy before the picture; below and above 4 MiB)
// keeps every page through an edit, and its ClearExif, which would keep only
// one of them, is refused with the reason and leaves the file as it was. A
// file whose folder could not be flushed after its rename is named with the
// reason and counted with the files not written.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"
#include "tests/support/TiffPages.h"

#include <map>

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

} // namespace

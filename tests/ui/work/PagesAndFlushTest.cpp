// The window's runs count as written only what the disk keeps whole: the
// clears of a TIFF of several pages, which would keep only one of them, are
// refused on the file's line and leave it as it was (as the batch ClearExif
// refuses it); a file whose folder could not be flushed after its rename is
// a failure on its line and in the run's count.
#include <filesystem>

#include "WorkTestSupport.h"
#include "platform/HResult.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Files.h"
#include "tests/support/TiffPages.h"

using namespace worktest;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

class PagesAndFlushTest : public WorkTest {};

TEST_F(PagesAndFlushTest, TheClearsOfSeveralPagesAreRefusedAndLeaveTheFile)
{
    const std::vector<testsupport::PagesCase> cases = testsupport::PagesCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const testsupport::PagesCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string dir = guitest::ScratchDir("pages-" + std::to_string(i));
        const std::string file = dir + "/pages.tif";
        ASSERT_TRUE(testsupport::MakePagesFile(c, file));
        const std::vector<std::uint8_t> before = testsupport::ReadBytes(file);
        const std::size_t pages = testsupport::ReadTiffPages(file).size();
        ASSERT_GE(pages, 2u);
        Open(dir);
        for (const auto& [name, start] :
             {std::pair<const char*, void (CMainFrame::*)()>{"all", &CMainFrame::OnDeleteAllMetadata},
              {"Exif", &CMainFrame::OnDeleteExif}}) {
            SCOPED_TRACE(name);
            Select({0}, 0);
            ASSERT_TRUE(Run([&, start = start] { (frame.get()->*start)(); }));
            const std::string log = Log();
            EXPECT_EQ(log.rfind(file + " ... Неудача ", 0), 0u) << log;
            EXPECT_TRUE(Contains(log, "изображение 2 из " + std::to_string(pages) + " (")) << log;
            EXPECT_TRUE(Contains(log, "0 из 1 файла записано, 1 не записано")) << log;
            EXPECT_EQ(testsupport::ReadBytes(file), before);
            EXPECT_TRUE(ImiFiles(dir).empty());
            EXPECT_TRUE(TrashEntries().empty());
        }
        frame->close();
        frame.reset();
    }
}

TEST_F(PagesAndFlushTest, AFileWhoseFolderFlushFailedIsNotWritten)
{
    const std::string dir = guitest::ScratchDir("flush-folder");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        MakePhoto(dir + "/" + name);
    }
    Open(dir);
    // The flush after the rename of the second file fails (a file system
    // shut down under the run).
    int row = -1;
    frame->beforeStep = [&row](int now) { row = now; };
    frame->SetRewriteFaultHook([&row](SafeReplace::Step step) {
        return step == SafeReplace::Step::FlushFolder && row == 1 ? HResultFromErrno(EIO) : S_OK;
    });
    Select({0, 1, 2}, 0);
    ASSERT_TRUE(Run([&] { frame->OnDeleteExif(); }));
    const std::string b = dir + "/b.jpg";
    EXPECT_EQ(Log(), dir + "/a.jpg ... Успех \n" + b + " ... Неудача " + b
                         + ": новый файл поставлен на место, но папку " + dir + " не удаётся сохранить на диске ("
                         + HResultText(HResultFromErrno(EIO))
                         + "): после сбоя питания там может снова оказаться прежний файл\n" + dir
                         + "/c.jpg ... Успех \n\n2 из 3 файлов записано, 1 не записано\n");
    EXPECT_FALSE(Contains(Log(), LoadResString(ResId::IDS_DELETE_EXIF_DONE)));
    // Each file was put in place; the second may not last.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        EXPECT_FALSE(HasGroup(ExifTool(dir + "/" + name), "IFD0:")) << name;
    }
}

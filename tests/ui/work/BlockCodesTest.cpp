// The clear and copy commands over three selected files, the middle one
// current: the log, the blocks as ExifTool reads them, the Trash, the mode
// and the selection afterwards; a No to the question runs nothing.
#include <filesystem>
#include <functional>

#include <QProcess>
#include <QString>
#include <QTest>

#include "WorkTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"

using namespace worktest;

namespace {

// One row of the table. The command is called through a member pointer on the frame. question is
// the resource the confirmation must match; when it is 0 the test instead expects no question at
// all. done is the resource that must close the log. trash sets bRecycleOriginal for the run and
// decides whether three Trash entries or none are expected.
struct BlockCase {
    const char* name;
    void (CMainFrame::*command)();
    unsigned question; // 0: none asked
    unsigned done;
    bool trash;
    // Checks a file's listing after the run.
    std::function<void(const ToolTags&)> check;
};

// Either the IFD0 group or the Exif sub-IFD group counts, so a cleared file must lose both before
// this returns false.
bool HoldsExif(const ToolTags& t)
{
    return HasGroup(t, "IFD0:") || HasGroup(t, "ExifIFD:");
}
bool HoldsIptc(const ToolTags& t)
{
    return HasGroup(t, "IPTC:");
}
bool HoldsXmp(const ToolTags& t)
{
    // The prefix matches every XMP namespace group, such as XMP-tiff or XMP-dc, so a clear must
    // remove all of them.
    return HasGroup(t, "XMP-");
}

// The trash flag alternates from row to row, so both the Trash path and the plain replace run
// among the four clears and among the four copies. Clear rows check that their block is gone and
// the other two remain. Copy rows check that the target holds the value and that the source tag
// still holds it too.
const BlockCase kCases[] = {
    {"ClearExif", &CMainFrame::OnDeleteExif, ResId::IDS_ASK_DELETE_EXIF, ResId::IDS_DELETE_EXIF_DONE, true,
     [](const ToolTags& t) {
         EXPECT_FALSE(HoldsExif(t));
         EXPECT_TRUE(HoldsIptc(t));
         EXPECT_TRUE(HoldsXmp(t));
     }},
    {"ClearIptc", &CMainFrame::OnDeleteIptc, ResId::IDS_ASK_DELETE_IPTC, ResId::IDS_DELETE_IPTC_DONE, false,
     [](const ToolTags& t) {
         EXPECT_TRUE(HoldsExif(t));
         EXPECT_FALSE(HoldsIptc(t));
         EXPECT_TRUE(HoldsXmp(t));
     }},
    {"ClearXmp", &CMainFrame::OnDeleteXmp, ResId::IDS_ASK_DELETE_XMP, ResId::IDS_DELETE_XMP_DONE, true,
     [](const ToolTags& t) {
         EXPECT_TRUE(HoldsExif(t));
         EXPECT_TRUE(HoldsIptc(t));
         EXPECT_FALSE(HoldsXmp(t));
     }},
    {"ClearAll", &CMainFrame::OnDeleteAllMetadata, ResId::IDS_ASK_DELETE_ALL, ResId::IDS_DELETE_ALL_DONE, false,
     [](const ToolTags& t) {
         EXPECT_FALSE(HoldsExif(t));
         EXPECT_FALSE(HoldsIptc(t));
         EXPECT_FALSE(HoldsXmp(t));
     }},
    {"CopyExifToXmp", &CMainFrame::OnCopyExifToXmp, 0, ResId::IDS_COPY_EXIF_TO_XMP_DONE, true,
     [](const ToolTags& t) {
         EXPECT_EQ(Tag(t, "XMP-tiff:Make"), "[\"Canon\"]");
         EXPECT_EQ(Tag(t, "IFD0:Make"), "[\"Canon\"]");
     }},
    {"CopyXmpToExif", &CMainFrame::OnCopyXmpToExif, 0, ResId::IDS_COPY_XMP_TO_EXIF_DONE, false,
     [](const ToolTags& t) {
         EXPECT_EQ(Tag(t, "IFD0:Artist"), "[\"Ann\"]");
         EXPECT_EQ(Tag(t, "IFD0:Make"), "[\"Canon\"]");
     }},
    {"CopyIptcToXmp", &CMainFrame::OnCopyIptcToXmp, 0, ResId::IDS_COPY_IPTC_TO_XMP_DONE, true,
     [](const ToolTags& t) {
         EXPECT_EQ(Tag(t, "XMP-photoshop:City"), "[\"Minsk\"]");
         EXPECT_EQ(Tag(t, "IPTC:City"), "[\"Minsk\"]");
     }},
    {"CopyXmpToIptc", &CMainFrame::OnCopyXmpToIptc, 0, ResId::IDS_COPY_XMP_TO_IPTC_DONE, false,
     [](const ToolTags& t) {
         EXPECT_EQ(Tag(t, "IPTC:Country-PrimaryLocationName"), "[\"Belarus\"]");
         EXPECT_EQ(Tag(t, "IPTC:By-line"), "[\"Ann\"]");
     }},
};

} // namespace

// Adds nothing to WorkTest; the cases share its helpers and state.
class BlockCodesTest : public WorkTest {};

TEST_F(BlockCodesTest, EachCodeOverThreeFiles)
{
    // Every case builds its own frame and scratch folder named after the case, then closes and
    // resets the frame at the end of the iteration.
    for (const BlockCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The Trash check counts every entry, so one left from an earlier trash case would push
        // the count past three.
        EmptyTrash();
        const std::string dir = guitest::ScratchDir(std::string("block-") + c.name);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            MakePhoto(dir + "/" + name);
        }
        Open(dir);
        frame->Settings().options.bRecycleOriginal = c.trash ? 1 : 0;
        // All three rows are selected and row 1 is current. The end expects only row 1 still
        // selected, so rows 0 and 2 leaving shows that done rows drop out while the current one
        // stays.
        Select({0, 1, 2}, 1);
        // Cleared so the count checked below covers only this command's question.
        prompts.questions.clear();
        ASSERT_TRUE(Run([&] { (frame.get()->*c.command)(); }));

        // Copy rows have question 0: those commands must run without asking.
        if (c.question != 0) {
            ASSERT_EQ(prompts.questions.size(), 1u);
            EXPECT_EQ(prompts.questions[0], LoadResString(c.question));
        } else {
            EXPECT_TRUE(prompts.questions.empty());
        }
        // One line per file in list order, then a blank line and the done text. For three files
        // that is three file lines, then "\n", the done string and "\n".
        std::string expected;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            expected += dir + "/" + name + " ... Успех \n";
        }
        expected += "\n" + LoadResString(c.done) + "\n";
        EXPECT_EQ(Log(), expected);
        // Only the first case saves the screenshot of the progress log.
        if (c.command == &CMainFrame::OnDeleteExif) {
            guitest::SaveScreenshot(frame->GetProgressDialog(false), "work-progress-log");
        }

        std::vector<std::string> trashed;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            const std::string path = dir + "/" + name;
            // The check and the mode apply to all three files, not only to the current one.
            c.check(ExifTool(path));
            EXPECT_EQ(FileMode(path), 0644u) << path;
        }
        const std::vector<std::string> entries = TrashEntries();
        if (c.trash) {
            ASSERT_EQ(entries.size(), 3u);
            for (const std::string& entry : entries) {
                trashed.push_back(TrashInfoPath(entry));
            }
            // Sorted first so the comparison does not depend on the order TrashEntries lists the
            // entries in.
            std::sort(trashed.begin(), trashed.end());
            EXPECT_EQ(trashed, (std::vector<std::string>{dir + "/a.jpg", dir + "/b.jpg", dir + "/c.jpg"}));
        } else {
            EXPECT_TRUE(entries.empty());
        }
        // After a successful run, nothing that ImiFiles matches may remain in the folder.
        EXPECT_TRUE(ImiFiles(dir).empty());
        // Done rows leave the selection; the current one stays.
        EXPECT_EQ(SelectedRows(), std::vector<int>{1});
        EXPECT_FALSE(frame->IsWaitCursorShown());
        // Closing and resetting here lets the next case's Open build a fresh frame.
        frame->close();
        frame.reset();
    }
}

TEST_F(BlockCodesTest, NoToTheQuestionRunsNothing)
{
    const std::string dir = guitest::ScratchDir("block-no");
    MakePhoto(dir + "/a.jpg");
    MakePhoto(dir + "/b.jpg");
    const auto a = testsupport::ReadBytes(dir + "/a.jpg");
    const auto b = testsupport::ReadBytes(dir + "/b.jpg");
    Open(dir);
    Select({0, 1}, 0);
    // With the answer set to No, each of the four clear commands must ask and then start nothing.
    prompts.answer = false;
    for (auto command : {&CMainFrame::OnDeleteExif, &CMainFrame::OnDeleteIptc, &CMainFrame::OnDeleteXmp,
                         &CMainFrame::OnDeleteAllMetadata}) {
        (frame.get()->*command)();
        // Checked right after each call, before any queued event has a chance to start work.
        EXPECT_FALSE(frame->CommandWorker().IsRunning());
    }
    // Lets queued events run, so a run started late would still show in steps or in a progress
    // dialog.
    QTest::qWait(50);
    EXPECT_EQ(prompts.questions.size(), 4u);
    EXPECT_EQ(frame->steps, 0);
    EXPECT_EQ(frame->GetProgressDialog(false), nullptr);
    EXPECT_EQ(testsupport::ReadBytes(dir + "/a.jpg"), a);
    EXPECT_EQ(testsupport::ReadBytes(dir + "/b.jpg"), b);
    // Both rows stay selected because no row was done.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
}

// JPEGs whose Exif exiv2 cannot decode whole: the window's clear of
// everything writes what the batch ClearExif writes, neither decoding what
// it clears, and logs a plain success.
TEST_F(BlockCodesTest, ClearAllOfABrokenExifIsTheBatchClear)
{
    for (const char* name : {"infinite_loop_exif.jpg", "orientation_count_exif.jpg"}) {
        SCOPED_TRACE(name);
        const std::string source = std::string(ZANDREL_TEST_DATA) + "/images/bad/" + name;
        const std::string windowDir = guitest::ScratchDir(std::string("block-broken-window-") + name);
        const std::string batchDir = guitest::ScratchDir(std::string("block-broken-batch-") + name);
        std::filesystem::copy_file(source, windowDir + "/a.jpg");
        std::filesystem::copy_file(source, batchDir + "/a.jpg");

        // The batch tool runs the same file with the ClearExif argument. Its output bytes are the
        // reference for the window's clear.
        QProcess batch;
        batch.start(QStringLiteral(ZANDREL_BIN_DIR "/zandrel"),
                    {QString::fromStdString(batchDir + "/a.jpg"), QStringLiteral("ClearExif")});
        ASSERT_TRUE(batch.waitForFinished(30000));
        EXPECT_EQ(batch.exitCode(), 0) << batch.readAll().toStdString();
        const auto batchCleared = testsupport::ReadBytes(batchDir + "/a.jpg");
        // The batch must really change the file; otherwise the equality checked below would prove
        // nothing.
        ASSERT_NE(batchCleared, testsupport::ReadBytes(source));

        Open(windowDir);
        Select({0}, 0);
        ASSERT_TRUE(Run([&] { frame->OnDeleteAllMetadata(); }));
        EXPECT_EQ(Log(), windowDir + "/a.jpg ... Успех \n\n" + LoadResString(ResId::IDS_DELETE_ALL_DONE) + "\n");
        // The window's clear of everything must give byte-for-byte what the batch ClearExif wrote.
        EXPECT_EQ(testsupport::ReadBytes(windowDir + "/a.jpg"), batchCleared);
        const ToolTags left = ExifTool(windowDir + "/a.jpg");
        EXPECT_FALSE(HoldsExif(left));
        EXPECT_FALSE(HoldsXmp(left));
        frame->close();
        frame.reset();
    }
}

// Failures and stops of a run: a file that does not open, faults injected
// into each step of the rewrite, no Trash, an exception in a step, the
// dialog closed during a step, a folder change during a run; and the
// failure texts of the end of a run.
#include <filesystem>
#include <stdexcept>

#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "../folders/FoldersTestSupport.h"
#include "WorkTestSupport.h"
#include "metadata/ImiResults.h"
#include "platform/Trash.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/model/FileWork.h"

using namespace worktest;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The size check comes first, so the compare never starts before the beginning of text.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

class FaultsAndStopTest : public WorkTest {
protected:
    void ThreePhotos(const char* name)
    {
        dir = guitest::ScratchDir(name);
        for (const char* file : {"a.jpg", "b.jpg", "c.jpg"}) {
            MakePhoto(dir + "/" + file);
        }
    }
    // Reads a file of the fixture's current dir, so ThreePhotos must run first.
    std::vector<std::uint8_t> Bytes(const char* name) const { return testsupport::ReadBytes(dir + "/" + name); }
    std::string dir;
};

// Checks the failure texts on their own, without a frame. The import path appears in the
// bad-format and locked texts, and the E_FAIL text carries the message passed in.
TEST(WorkTexts, FailureTextOfEachResult)
{
    const std::string import = "/photos/in.txt";
    const struct {
        HRESULT result;
        std::string text;
    } cases[] = {
        {E_IMI_WRITE_NOT_SUPPORTED, "Ошибка(0x80040261): Особенность не поддержана \r\n"},
        {E_IMI_BAD_FORMAT, "Ошибка(0x80040903): Неправильный формат файла /photos/in.txt\r\n"},
        {E_IMI_FILE_OPEN_FAILED, "Ошибка(0x80040904):  не может быть открыт \r\n"},
        {E_IMI_FILE_LOCKED, "Ошибка(0x80040905): Программа не может получить доступ к файлу /photos/in.txt. Этот файл "
                            "должен быть закрыт \r\n"},
        {E_FAIL, "Ошибка(0x80004005): /photos/a.jpg: the reason\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileWork::FailureText(c.result, import, "/photos/a.jpg: the reason"), c.text);
    }
    // Without a message the result's own text stands.
    EXPECT_EQ(FileWork::FailureText(E_IMI_WRITE_FAILED, import, {}),
              "Ошибка(0x80040272): " + ResultText(E_IMI_WRITE_FAILED) + "\r\n");
    EXPECT_EQ(FileWork::StoppedText(), "Операция прервана \r\n");
}

TEST_F(FaultsAndStopTest, AFileThatDoesNotOpenIsLoggedTheOthersAreDoneAndTheRunFails)
{
    ThreePhotos("fault-damaged");
    Open(dir);
    // Damaged after the list was read (a file that never read has no row).
    ASSERT_TRUE(testsupport::WriteFile(dir + "/b.jpg", "no picture here"));
    Select({0, 1, 2}, 0);
    ASSERT_TRUE(Run([&] { frame->OnDeleteExif(); }));
    const std::string failure = ResultText(E_IMI_IMAGE_NOT_OPEN);
    // The run ends with its count, the reason on the file's own line.
    EXPECT_EQ(Log(), dir + "/a.jpg ... Успех \n" + dir + "/b.jpg ... Неудача " + failure + "\n" + dir
                         + "/c.jpg ... Успех \n\n2 из 3 файлов записано, 1 не записано\n");
    EXPECT_FALSE(Contains(Log(), LoadResString(ResId::IDS_DELETE_EXIF_DONE)));
    for (const char* name : {"a.jpg", "c.jpg"}) {
        EXPECT_FALSE(HasGroup(ExifTool(dir + "/" + name), "IFD0:")) << name;
    }
    // b.jpg still holds exactly the 15 bytes written above.
    EXPECT_EQ(Bytes("b.jpg"),
              std::vector<std::uint8_t>({'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', ' ', 'h', 'e', 'r', 'e'}));
}

TEST_F(FaultsAndStopTest, AFailedRewriteLeavesTheOriginalAndEndsTheRun)
{
    const struct {
        const char* name;
        SafeReplace::Step step;
    } cases[] = {
        {"Write", SafeReplace::Step::Write},
        {"Verify", SafeReplace::Step::Verify},
        {"Trash", SafeReplace::Step::Trash},
        {"Rename", SafeReplace::Step::Rename},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyTrash();
        ThreePhotos((std::string("fault-") + c.name).c_str());
        const auto a = Bytes("a.jpg");
        const auto b = Bytes("b.jpg");
        Open(dir);
        // The hook fails only the chosen step with an EIO result and lets every other step pass,
        // so each case breaks the rewrite at one point.
        frame->SetRewriteFaultHook(
            [&c](SafeReplace::Step step) { return step == c.step ? HResultFromErrno(EIO) : S_OK; });
        Select({0, 1, 2}, 2);
        ASSERT_TRUE(Run([&] { frame->OnCopyExifToXmp(); }));
        const std::string log = Log();
        // The run ends at a.jpg: its line starts the log, b.jpg is never named, and steps stays 1.
        EXPECT_EQ(log.rfind(dir + "/a.jpg ... Неудача ", 0), 0u) << log;
        EXPECT_TRUE(EndsWith(log, "\n")) << log;
        EXPECT_TRUE(Contains(log, "\n\nОшибка(0x")) << log;
        EXPECT_FALSE(Contains(log, dir + "/b.jpg")) << log;
        EXPECT_FALSE(Contains(log, LoadResString(ResId::IDS_COPY_EXIF_TO_XMP_DONE))) << log;
        EXPECT_EQ(frame->steps, 1);
        // The original's bytes and mode must survive a failure at any of the four steps, and no
        // Trash entry or leftover file may remain.
        EXPECT_EQ(Bytes("a.jpg"), a);
        EXPECT_EQ(Bytes("b.jpg"), b);
        EXPECT_EQ(FileMode(dir + "/a.jpg"), 0644u);
        EXPECT_TRUE(ImiFiles(dir).empty());
        EXPECT_TRUE(TrashEntries().empty());
        frame->close();
        frame.reset();
    }
}

TEST_F(FaultsAndStopTest, WithTheTrashAskedForAndNoneThereTheOldFileStays)
{
    ThreePhotos("fault-no-trash");
    const auto a = Bytes("a.jpg");
    // A plain file where the Trash folder should be: no Trash takes the file.
    std::filesystem::create_directories(std::filesystem::path(Trash::HomeTrashDir()).parent_path());
    ASSERT_TRUE(testsupport::WriteFile(Trash::HomeTrashDir(), "in the way"));
    Open(dir);
    Select({0}, 0);
    ASSERT_TRUE(Run([&] { frame->OnDeleteXmp(); }));
    EXPECT_EQ(Log().rfind(dir + "/a.jpg ... Неудача ", 0), 0u) << Log();
    EXPECT_EQ(Bytes("a.jpg"), a);
    EXPECT_TRUE(ImiFiles(dir).empty());

    // Without the Trash option the file is replaced and the old one deleted.
    frame->Settings().options.bRecycleOriginal = 0;
    // Closes the failed run's dialog before the second run.
    frame->GetProgressDialog(false)->close();
    Select({0}, 0);
    ASSERT_TRUE(Run([&] { frame->OnDeleteXmp(); }));
    EXPECT_EQ(Log(), dir + "/a.jpg ... Успех \n\n" + LoadResString(ResId::IDS_DELETE_XMP_DONE) + "\n");
    EXPECT_FALSE(HasGroup(ExifTool(dir + "/a.jpg"), "XMP-"));
    // Removes the blocking file so later tests find the Trash path free.
    std::filesystem::remove(Trash::HomeTrashDir());
}

TEST_F(FaultsAndStopTest, AnExceptionInAStepIsThatFilesFailure)
{
    ThreePhotos("fault-exception");
    const auto a = Bytes("a.jpg");
    Open(dir);
    // Every step throws. The failure text puts the file's path before the exception's message.
    frame->SetRewriteFaultHook([](SafeReplace::Step) -> HRESULT { throw std::runtime_error("the layer below broke"); });
    Select({0, 1}, 0);
    ASSERT_TRUE(Run([&] { frame->OnCopyIptcToXmp(); }));
    const std::string reason = dir + "/a.jpg: the layer below broke";
    // The reason appears on the file's line and again after the error code, followed by the count
    // of written, unprocessed and unwritten files.
    EXPECT_EQ(Log(), dir + "/a.jpg ... Неудача " + reason + "\n\nОшибка(0x80004005): " + reason
                         + "\n0 из 2 файлов записано, 1 не обработано, 1 не записано\n");
    EXPECT_EQ(Bytes("a.jpg"), a);
    EXPECT_TRUE(ImiFiles(dir).empty());
    EXPECT_EQ(frame->steps, 1);
}

// Closing the dialog during a step: that step finishes, no further row is
// done, and the stop is logged before the dialog goes.
TEST_F(FaultsAndStopTest, ClosingTheDialogDuringAStepStopsTheRunAfterIt)
{
    // Closed from inside the step for row 0, or by a zero timer that can fire only after the step.
    // The qSleep holds the step for 300 ms before that.
    for (const bool fromInsideTheStep : {false, true}) {
        SCOPED_TRACE(fromInsideTheStep ? "closed inside the step" : "closed right after the step");
        EmptyTrash();
        ThreePhotos(fromInsideTheStep ? "stop-inside" : "stop-after");
        const auto b = Bytes("b.jpg");
        Open(dir);
        Select({0, 1, 2}, 0);
        std::string lastLog;
        QPointer<CProgressDialog> dialog;
        // Runs before each row, but only acts for row 0.
        frame->beforeStep = [&](int row) {
            if (row != 0) {
                return;
            }
            dialog = frame->GetProgressDialog(false);
            ASSERT_NE(dialog, nullptr);
            // Keeps a copy of the log text on every change, because the dialog is gone before the
            // checks read it.
            QObject::connect(dialog->Log(), &QPlainTextEdit::textChanged, dialog.data(),
                             [&] { lastLog = dialog->LogText().toStdString(); });
            if (fromInsideTheStep) {
                dialog->close();
            } else {
                QTimer::singleShot(0, dialog.data(), [&] { dialog->close(); });
                QTest::qSleep(300);
            }
        };
        ASSERT_TRUE(Run([&] { frame->OnDeleteIptc(); }));
        // The QPointer turns null once the dialog is destroyed.
        ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
        EXPECT_EQ(frame->steps, 1);
        // The last log seen holds a.jpg's success line, then the stopped text.
        EXPECT_EQ(lastLog, dir + "/a.jpg ... Успех \n\n" + LoadResString(ResId::IDS_WORK_STOPPED) + "\n");
        EXPECT_FALSE(HasGroup(ExifTool(dir + "/a.jpg"), "IPTC:"));
        EXPECT_EQ(Bytes("b.jpg"), b);
        // A stopped run leaves the whole selection in place, including the done row 0.
        EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2}));
        EXPECT_FALSE(frame->IsWaitCursorShown());
        frame->close();
        frame.reset();
    }
}

TEST_F(FaultsAndStopTest, AFolderChangeOrF5DuringARunEndsItAsStopped)
{
    for (const bool f5 : {false, true}) {
        SCOPED_TRACE(f5 ? "F5" : "another folder");
        ThreePhotos(f5 ? "stop-f5" : "stop-folder");
        const std::string other = guitest::ScratchDir("stop-folder-other");
        MakePhoto(other + "/x.jpg");
        const auto b = Bytes("b.jpg");
        Open(dir);
        Select({0, 1, 2}, 0);
        frame->beforeStep = [&](int row) {
            if (row != 0) {
                return;
            }
            // Queued so the folder change or refresh happens while the run is still going, after
            // row 0's step.
            QTimer::singleShot(0, frame.get(), [&] {
                if (f5) {
                    frame->OnRefreshFolder();
                } else {
                    frame->ReadFolder(folderstest::FolderItem(other));
                }
            });
        };
        ASSERT_TRUE(Run([&] { frame->OnCopyXmpToIptc(); }));
        EXPECT_EQ(frame->steps, 1);
        // The run stops after a.jpg, and b.jpg keeps its bytes.
        EXPECT_EQ(Log(), dir + "/a.jpg ... Успех \n\n" + LoadResString(ResId::IDS_WORK_STOPPED) + "\n");
        EXPECT_EQ(Bytes("b.jpg"), b);
        frame->close();
        frame.reset();
    }
}

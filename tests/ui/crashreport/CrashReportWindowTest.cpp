// CrashReport's window as the user sees it after a crash of the window mode:
// the Russian texts with the report's and the dump's paths, the report text,
// the buttons; a screenshot for review.
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QFileDialog>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "app/crash/crashreport/ReportWindow.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Files.h"
#include "tests/ui/harness/GuiTestSupport.h"

namespace {

// Takes the file URLs the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object as the desktop handler for "file" URLs. QDesktopServices then hands
    // those URLs to the Open slot and launches nothing. The slot is named as a string and looked
    // up through the meta-object, which is why the class needs Q_OBJECT and the .moc include at
    // the end.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // Drops the handler when the catcher leaves scope, so a later folder click cannot reach a
    // destroyed object.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Each URL passed to Open, in the order received.
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

// Turns the std::string resource texts and paths into QString so they can be compared with widget
// texts; fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// True when some QLabel anywhere under the window has exactly this text. Partial matches do not
// count, so each expected message must be formatted with the same arguments the window uses.
bool Shows(const QWidget& window, const QString& text)
{
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

// One crash's set of files shared by the tests. reportText uses CR LF line ends, so the first test
// can check that the window strips the CRs while the saved copy keeps them.
CrashReportFiles Files()
{
    CrashReportFiles files;
    files.program = "zandrel-window";
    files.programPath = "/usr/local/lib/zandrel/zandrel-window";
    files.folder = "/home/ann/.local/state/zandrel/crash/";
    // reportPath and dumpPath are built from folder here. A test that changes folder after calling
    // Files keeps these two paths in the old folder.
    files.reportPath = files.folder + "errlog-20261215-141502-4242.txt";
    files.dumpPath = files.folder + "crash-20261215-141502-4242.dmp";
    files.reportText = "Application Zandrel2 4.07.02\r\n\r\n"
                       "zandrel-window caused an Access Violation (0xc0000005) \r\n"
                       "in module libexiv2.so.27 at 0033:00007f3a5c21d4e0.\r\n\r\n"
                       "Exception handler called in thread 4250 (preview).\r\n"
                       "Error occurred at 12/15/2026 14:15:02.\r\n"
                       "/usr/local/lib/zandrel/zandrel-window, run by ann.\r\n"
                       "Operating system:  Linux (6.1.0).\r\n"
                       "8 processor(s), type 8664.\r\n"
                       "Write to location 0000000000000010 caused an access violation.\r\n";
    return files;
}

TEST(CrashReportWindowTest, NamesTheFilesInRussianAndShowsTheReport)
{
    // Made before the window, so the folder click below is recorded instead of opening a file
    // manager.
    UrlCatcher catcher;
    const CrashReportFiles files = Files();
    CrashReportWindow window(files);
    window.show();
    // Waits until the window is mapped; the label lookups and the screenshot need a shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), Q(LoadResString(ResId::IDS_CRASH_TITLE)));
    EXPECT_TRUE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_STOPPED, {"zandrel-window"}))));
    EXPECT_TRUE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_REPORT_AT, {files.reportPath}))));
    // The dump line takes two arguments, the dump's path and then the program's path.
    EXPECT_TRUE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_DUMP_AT, {files.dumpPath, files.programPath}))));
    EXPECT_TRUE(Shows(window, Q(LoadResString(ResId::IDS_CRASH_NOTHING_SENT))));
    const auto* text = window.findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    // The shown text begins with the report's first lines with CR LF turned into LF. The next
    // check makes sure no CR is left anywhere in it.
    EXPECT_TRUE(
        text->toPlainText().startsWith(QStringLiteral("Application Zandrel2 4.07.02\n\nzandrel-window caused")));
    EXPECT_FALSE(text->toPlainText().contains(QLatin1Char('\r')));

    EXPECT_EQ(window.SaveButton()->text(), Q(LoadResString(ResId::IDS_CRASH_SAVE_COPY)));
    EXPECT_TRUE(window.SaveButton()->isEnabled());
    EXPECT_EQ(window.FolderButton()->text(), Q(LoadResString(ResId::IDS_CRASH_OPEN_FOLDER)));
    EXPECT_EQ(window.CloseButton()->text(), Q(LoadResString(ResId::IDS_CRASH_CLOSE)));
    // Close is the default button, so Enter closes the window.
    EXPECT_TRUE(window.CloseButton()->isDefault());
    EXPECT_FALSE(guitest::SaveScreenshot(&window, "crash_report_window").empty());

    // The folder button asks the desktop to open the folder as a file URL. The catcher must record
    // exactly one URL, equal to files.folder with its trailing slash.
    QTest::mouseClick(window.FolderButton(), Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(Q(files.folder)));
    QTest::mouseClick(window.CloseButton(), Qt::LeftButton);
    // Close hides the window; the object itself lives until the end of the test.
    EXPECT_FALSE(window.isVisible());
}

// The buttons say in the window what they did: a copy saved, a copy or the
// folder that could not be had, with the system's reason in Russian.
TEST(CrashReportWindowTest, TheButtonsSayInTheWindowWhenTheyFail)
{
    SetUpCrashApplication();
    const std::string scratch = guitest::ScratchDir("crash-report-buttons");
    CrashReportFiles files = Files();
    // Points the folder at the scratch directory so the folder button names a real place;
    // reportPath and dumpPath still lie in the old folder.
    files.folder = scratch + "/";
    CrashReportWindow window(files);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The status line is empty until a button reports something.
    EXPECT_TRUE(window.Status().isEmpty());

    // Each case replaces the save dialog with a fixed path, clicks Save and compares the status
    // line. The missing-folder case comes first and must report the system's reason. The saved
    // case must then name the copy it wrote.
    struct Case {
        const char* name;
        std::string path;
        std::string status;
    } cases[] = {
        {"no such folder", scratch + "/missing/copy.txt",
         FormatResString(ResId::IDS_CRASH_NOT_SAVED, {scratch + "/missing/copy.txt", "Нет такого файла или каталога"})},
        {"saved", scratch + "/copy.txt", FormatResString(ResId::IDS_CRASH_SAVED, {scratch + "/copy.txt"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda ignores its parent argument and captures c by reference, which stays valid
        // for the one click made in this iteration.
        window.SetAskSavePath([&c](QWidget*) { return Q(c.path); });
        QTest::mouseClick(window.SaveButton(), Qt::LeftButton);
        EXPECT_EQ(window.Status(), Q(c.status));
    }
    // The copy holds reportText byte for byte, CR LF included, unlike the text shown in the
    // window.
    EXPECT_EQ(testsupport::ReadFile(scratch + "/copy.txt"), files.reportText);
    EXPECT_FALSE(guitest::SaveScreenshot(&window, "crash_report_saved").empty());

    // Nothing on this machine opens a folder: no handler for "file" URLs and
    // no launcher on the path.
    const char* oldPath = std::getenv("PATH");
    // getenv returns null when PATH is unset; an empty string is kept then, so the restore below
    // sets PATH to empty rather than unsetting it.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", "/nonexistent", 1);
    QTest::mouseClick(window.FolderButton(), Qt::LeftButton);
    ::setenv("PATH", savedPath.c_str(), 1);
    // The failure message names the folder as files.folder holds it, trailing slash included.
    EXPECT_EQ(window.Status(), Q(FormatResString(ResId::IDS_CRASH_FOLDER_NOT_OPENED, {files.folder})));
    EXPECT_FALSE(guitest::SaveScreenshot(&window, "crash_report_folder_not_opened").empty());
}

// The save dialog is Qt's, in Russian as the main window's dialogs are.
TEST(CrashReportWindowTest, TheSaveDialogSpeaksRussian)
{
    SetUpCrashApplication();
    CrashReportWindow window(Files());
    // MakeSaveDialog hands back the dialog without running it, so the test can show and inspect it
    // with no modal loop blocking.
    const std::unique_ptr<QFileDialog> dialog = window.MakeSaveDialog();
    // The size is set before showing, and the screenshot below takes it.
    dialog->resize(700, 450);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Runs pending events after the exposure, so the buttons' texts and visibility are settled
    // before they are read.
    QApplication::processEvents();
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            // Only visible buttons count, and the '&' mnemonic marks are removed so labels compare
            // as plain words.
            texts << button->text().remove(QLatin1Char('&'));
        }
    }
    // On failure the streamed list shows every visible button text.
    EXPECT_TRUE(texts.contains(QStringLiteral("Отмена"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Сохранить"))) << texts.join(" | ").toStdString();
    // The English label must be absent, so a dialog that shows both languages still fails.
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel"))) << texts.join(" | ").toStdString();
    EXPECT_FALSE(guitest::SaveScreenshot(dialog.get(), "crash_report_save_dialog").empty());
    dialog->close();
}

// A dump that is not whole is named so.
TEST(CrashReportWindowTest, ADumpThatIsNotWholeIsNamedIncomplete)
{
    // Runs once for each of the two incomplete dump states, each paired with its own message id.
    for (const auto& [state, text] : {std::pair{CrashReportFiles::Dump::Limited, ResId::IDS_CRASH_DUMP_LIMITED},
                                      std::pair{CrashReportFiles::Dump::CutShort, ResId::IDS_CRASH_DUMP_CUT_SHORT}}) {
        CrashReportFiles files = Files();
        // Only the dump state changes; the message gets the same two paths as the complete-dump
        // line.
        files.dump = state;
        CrashReportWindow window(files);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(Shows(window, Q(FormatResString(text, {files.dumpPath, files.programPath}))));
        // The complete-dump message must not appear alongside, so each state shows a single dump
        // line.
        EXPECT_FALSE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_DUMP_AT, {files.dumpPath, files.programPath}))));
    }
}

TEST(CrashReportWindowTest, AnUnreadableReportIsSaidAndNothingCanBeSaved)
{
    CrashReportFiles files = Files();
    // By the checks below, an empty reportText makes the window report the file as unreadable, and
    // an empty dumpPath makes it say there is no dump.
    files.reportText.clear();
    files.dumpPath.clear();
    CrashReportWindow window(files);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_UNREADABLE, {files.reportPath}))));
    EXPECT_TRUE(Shows(window, Q(LoadResString(ResId::IDS_CRASH_NO_DUMP))));
    // With no report text there is nothing to save, so Save is disabled.
    EXPECT_FALSE(window.SaveButton()->isEnabled());
}

} // namespace

#include "CrashReportWindowTest.moc"

// CrashReport's window as the user sees it after a crash of the window mode:
// the Russian texts with the report's and the dump's paths, the report text,
// the buttons; a screenshot for review.
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/crash/crashreport/ReportWindow.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/ui/harness/GuiTestSupport.h"

namespace {

// Takes the file URLs the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

bool Shows(const QWidget& window, const QString& text)
{
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

CrashReportFiles Files()
{
    CrashReportFiles files;
    files.program = "zandrel-window";
    files.programPath = "/usr/local/lib/zandrel/zandrel-window";
    files.folder = "/home/ann/.local/state/zandrel/crash/";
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
    UrlCatcher catcher;
    const CrashReportFiles files = Files();
    CrashReportWindow window(files);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), Q(LoadResString(ResId::IDS_CRASH_TITLE)));
    EXPECT_TRUE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_STOPPED, {"zandrel-window"}))));
    EXPECT_TRUE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_REPORT_AT, {files.reportPath}))));
    EXPECT_TRUE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_DUMP_AT, {files.dumpPath, files.programPath}))));
    EXPECT_TRUE(Shows(window, Q(LoadResString(ResId::IDS_CRASH_NOTHING_SENT))));
    const auto* text = window.findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(
        text->toPlainText().startsWith(QStringLiteral("Application Zandrel2 4.07.02\n\nzandrel-window caused")));
    EXPECT_FALSE(text->toPlainText().contains(QLatin1Char('\r')));

    EXPECT_EQ(window.SaveButton()->text(), Q(LoadResString(ResId::IDS_CRASH_SAVE_COPY)));
    EXPECT_TRUE(window.SaveButton()->isEnabled());
    EXPECT_EQ(window.FolderButton()->text(), Q(LoadResString(ResId::IDS_CRASH_OPEN_FOLDER)));
    EXPECT_EQ(window.CloseButton()->text(), Q(LoadResString(ResId::IDS_CRASH_CLOSE)));
    EXPECT_TRUE(window.CloseButton()->isDefault());
    EXPECT_FALSE(guitest::SaveScreenshot(&window, "crash_report_window").empty());

    QTest::mouseClick(window.FolderButton(), Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(Q(files.folder)));
    QTest::mouseClick(window.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST(CrashReportWindowTest, AnUnreadableReportIsSaidAndNothingCanBeSaved)
{
    CrashReportFiles files = Files();
    files.reportText.clear();
    files.dumpPath.clear();
    CrashReportWindow window(files);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(Shows(window, Q(FormatResString(ResId::IDS_CRASH_UNREADABLE, {files.reportPath}))));
    EXPECT_TRUE(Shows(window, Q(LoadResString(ResId::IDS_CRASH_NO_DUMP))));
    EXPECT_FALSE(window.SaveButton()->isEnabled());
}

} // namespace

#include "CrashReportWindowTest.moc"

// The keys of the main window: help pages, About, the type-ahead claim of
// item views, where the keys act and where they do not; a missing page.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/HelpTopic.h"
#include "ui/widgets/TypeAheadKeys.h"

using namespace frametest;

namespace {

class KeysTest : public ::testing::Test {
protected:
    KeysTest()
    {
        // A plain widget has the focus (a text field would take the letters
        // for itself): the frame's central widget.
        focus = new QPushButton(QStringLiteral("list"));
        shown.frame->SetFileList(focus);
        focus->setFocus();
        QApplication::processEvents();
    }

    CMainFrame& Frame() { return *shown.frame; }

    ShownFrame shown;
    FileUrlCatcher catcher;
    QWidget* focus = nullptr;
};

TEST_F(KeysTest, KeysOpenTheirHelpPages)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        unsigned page;
    } keys[] = {
        {Qt::Key_F1, Qt::NoModifier, 1},
        {Qt::Key_G, Qt::NoModifier, 2},
        {Qt::Key_T, Qt::NoModifier, 9},
        {Qt::Key_O, Qt::NoModifier, 8},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.page);
        catcher.urls.clear();
        QTest::keyClick(focus, k.key, k.modifiers);
        ASSERT_EQ(catcher.urls.size(), 1u);
        EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(HelpPage(k.page)));
    }
    EXPECT_TRUE(shown.prompts.messages.empty());
}

TEST_F(KeysTest, AOpensAbout)
{
    QString title;
    QString version;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            title = about->windowTitle();
            version = about->VersionLabel()->text();
            about->accept();
        }
    });
    closer.start();
    QTest::keyClick(focus, Qt::Key_A);
    closer.stop();
    EXPECT_EQ(title, QStringLiteral("О Программе Zandrel"));
    EXPECT_EQ(version, QStringLiteral("Версия  4.7.2"));
    EXPECT_TRUE(catcher.urls.empty());
}

// A tree or list types letters into its search, except the command letters:
// those run their commands there as anywhere else in the window.
TEST_F(KeysTest, ItemViewsKeepTheirTypeAheadButNotTheCommandLetters)
{
    auto* view = new QListWidget;
    view->addItems(
        {QStringLiteral("apple"), QStringLiteral("grape"), QStringLiteral("pear"), QStringLiteral("tomato")});
    view->setCurrentRow(0);
    ClaimTypeAheadKeys(view);
    Frame().SetFoldersPane(view);
    view->setFocus();
    QApplication::processEvents();
    QTest::keyClick(view, Qt::Key_P);
    QApplication::processEvents();
    EXPECT_TRUE(catcher.urls.empty());
    // The search saw the key.
    EXPECT_EQ(view->currentRow(), 2);

    // A command letter from the view: its command.
    QTest::keyClick(view, Qt::Key_T);
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(HelpPage(9)));
    EXPECT_EQ(view->currentRow(), 2);

    // Keys with Ctrl reach their commands from the view.
    int settings = 0;
    QObject::connect(Frame().findChild<QAction*>(QStringLiteral("command32785")), &QAction::triggered,
                     [&settings] { ++settings; });
    QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(shown.dialogs.optionPages, std::vector<int>{0});
    // F1 types nothing: it opens help from the view too.
    catcher.urls.clear();
    QTest::keyClick(view, Qt::Key_F1);
    ASSERT_EQ(catcher.urls.size(), 1u);
}

// The keys act in the progress dialog, never past a modal dialog.
TEST_F(KeysTest, KeysInTheProgressDialogNotPastAModalDialog)
{
    CProgressDialog* progress = Frame().GetProgressDialog(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(progress));
    QTest::keyClick(progress->Log(), Qt::Key_G);
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(HelpPage(2)));

    catcher.urls.clear();
    QDialog modal(&Frame());
    auto* field = new QPushButton(QStringLiteral("field"), &modal);
    modal.setModal(true);
    modal.show();
    modal.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&modal));
    field->setFocus();
    for (Qt::Key key : {Qt::Key_G, Qt::Key_T, Qt::Key_F1}) {
        QTest::keyClick(field, key);
    }
    EXPECT_TRUE(catcher.urls.empty());
    modal.close();
}

TEST_F(KeysTest, MissingPageIsReportedAndNothingOpens)
{
    Frame().ShowHelpTopic(3);
    EXPECT_TRUE(catcher.urls.empty());
    ASSERT_EQ(shown.prompts.messages.size(), 1u);
    const RecordingPrompts::Message& message = shown.prompts.messages[0];
    EXPECT_EQ(message.text,
              QString::fromStdString(LoadResString(ResId::IDS_HELP_NOT_FOUND)) + QLatin1Char('\n') + HelpPage(3));
    EXPECT_FALSE(message.titled);
    EXPECT_EQ(message.icon, IFramePrompts::Icon::Error);
}

} // namespace

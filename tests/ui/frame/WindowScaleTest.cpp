// The main window at a real screen's scale: its first size on a screen of
// 1,600 x 1,000 (this test program's offscreen screen), columns wide enough
// for their titles, the docks' widths kept over a restart, the command
// letters from every list, and the folder tree's top level.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/folders/FileListView.h"
#include "ui/folders/FoldersTreeDockView.h"
#include "ui/model/FrameSettings.h"
#include "ui/panes/PropertyListDialog.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace frametest;

namespace {

// The offscreen screen of this program: 1,600 x 1,000 pixels, set before the
// shared main makes the application (which keeps a platform already named).
const bool g_screenSet = [] {
    return ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZANDREL_WINDOW_SCREEN, 1) == 0;
}();

using Dock = CMainFrame::Dock;

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// No settings of an earlier test: the frame starts as on a new machine.
void ForgetSettings()
{
    std::remove(SettingsPaths::Default().settingsFile.c_str());
}

TEST(WindowScale, FirstWindowTakesTwoThirdsOfTheScreen)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(g_screenSet);
    ASSERT_EQ(screen->geometry().size(), QSize(1600, 1000)) << "the test's screen configuration was not taken";
    ForgetSettings();
    RecordingPrompts prompts;
    NoOptionsDialogs dialogs;
    {
        CMainFrame frame(&prompts, &dialogs);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        Settle();
        EXPECT_GE(frame.width(), 1000);
        EXPECT_GE(frame.height(), 650);
        EXPECT_LE(frame.frameGeometry().width(), screen->availableGeometry().width());
        const QPoint offCentre = frame.geometry().center() - screen->availableGeometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 4);
        // Each column at least as wide as its title needs.
        QHeaderView* header = frame.FileList()->horizontalHeader();
        ASSERT_GT(header->count(), 0);
        for (int column = 0; column < header->count(); ++column) {
            SCOPED_TRACE(column);
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
        }
        EXPECT_FALSE(guitest::SaveScreenshot(&frame, "first_window").empty());
        frame.close();
    }
    ForgetSettings();
}

TEST(WindowScale, DockWidthsSurviveARestart)
{
    ForgetSettings();
    RecordingPrompts prompts;
    NoOptionsDialogs dialogs;
    int folders = 0;
    int properties = 0;
    {
        CMainFrame first(&prompts, &dialogs);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        Settle();
        first.resizeDocks({first.GetDock(Dock::Folders), first.GetDock(Dock::Properties)}, {262, 344}, Qt::Horizontal);
        Settle();
        folders = first.GetDock(Dock::Folders)->width();
        properties = first.GetDock(Dock::Properties)->width();
        EXPECT_NEAR(folders, 262, 6);
        EXPECT_NEAR(properties, 344, 6);
        EXPECT_TRUE(first.close());
    }
    CMainFrame second(&prompts, &dialogs);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    Settle();
    EXPECT_EQ(second.GetDock(Dock::Folders)->width(), folders);
    EXPECT_EQ(second.GetDock(Dock::Properties)->width(), properties);
    second.close();
    ForgetSettings();
}

// A, G, T and O act wherever the focus is in the window: the file list, the
// folder tree and the property list do not keep them for their search;
// other letters still reach the search.
TEST(WindowScale, CommandLettersActFromEveryList)
{
    RecordingPrompts prompts;
    NoOptionsDialogs dialogs;
    RecordingFrame frame(&prompts, &dialogs);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    Settle();
    QWidget* const lists[] = {frame.FileList(), frame.FoldersPane()->Tree(), frame.PropertyPane()->List()->Tree()};
    const struct {
        Qt::Key key;
        const char* call;
    } keys[] = {
        {Qt::Key_A, "OnAbout"},
        {Qt::Key_G, "ShowHelpTopic(2)"},
        {Qt::Key_T, "ShowHelpTopic(9)"},
        {Qt::Key_O, "ShowHelpTopic(8)"},
    };
    for (QWidget* list : lists) {
        SCOPED_TRACE(list->objectName().toStdString());
        list->setFocus(Qt::OtherFocusReason);
        Settle();
        ASSERT_TRUE(list->hasFocus());
        for (const auto& k : keys) {
            SCOPED_TRACE(k.call);
            frame.calls.clear();
            QTest::keyClick(list, k.key);
            EXPECT_EQ(frame.calls, std::vector<std::string>{k.call});
        }
        frame.calls.clear();
        QTest::keyClick(list, Qt::Key_B);
        EXPECT_TRUE(frame.calls.empty());
    }
    frame.close();
}

// On a fresh home: the home folder under its name, then the file system;
// a folder is selected under the place that holds it.
TEST(WindowScale, TreeStartsAtHomeThenTheFileSystem)
{
    const std::string home = std::getenv("HOME");
    const std::string photos = home + "/Фото/2024";
    std::filesystem::create_directories(photos);
    std::filesystem::create_directories(home + "/.hidden/inner");
    CFoldersTreeDockView pane;
    ASSERT_EQ(pane.FillChildren(), S_OK);
    CFolderTreeModel* model = pane.Model();
    ASSERT_GE(model->rowCount(), 2);
    const std::string homeName = home.substr(home.find_last_of('/') + 1);
    EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), homeName);
    EXPECT_EQ(model->FolderItem(model->index(0, 0))->Path(), home);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Файловая система"));
    EXPECT_EQ(model->FolderItem(model->index(1, 0))->Path(), "/");

    const auto select = [&pane](const std::string& path) -> QModelIndex {
        LPITEMIDLIST id = nullptr;
        if (FAILED(PathToPidl(&id, path))) {
            return {};
        }
        pane.SelectPath(id);
        PidlFree(id);
        return pane.Tree()->currentIndex();
    };
    const auto top = [](QModelIndex index) {
        while (index.parent().isValid()) {
            index = index.parent();
        }
        return index.row();
    };
    QModelIndex current = select(photos);
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(pane.SelectedFolder()->Path(), photos);
    EXPECT_EQ(top(current), 0);
    // A hidden folder stays hidden: the walk ends at the folder above it.
    current = select(home + "/.hidden/inner");
    EXPECT_EQ(pane.SelectedFolder()->Path(), home);
    // Outside the home: under the file system.
    current = select("/usr/share");
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(pane.SelectedFolder()->Path(), "/usr/share");
    EXPECT_EQ(top(current), 1);
}

} // namespace

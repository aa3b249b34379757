// The docks: the View toggles, the layout kept in the settings file, the
// default layout.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "dictionary/StandardRegistry.h"
#include "resources/ResourceIds.h"
#include "ui/model/FrameSettings.h"

using namespace frametest;

namespace {

using Dock = CMainFrame::Dock;

QAction* CommandAction(CMainFrame& frame, unsigned command)
{
    // The action is found by its object name, e.g. command 5 gives "command5"; null when there is
    // none.
    return frame.findChild<QAction*>(QStringLiteral("command%1").arg(command));
}

void Settle()
{
    // One pass of dispatching, so shows, hides and check changes take effect.
    QApplication::processEvents();
}

// All three docked at their start places, shown.
void ExpectDefaultLayout(CMainFrame& frame)
{
    // The three docks with their object names and start areas.
    struct {
        Dock dock;
        const char* name;
        Qt::DockWidgetArea area;
    } const expected[] = {
        {Dock::Folders, "folders", Qt::LeftDockWidgetArea},
        {Dock::Properties, "properties", Qt::RightDockWidgetArea},
        {Dock::Preview, "preview", Qt::RightDockWidgetArea},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        QDockWidget* dock = frame.GetDock(e.dock);
        EXPECT_EQ(dock->objectName(), QString::fromLatin1(e.name));
        EXPECT_TRUE(dock->isVisible());
        EXPECT_FALSE(dock->isFloating());
        EXPECT_EQ(frame.dockWidgetArea(dock), e.area);
    }
    // The properties above the preview.
    EXPECT_LT(frame.GetDock(Dock::Properties)->geometry().top(), frame.GetDock(Dock::Preview)->geometry().top());
    // Same x and properties on top: the two are stacked in one column.
    EXPECT_EQ(frame.GetDock(Dock::Properties)->x(), frame.GetDock(Dock::Preview)->x());
}

TEST(DocksLayoutTest, StartLayoutAndCaptions)
{
    ShownFrame shown;
    CMainFrame& frame = *shown.frame;
    ExpectDefaultLayout(frame);
    EXPECT_EQ(frame.GetDock(Dock::Folders)->windowTitle(), QStringLiteral("Папки "));
    EXPECT_EQ(frame.GetDock(Dock::Properties)->windowTitle(), QStringLiteral("Свойства "));
    EXPECT_EQ(frame.GetDock(Dock::Preview)->windowTitle(), QStringLiteral("Предварительный просмотр "));
    // Widths 200 and 300; the right column shared 100:120.
    EXPECT_NEAR(frame.GetDock(Dock::Folders)->width(), 200, 10);
    EXPECT_NEAR(frame.GetDock(Dock::Properties)->width(), 300, 10);
    // The properties' share of the right column's height; 100 / 220 is about 0.455, allowed within
    // 0.05.
    const double share = double(frame.GetDock(Dock::Properties)->height())
                         / (frame.GetDock(Dock::Properties)->height() + frame.GetDock(Dock::Preview)->height());
    EXPECT_NEAR(share, 100.0 / 220.0, 0.05);
}

TEST(DocksLayoutTest, ViewTogglesFollowTheDocks)
{
    ShownFrame shown;
    CMainFrame& frame = *shown.frame;
    const struct {
        unsigned command;
        Dock dock;
    } toggles[] = {
        {ResId::ID_VIEW_FOLDERS, Dock::Folders},
        {ResId::ID_VIEW_PROPERTIES, Dock::Properties},
        {ResId::ID_VIEW_PREVIEW, Dock::Preview},
    };
    // For each dock: checkable and checked at start, then hidden and shown from the menu, closed
    // by its own button, and shown again.
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.command);
        QAction* action = CommandAction(frame, t.command);
        ASSERT_NE(action, nullptr);
        QDockWidget* dock = frame.GetDock(t.dock);
        EXPECT_TRUE(action->isCheckable());
        EXPECT_TRUE(action->isChecked());
        // Once the views settle after `step`, the dock shows (or not) and the
        // menu's check says the same.
        auto expectShown = [&](const char* step, bool shown) {
            SCOPED_TRACE(step);
            Settle();
            EXPECT_EQ(dock->isVisible(), shown);
            EXPECT_EQ(action->isChecked(), shown);
        };
        action->trigger();
        expectShown("hidden from the menu", false);
        action->trigger();
        expectShown("shown from the menu", true);
        // The dock's own close button: the check follows.
        auto* closeButton = dock->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
        ASSERT_NE(closeButton, nullptr);
        closeButton->click();
        expectShown("closed by its button", false);
        action->trigger();
        expectShown("shown again from the menu", true);
    }
}

// A layout round trip through the real settings file into a second frame.
TEST(DocksLayoutTest, LayoutKeptInTheSettingsFile)
{
    RecordingPrompts prompts;
    CFrameDialogs dialogs;
    {
        // Made in its own scope, so the first frame is closed and destroyed before the second one
        // reads the settings.
        CMainFrame first(&prompts, &dialogs);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        Settle();
        first.resize(900, 640);
        // A floating, moved preview and a hidden folders dock: a layout unlike the default.
        first.GetDock(Dock::Preview)->setFloating(true);
        first.GetDock(Dock::Preview)->move(40, 50);
        first.GetDock(Dock::Folders)->hide();
        Settle();
        EXPECT_TRUE(first.close());
    }
    // Saving and loading raised no message.
    EXPECT_TRUE(prompts.messages.empty());
    CMainFrame second(&prompts, &dialogs);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    Settle();
    EXPECT_EQ(second.size(), QSize(900, 640));
    EXPECT_TRUE(second.GetDock(Dock::Preview)->isFloating());
    EXPECT_TRUE(second.GetDock(Dock::Preview)->isVisible());
    EXPECT_FALSE(second.GetDock(Dock::Folders)->isVisible());
    // The menu check follows the hidden dock.
    EXPECT_FALSE(CommandAction(second, ResId::ID_VIEW_FOLDERS)->isChecked());
    EXPECT_TRUE(second.GetDock(Dock::Properties)->isVisible());

    // Default layout puts all three back.
    CommandAction(second, ResId::ID_VIEW_DEFAULT_LAYOUT)->trigger();
    Settle();
    ExpectDefaultLayout(second);
    EXPECT_TRUE(CommandAction(second, ResId::ID_VIEW_FOLDERS)->isChecked());
    second.close();
}

TEST(DocksLayoutTest, GarbageLayoutGivesTheDefault)
{
    {
        // Scoped, so the registry and settings are gone before the frame is built.
        ZEVUza::CStandardRegistry registry;
        CFrameSettings settings;
        // Bytes that are not a saved dock state.
        settings.layout = QByteArray("not a dock state at all");
        const std::vector<SettingsFailure> failures = SaveFrameSettings(settings, *registry, SettingsLoadState());
        // The save itself succeeded, so only the layout bytes are bad.
        ASSERT_TRUE(failures.empty());
    }
    ShownFrame shown;
    // A frame started on the bad layout shows the default one.
    ExpectDefaultLayout(*shown.frame);
}

} // namespace

// The frame's life: made, shown, closed and destroyed (the sanitizers watch
// for leaks and uses after free), and the one-frame pointer.
#include <QApplication>
#include <QDockWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "metadata/TagsRegistry.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/panes/ImagePreviewDockView.h"

using namespace frametest;

namespace {

TEST(FrameLifetimeTest, MadeShownClosedDestroyed)
{
    EXPECT_EQ(GetMainFrame(), nullptr);
    {
        RecordingPrompts prompts;
        CFrameDialogs dialogs;
        auto frame = std::make_unique<CMainFrame>(&prompts, &dialogs);
        EXPECT_EQ(GetMainFrame(), frame.get());
        EXPECT_EQ(ZEVUza::CTagsRegistryServer::GetServer(), &frame->Registry());
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Zandrel"));
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::processEvents();
        // Things that hold values of the registry when the frame goes.
        frame->SetCurrentImage(frame->Registry().OpenImage(ZANDREL_TEST_DATA "/images/jpeg/orientation_1.jpg"));
        frame->EditCopy()->Clear();
        frame->GetProgressDialog(true)->AppendLogLine(QStringLiteral("x"));
        frame->PreviewPane()->SetBitmap(QImage(8, 8, QImage::Format_RGB888));
        frame->ShowWaitCursor();
        frame->ShowWaitCursor();
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(frame->close());
        EXPECT_FALSE(frame->isVisible());
        frame.reset();
        // The wait cursor was shown once and is gone with the frame.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(GetMainFrame(), nullptr);
    EXPECT_EQ(ZEVUza::CTagsRegistryServer::GetServer(), nullptr);
}

TEST(FrameLifetimeTest, WaitCursorNeverStacks)
{
    RecordingPrompts prompts;
    CFrameDialogs dialogs;
    CMainFrame frame(&prompts, &dialogs);
    frame.ShowWaitCursor();
    frame.ShowWaitCursor();
    EXPECT_TRUE(frame.IsWaitCursorShown());
    frame.RestoreCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    frame.RestoreCursor();
    EXPECT_FALSE(frame.IsWaitCursorShown());
}

} // namespace

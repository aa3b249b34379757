// What the frame does with files: the settings at close, and the opening of
// the file its panes show.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/FrameSettings.h"
#include "ui/panes/ImagePreviewDockView.h"

using namespace frametest;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A camera list that does not read and a settings file that cannot be
// written: one message names both, the window closes anyway, and the camera
// list is left as it was.
TEST(FrameFilesTest, CloseReportsEveryFileInOneMessage)
{
    const SettingsPaths paths = SettingsPaths::Default();
    WriteText(paths.cameraFile, "this is no camera list");
    const std::string settingsFolder = std::filesystem::path(paths.settingsFile).parent_path();
    std::filesystem::remove_all(settingsFolder);
    // A plain file where the settings folder should be.
    WriteText(settingsFolder, "in the way");

    ShownFrame shown;
    EXPECT_TRUE(shown.frame->close());
    EXPECT_FALSE(shown.frame->isVisible());
    ASSERT_EQ(shown.prompts.messages.size(), 1u);
    const RecordingPrompts::Message& message = shown.prompts.messages[0];
    EXPECT_TRUE(message.titled);
    EXPECT_TRUE(message.text.contains(QString::fromStdString(paths.cameraFile))) << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(QString::fromStdString(paths.settingsFile))) << message.text.toStdString();
    EXPECT_EQ(testsupport::ReadFile(paths.cameraFile), "this is no camera list");
    std::filesystem::remove(settingsFolder);
}

TEST(FrameFilesTest, CleanCloseSaysNothing)
{
    std::filesystem::remove(SettingsPaths::Default().cameraFile);
    ShownFrame shown;
    EXPECT_TRUE(shown.frame->close());
    EXPECT_TRUE(shown.prompts.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(SettingsPaths::Default().settingsFile));
}

// The preview's double-click opens the file whose metadata the panes show,
// and nothing when no file is shown.
TEST(FrameFilesTest, PreviewDoubleClickOpensTheShownFile)
{
    ShownFrame shown;
    CMainFrame& frame = *shown.frame;
    FileUrlCatcher catcher;
    CImagePreviewDockView* pane = frame.PreviewPane();

    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_TRUE(catcher.urls.empty());

    const std::string folder = guitest::ScratchDir("shown");
    const std::string path = folder + "/shown.jpg";
    ASSERT_TRUE(guitest::MakeJpeg(path, 16, 8));
    frame.SetCurrentImage(frame.Registry().OpenImage(path));
    ASSERT_TRUE(frame.CurrentImage());
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Opened once the click is over, not from inside it.
    EXPECT_TRUE(catcher.urls.empty());
    QApplication::processEvents();
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace

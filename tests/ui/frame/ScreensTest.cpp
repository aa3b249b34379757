// Pictures of the main window (empty, and showing a folder of photos), the
// About dialog and a progress dialog with log lines, saved in $ZANDREL_SCREENS_DIR for review (never compared).
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/panes/PropertyListDialog.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace frametest;

namespace {

// One frame gives three pictures in turn: the main window with a preview and status text, the
// About dialog, then the progress dialog; each check asks only that SaveScreenshot wrote a file,
// so nothing depends on how the pictures look.
TEST(Screens, MainWindowAboutAndProgress)
{
    ShownFrame shown;
    CMainFrame& frame = *shown.frame;
    frame.resize(1000, 700);
    // A 160 x 120 gradient needs no file on disk: red runs 40 to 199 across x, green 90 to 209
    // down y, blue stays 160, so every channel stays inside QColor's 0 to 255.
    QImage thumbnail(160, 120, QImage::Format_RGB888);
    for (int y = 0; y < thumbnail.height(); ++y) {
        for (int x = 0; x < thumbnail.width(); ++x) {
            thumbnail.setPixelColor(x, y, QColor(40 + x, 90 + y, 160));
        }
    }
    frame.PreviewPane()->SetBitmap(thumbnail);
    frame.SetStatusText(1, QStringLiteral("12 файлов"));
    // Lets the new bitmap and status text reach the window before grab() paints it.
    QApplication::processEvents();
    EXPECT_FALSE(guitest::SaveScreenshot(&frame, "main_window").empty());

    CAboutDlg about(shown.prompts, &frame);
    about.show();
    // The grab waits until the dialog is really shown; accept() below hides it again before the
    // progress dialog is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_FALSE(guitest::SaveScreenshot(&about, "about").empty());
    about.accept();

    // Range 3 with two steps leaves the bar at 2 of 3, with the current path in the label and
    // three log lines under it.
    CProgressDialog* progress = frame.GetProgressDialog(true);
    progress->SetRange(3);
    progress->StepIt();
    progress->StepIt();
    progress->SetText(QStringLiteral("/home/user/Фото/IMG_0002.JPG"));
    progress->AppendLogLine(QStringLiteral("Удаление EXIF"));
    progress->AppendLogLine(QStringLiteral("/home/user/Фото/IMG_0001.JPG ... Успех "));
    progress->AppendLogLine(QStringLiteral("/home/user/Фото/IMG_0002.JPG ... Успех "));
    QApplication::processEvents();
    EXPECT_FALSE(guitest::SaveScreenshot(progress, "progress").empty());
}

// Builds its own frame rather than ShownFrame so startFolder can be set between construction and
// show(); the four JPEGs made here are the four rows waited for below.
TEST(Screens, MainWindowShowingAFolder)
{
    const std::string dir = guitest::ScratchDir("screens-folder");
    ASSERT_TRUE(guitest::MakeJpeg(dir + "/IMG_0001.JPG", 64, 48,
                                  {{"Exif.Image.Make", "Canon"},
                                   {"Exif.Image.Model", "Canon EOS 5D"},
                                   {"Exif.Photo.ExposureTime", "1/125"},
                                   {"Exif.Photo.FNumber", "56/10"}}));
    ASSERT_TRUE(guitest::MakeJpeg(dir + "/IMG_0002.JPG", 64, 48,
                                  {{"Exif.Image.Make", "NIKON CORPORATION"},
                                   {"Exif.Image.Model", "NIKON D700"},
                                   {"Exif.Photo.ExposureTime", "1/60"}}));
    // No metadata lists are given, so MakeJpeg returns after writing the pixels and exiv2 is never
    // opened.
    ASSERT_TRUE(guitest::MakeJpeg(dir + "/scan.jpg", 64, 48));
    // A name longer than the column's default width.
    ASSERT_TRUE(guitest::MakeJpeg(dir + "/IMG_0003 panorama of the old town.jpg", 64, 48));

    RecordingPrompts prompts;
    CFrameDialogs dialogs;
    CMainFrame frame(&prompts, &dialogs);
    frame.Settings().startFolder = dir;
    frame.resize(1000, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QElapsedTimer timer;
    timer.start();
    // The list fills after the window is shown, so it is polled every 20 ms for up to 20 s; the
    // ASSERT_EQ then fails on a timeout and on any extra row alike.
    while (frame.FileList()->Model()->rowCount() < 4 && timer.elapsed() < 20000) {
        QTest::qWait(20);
    }
    ASSERT_EQ(frame.FileList()->Model()->rowCount(), 4);
    QTest::qWait(100);
    EXPECT_FALSE(guitest::SaveScreenshot(&frame, "main_window_folder").empty());
    frame.close();
}

TEST(Screens, PropertyPaneOnTheExifTab)
{
    ShownFrame shown;
    CMainFrame& frame = *shown.frame;
    frame.resize(1000, 700);
    const std::string path = guitest::ScratchDir("screens_pane") + "/IMG_0001.jpg";
    std::string error;
    ASSERT_TRUE(guitest::MakeJpeg(path, 400, 300,
                                  {{"Exif.Image.Make", "Canon"},
                                   {"Exif.Image.Model", "Canon EOS 20D"},
                                   {"Exif.Image.Orientation", "1"},
                                   {"Exif.Photo.ExposureTime", "1/125"},
                                   {"Exif.Photo.FNumber", "56/10"},
                                   {"Exif.Photo.ISOSpeedRatings", "200"},
                                   {"Exif.Photo.DateTimeOriginal", "2024:05:01 10:20:30"}},
                                  {{"Iptc.Application2.City", "Minsk"}}, {{"Xmp.dc.format", "image/jpeg"}}, &error))
        << error;
    // The tab is set before OnFileListItemChanged(path) is called; the test name ties index 2 to
    // the Exif tab of the pane.
    frame.Settings().options.nLastGroupTab = 2;
    frame.OnFileListItemChanged(path);
    CPropertyListDialog* pane = frame.PropertyPane();
    // Selects the last row of the property list so the picture shows a selected line.
    pane->List()->SetCurSel(pane->List()->GetCount() - 1);
    QApplication::processEvents();
    EXPECT_FALSE(guitest::SaveScreenshot(&frame, "main_window_with_file").empty());
    EXPECT_FALSE(guitest::SaveScreenshot(pane, "property_pane_exif").empty());
}

} // namespace

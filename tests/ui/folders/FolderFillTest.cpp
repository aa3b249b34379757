// The folder read on reader threads against the read one file at a time on
// the UI thread: 500 files of many kinds (cameras with and without maker
// notes, XMP, raws' sidecars, damaged files, files that are no image at
// all, Cyrillic texts, a camera whose Make is padded with blanks) give the
// same rows in the same order with the same cell texts, and leave the camera
// list the same.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "FoldersTestSupport.h"
#include "platform/ImageExtensions.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/folders/FileListView.h"
#include "ui/frame/FrameDialogs.h"
#include "ui/frame/MainFrame.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"

using namespace folderstest;

namespace {

class SilentPrompts final : public IFramePrompts {
public:
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString&, Icon, bool) override {}
};

// The folder: the test images copied round-robin into 500 files.
std::string FiveHundredFiles()
{
    const std::string dir = guitest::ScratchDir("fill-500");
    const std::string sources = guitest::ScratchDir("fill-500-sources");
    std::vector<std::string> originals;
    for (const char* folder : {"jpeg", "bad", "other"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(ZANDREL_TEST_DATA) + "/images/" + folder)) {
            originals.push_back(entry.path().string());
        }
    }
    EXPECT_TRUE(guitest::MakeJpeg(
        sources + "/padded.jpg", 16, 12,
        {{"Exif.Image.Make", "PENTAX     "}, {"Exif.Image.Model", "PENTAX K-7  "}, {"Exif.Photo.FocalLength", "50/1"}},
        {{"Iptc.Application2.City", "Москва"}}, {{"Xmp.dc.title", "lang=x-default Море"}}));
    EXPECT_TRUE(guitest::MakeJpeg(
        sources + "/known.jpg", 16, 12,
        {{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", "Canon EOS 20D"}, {"Exif.Photo.FocalLength", "35/1"}}));
    originals.push_back(sources + "/padded.jpg");
    originals.push_back(sources + "/known.jpg");
    MakeFile(sources + "/notanimage.jpg", "this is text");
    originals.push_back(sources + "/notanimage.jpg");
    std::sort(originals.begin(), originals.end());
    for (int i = 0; i < 500; ++i) {
        const std::filesystem::path original = originals[static_cast<std::size_t>(i) % originals.size()];
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "f%03d_", i);
        std::filesystem::copy_file(original, dir + "/" + prefix + original.filename().string());
    }
    MakeFile(dir + "/readme.txt");
    return dir;
}

// Every row of the list: the file's path, then each cell's text.
std::vector<std::vector<std::string>> Texts(const CFileListView& list)
{
    std::vector<std::vector<std::string>> rows;
    const CFileListModel& model = *list.Model();
    for (int row = 0; row < model.rowCount(); ++row) {
        std::vector<std::string> texts{model.GetRow(row)->path};
        for (int column = 0; column < model.columnCount(); ++column) {
            texts.push_back(model.index(row, column).data().toString().toStdString());
        }
        rows.push_back(std::move(texts));
    }
    return rows;
}

std::vector<std::string> Cameras(const CEflList& cameras)
{
    std::vector<std::string> lines{cameras.lastMaker + "|" + cameras.lastModel};
    for (const CEflItem& item : cameras.items) {
        lines.push_back(item.maker + "|" + item.model + "|" + std::to_string(item.factor));
    }
    return lines;
}

TEST(WindowScale, FillOf500FilesGivesTheRowsOfTheOneByOneReader)
{
    const std::string dir = FiveHundredFiles();
    SilentPrompts prompts;
    CFrameDialogs dialogs;
    CMainFrame frame(&prompts, &dialogs);
    const auto key = [&frame](const char* path) { return frame.Registry().GetTagKey(path); };
    frame.m_settings.columns.clear();
    for (const char* path :
         {"/File/Main/FileName", "/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/FocalLength",
          "/Exif/Photo/FocalLengthIn35mmFilm", "/Exif/Photo/ExposureTime", "/Exif/Photo/DateTimeOriginal",
          "/Exif/Gps/Latitude", "/Iptc/Application/City", "/File/Main/FileSize"}) {
        ASSERT_NE(key(path), 0u) << path;
        frame.m_settings.columns.push_back({key(path), 100});
    }
    // One camera with a factor, one with the padded name of another file.
    frame.m_settings.cameras.items = {{"Canon", "Canon EOS 20D", 1.6}, {"NIKON CORPORATION", "NIKON D70s", 1.5}};
    const CEflList camerasBefore = frame.m_settings.cameras;
    // The reader threads: the start folder, read once the window is up.
    frame.m_settings.startFolder = dir;
    frame.resize(1000, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CFileListView& list = *frame.FileList();
    // 500 files on a loaded machine under the sanitizers take longer than
    // WaitUntil's 20 s.
    QElapsedTimer waited;
    waited.start();
    while (!(frame.StatusPane(0)->text() == QString::fromUtf8("Готово ") && !frame.FolderReader().IsRunning())) {
        ASSERT_LT(waited.elapsed(), 100000) << "the folder was not read";
        QTest::qWait(20);
    }
    const auto threaded = Texts(list);
    const auto threadedCameras = Cameras(frame.m_settings.cameras);
    EXPECT_EQ(frame.StatusPane(1)->text(), QStringLiteral("Number of Files: %1").arg(threaded.size()));

    // One file at a time on the UI thread, from the same camera list.
    frame.m_settings.cameras = camerasBefore;
    list.DeleteAllRows();
    std::vector<CItemIDList> items;
    ASSERT_EQ(EnumFolderFiles(dir, items), S_OK);
    for (const CItemIDList& item : items) {
        if (HasSupportedExtension(PidlItemName(item, 0))) {
            frame.OnFolderReadFile(dir, item);
        }
    }
    const auto oneByOne = Texts(list);

    // Most files have rows; those that do not open have none in both.
    EXPECT_GT(threaded.size(), 400u);
    EXPECT_LT(threaded.size(), 500u);
    ASSERT_EQ(threaded.size(), oneByOne.size());
    for (std::size_t row = 0; row < threaded.size(); ++row) {
        ASSERT_EQ(threaded[row], oneByOne[row]) << "row " << row;
    }
    EXPECT_EQ(threadedCameras, Cameras(frame.m_settings.cameras));
    // The padded camera is listed once, without its blanks.
    int pentax = 0;
    for (const CEflItem& item : frame.m_settings.cameras.items) {
        pentax += item.maker == "PENTAX" && item.model == "PENTAX K-7" ? 1 : 0;
    }
    EXPECT_EQ(pentax, 1);
    frame.close();
}

} // namespace

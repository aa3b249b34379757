// A run over the first rows of a folder while its other files are still
// being read: the UI thread writes the run's files (and their XMP) while the
// reader threads read the others. The run's files get the change and no
// other; every row, those the readers made meanwhile and those the run
// refreshed, is what a read of the folder afterwards gives.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QLabel>

#include "WorkTestSupport.h"
#include "ui/folders/FileListView.h"

using namespace worktest;

namespace {

class FillAndRunTest : public WorkTest {
protected:
    // Every row: the file's path, then its cells' texts.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        const CFileListModel& model = *frame->FileList()->Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            std::string line = model.GetRow(row)->path;
            for (int column = 0; column < model.columnCount(); ++column) {
                line += "|" + model.index(row, column).data().toString().toStdString();
            }
            rows.push_back(std::move(line));
        }
        return rows;
    }

    bool ReadDone() const
    {
        return frame->StatusPane(0)->text() == QString::fromUtf8("Готово ") && !frame->FolderReader().IsRunning();
    }
};

TEST_F(FillAndRunTest, ARunDuringTheFillChangesOnlyItsFilesAndTheRowsAreThoseOfAReadAfterwards)
{
    // 1,500 photos with Exif, IPTC and XMP; every tenth a camera's own file
    // with its maker note.
    const std::string dir = guitest::ScratchDir("fill-and-run");
    const std::string photo = guitest::ScratchDir("fill-and-run-source") + "/photo.jpg";
    MakePhoto(photo);
    const std::string camera = std::string(ZANDREL_TEST_DATA) + "/images/jpeg/nikon_d70s_2099.jpg";
    for (int i = 0; i < 1500; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%04d.jpg", i);
        std::filesystem::copy_file(i % 10 == 3 ? camera : photo, dir + name);
        std::filesystem::permissions(dir + name, std::filesystem::perms(0644));
    }
    Open(dir, false);
    ASSERT_TRUE(WaitFor([this] { return frame->FileList()->Model()->rowCount() >= 10; }));
    std::vector<int> first;
    for (int row = 0; row < 10; ++row) {
        first.push_back(row);
    }
    Select(first, 0);
    ASSERT_TRUE(WaitFor([this] { return static_cast<bool>(frame->CurrentImage()); }));
    EditArtist("Снято во время чтения");
    int stepsWhileReading = 0;
    frame->beforeStep = [this, &stepsWhileReading](int) {
        stepsWhileReading += frame->FolderReader().IsRunning() ? 1 : 0;
    };
    ASSERT_TRUE(Run([this] { frame->OnEditMetadata(); }));
    ASSERT_EQ(dialogs.sheets, 1);
    EXPECT_EQ(frame->steps, 10);
    ASSERT_TRUE(WaitFor([this] { return ReadDone(); }));
    // Not asserted: how much of the run the read overlapped depends on the
    // machine; with 1,500 files it usually overlaps all of it.
    std::printf("steps of the run while the folder was read: %d of 10\n", stepsWhileReading);

    // Columns: Make, Artist. The run's rows (one of them the camera's file)
    // show the new Artist; the others what their files hold.
    const std::vector<std::string> filled = Rows();
    ASSERT_EQ(filled.size(), 1500u);
    for (std::size_t row = 0; row < filled.size(); ++row) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%04zu.jpg|", row);
        const std::string make = row % 10 == 3 ? "NIKON CORPORATION" : "Canon";
        const std::string artist = row < 10 ? "Снято во время чтения" : "";
        EXPECT_EQ(filled[row], dir + name + make + "|" + artist);
    }
    // What the run left in the rows and what the readers read while it ran
    // are what the files hold.
    frame->OnRefreshFolder();
    ASSERT_TRUE(WaitFor([this] { return ReadDone(); }));
    EXPECT_EQ(Rows(), filled);
}

} // namespace

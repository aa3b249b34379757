// The import from one file among other writers: an image whose write lock
// another process holds is read once that writer is done, so both edits are
// kept, and the temporary file a stopped save left beside it (no program
// holds it) is removed.
#include <filesystem>

#include <QPlainTextEdit>
#include <QProcess>

#include "OneFileTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"

using namespace exchangetest;

TEST_F(OneFileTest, AnImportWaitsForAnotherWriterAndRemovesLeftovers)
{
    Open();
    frame->SetExportPath(out + "/all.txt");
    ASSERT_EQ(frame->ExportCsvToOneFile(), S_OK);
    std::string text = ReadFile(out + "/all.txt");
    const std::string from = "\"/Exif/Image/Make\", \"Canon\"";
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "\"/Exif/Image/Make\", \"Canon 2\"");
    ASSERT_TRUE(testsupport::WriteFile(out + "/all.txt", text));

    const std::string image = Path("a.jpg");
    const std::string leftover = Path(".a.jpg.IMIk1ll3d");
    ASSERT_TRUE(testsupport::WriteFile(leftover, "half a picture"));
    const std::string ready = out + "/ready";
    QProcess other;
    ASSERT_TRUE(worktest::StartLockedWriter(other, image, ready));

    if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
        progress->Log()->clear();
    }
    frame->SetImportPath(out + "/all.txt");
    EXPECT_EQ(frame->ImportCsvFromOneFile(), S_OK) << Log();
    ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished());
    EXPECT_EQ(other.exitCode(), 0);
    const std::string log = Log();
    EXPECT_TRUE(log.starts_with(image + LoadResString(ResId::IDS_LOG_SUCCESS) + "\n")) << log;
    const worktest::ToolTags tags = worktest::ExifTool(image);
    EXPECT_EQ(tags.at("IFD0:Make"), "[\"Canon 2\"]");
    EXPECT_EQ(tags.count("IFD0:Copyright") != 0 ? tags.at("IFD0:Copyright") : "", "[\"The Other Writer\"]");
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

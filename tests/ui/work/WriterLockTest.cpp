// The work's rewrites among other writers: a file whose write lock another
// process holds is read only once that writer is done, so both edits are
// kept; the temporary files of earlier saves that were stopped (no program
// holds them) are removed, and the file's log line names none.
#include <chrono>
#include <filesystem>
#include <thread>

#include <QProcess>

#include "WorkTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace worktest;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

class WriterLockTest : public WorkTest {};

TEST_F(WriterLockTest, ARunWaitsForAnotherWritersLockAndKeepsItsEdit)
{
    const std::string dir = guitest::ScratchDir("lock-wait");
    const std::string image = dir + "/a.jpg";
    MakePhoto(image);
    Open(dir);
    Select({0}, 0);

    // Another writer (flock(1) over ExifTool, which replaces the file by a
    // rename) holds the file's lock while it edits the file.
    const std::string ready = dir + "/ready";
    QProcess other;
    ASSERT_TRUE(worktest::StartLockedWriter(other, image, ready));

    ASSERT_TRUE(Run([&] { frame->OnDeleteIptc(); }));
    ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished());
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_EQ(Log(), image + " ... Успех \n\n" + LoadResString(ResId::IDS_DELETE_IPTC_DONE) + "\n");
    const ToolTags tags = ExifTool(image);
    EXPECT_EQ(tags.count("IFD0:Copyright") != 0 ? tags.at("IFD0:Copyright") : "", "[\"The Other Writer\"]");
    EXPECT_FALSE(HasGroup(tags, "IPTC:"));
    EXPECT_EQ(tags.at("IFD0:Make"), "[\"Canon\"]");
    EXPECT_TRUE(ImiFiles(dir).empty());
}

TEST_F(WriterLockTest, LeftoversOfStoppedSavesAreRemoved)
{
    const struct {
        const char* name;
        bool fails;
    } cases[] = {{"after a save", false}, {"after a failed save", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = guitest::ScratchDir(c.fails ? "leftovers-fail" : "leftovers-ok");
        MakePhoto(dir + "/a.jpg");
        MakePhoto(dir + "/b.jpg");
        // What a killed save of a.jpg leaves beside it.
        const std::string leftover = dir + "/.a.jpg.IMIk1ll3d";
        ASSERT_TRUE(testsupport::WriteFile(leftover, "half a picture"));
        Open(dir);
        if (c.fails) {
            frame->SetRewriteFaultHook(
                [](SafeReplace::Step step) { return step == SafeReplace::Step::Write ? HResultFromErrno(EIO) : S_OK; });
        }
        Select({0, 1}, 0);
        ASSERT_TRUE(Run([&] { frame->OnDeleteXmp(); }));
        const std::string log = Log();
        const std::string named = LoadResString(ResId::IDS_LOG_LEFTOVER) + leftover;
        const std::string lineA = log.substr(0, log.find('\n'));
        EXPECT_EQ(
            lineA.rfind(dir + "/a.jpg" + LoadResString(c.fails ? ResId::IDS_LOG_FAILURE : ResId::IDS_LOG_SUCCESS), 0),
            0u)
            << log;
        EXPECT_FALSE(Contains(lineA, named)) << log;
        // b.jpg has none.
        if (!c.fails) {
            EXPECT_TRUE(Contains(log, "\n" + dir + "/b.jpg ... Успех \n")) << log;
        }
        EXPECT_FALSE(std::filesystem::exists(leftover));
        frame->close();
        frame.reset();
    }
}

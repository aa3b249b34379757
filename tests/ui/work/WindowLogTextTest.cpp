// The progress log of a window run, as a Russian photographer reads it: a
// clear over a camera raw and a read-only file names each refused file with
// its reason in Russian (the system's error in the window's words), every
// line of the log is Russian, and the run's end says it failed.
#include <filesystem>
#include <sstream>

#include "WorkTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/platform/FsTestSupport.h"
#include "tests/support/RussianText.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/dialogs/ProgressDialog.h"
#include "resources/language/WindowLanguage.h"

#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace worktest;
using testsupport::HasCyrillic;
namespace fs = std::filesystem;

namespace {

class WindowLogText : public WorkTest {};

TEST_F(WindowLogText, AClearOverARawAndAReadOnlyFileIsLoggedInRussian)
{
    const std::string dir = guitest::ScratchDir("log-raw-readonly");
    fs::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/raw/canon_t4i_syn.cr2", dir + "/a.cr2");
    MakePhoto(dir + "/b.jpg");
    MakePhoto(dir + "/c.jpg");
    // The window's texts, as the program installs them at start.
    InstallWindowLanguage();
    // c.jpg read-only: for root only an immutable file is.
    std::unique_ptr<fstest::InodeFlagGuard> immutable;
    std::string reason = LoadResString(ResId::IDS_ERRNO_EACCES);
    if (::geteuid() == 0) {
        immutable = std::make_unique<fstest::InodeFlagGuard>(dir + "/c.jpg", FS_IMMUTABLE_FL);
        if (immutable->Error() != 0) {
            GTEST_SKIP() << "no file can be made read-only here";
        }
        reason = LoadResString(ResId::IDS_ERRNO_EPERM);
    } else {
        ASSERT_EQ(::chmod((dir + "/c.jpg").c_str(), 0444), 0);
    }
    EmptyTrash();
    Open(dir);
    Select({0, 1, 2}, 2);
    ASSERT_TRUE(Run([&] { frame->OnDeleteExif(); }));

    const std::string log = Log();
    const std::string failed = LoadResString(ResId::IDS_LOG_FAILURE);
    EXPECT_NE(log.find(dir + "/a.cr2" + failed + dir
                       + "/a.cr2: файл камеры (CR2); удаление его Exif разрушило бы его изображение, поэтому он "
                         "оставлен как был"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(dir + "/c.jpg" + failed + dir + "/c.jpg: не удаётся записать файл: " + reason),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(dir + "/b.jpg" + LoadResString(ResId::IDS_LOG_SUCCESS)), std::string::npos) << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.empty() || HasCyrillic(line)) << line;
    }

    CProgressDialog* progress = frame->GetProgressDialog(false);
    ASSERT_NE(progress, nullptr);
    progress->resize(1100, 360);
    EXPECT_FALSE(guitest::SaveScreenshot(progress, "window_log_raw_and_readonly").empty());
    frame->close();
}

} // namespace

// The window's step of a file on a file system that fails under the run
// (an ext4 file system shut down, as a power cut leaves it): the lock of a
// file to rewrite and the read of a file to export fail with an I/O error,
// and the run stops there, as a folder job of batch mode does. A file that
// is missing is that file's own failure, and the run goes on. A read back of
// a new file for its check that fails stops the run too.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "metadata/ImageSave.h"
#include "metadata/ImiImage.h"
#include "platform/FsUtil.h"
#include "platform/HResult.h"
#include "tests/support/Files.h"
#include "tests/support/Ext4Loop.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/FileWork.h"

using namespace ZEVUza;

namespace {

// An ext4 file system on a loop device, mounted at `dir`, with a photo in
// it, then shut down; false where none can be mounted here.
bool MountAndShutDown(const std::string& scratch, const std::string& dir)
{
    const std::string image = scratch + "/ext4.img";
    std::filesystem::create_directories(dir);
    if (!testsupport::MountExt4Loop(image, dir)) {
        return false;
    }
    std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/orientation_1.jpg", dir + "/a.jpg");
    return testsupport::ShutDownExt4(dir);
}

} // namespace

TEST(FileSystemGone, AStepThatCannotOpenItsFileStopsTheRun)
{
    const std::string scratch = guitest::ScratchDir("file-system-gone");
    const std::string dir = scratch + "/ext4";
    const bool mounted = MountAndShutDown(scratch, dir);
    struct Unmount {
        std::string dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{dir};
    if (!mounted) {
        GTEST_SKIP() << "no ext4 file system can be mounted and shut down here";
    }
    FileWork::StepSettings settings;
    settings.rewrite = [](CImiImage& image, const SafeReplace::Verifier& verify) {
        ImageSaveOptions options;
        options.verify = verify;
        return SaveImageFile(image, options);
    };
    settings.importPath = scratch + "/none.xml";
    const struct {
        const char* name;
        std::string path;
        int code;
        HRESULT hr;
        bool stops;
    } cases[] = {
        {"the lock of a file to clear", dir + "/a.jpg", FileWork::kClearExif, HResultFromErrno(EIO), true},
        {"the read of a file to export", dir + "/a.jpg", FileWork::kExportXml, HResultFromErrno(EIO), true},
        {"a missing file", scratch + "/missing.jpg", FileWork::kClearExif, HResultFromErrno(ENOENT), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileWork::StepOutcome out = FileWork::RunFileStep(c.path, c.code, settings);
        EXPECT_EQ(out.hr, c.hr) << out.message;
        EXPECT_FALSE(out.opened);
        EXPECT_EQ(out.stopsRun, c.stops) << out.message;
        EXPECT_FALSE(out.message.empty());
    }
}

namespace {

// Fails the second read from the start of a temporary file of a safe
// replace (the image's check after the comparison of its bytes) with an I/O
// error, as a disk that fails under the check does.
std::atomic<int> g_tempReads{0};
int FailSecondTempRead(int fd, off_t offset)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (offset != 0 || length <= 0) {
        return 0;
    }
    const std::string path(target, static_cast<std::size_t>(length));
    if (!FsUtil::IsTempName(FsUtil::BaseName(path))) {
        return 0;
    }
    return ++g_tempReads == 2 ? EIO : 0;
}

} // namespace

// A clear whose new file cannot be read back for its check (the disk fails
// under it): the run stops at that file with the system's error, the file as
// it was and no temporary file beside it.
TEST(FileSystemGone, AReadBackThatFailsStopsTheRun)
{
    const std::string scratch = guitest::ScratchDir("read-back-fails");
    const std::string path = scratch + "/a.jpg";
    std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/orientation_1.jpg", path);
    const std::string before = testsupport::ReadFile(path);
    FileWork::StepSettings settings;
    settings.rewrite = [](CImiImage& image, const SafeReplace::Verifier& verify) {
        ImageSaveOptions options;
        options.verify = verify;
        options.oldFile = SafeReplace::OldFile::Delete;
        return SaveImageFile(image, options);
    };
    g_tempReads = 0;
    FsUtil::SetReadFaultHook(&FailSecondTempRead);
    const FileWork::StepOutcome out = FileWork::RunFileStep(path, FileWork::kClearExif, settings);
    FsUtil::SetReadFaultHook(nullptr);
    EXPECT_EQ(g_tempReads.load(), 2);
    EXPECT_EQ(out.hr, HResultFromErrno(EIO)) << out.message;
    EXPECT_TRUE(out.stopsRun) << out.message;
    EXPECT_NE(out.message.find(path), std::string::npos) << out.message;
    EXPECT_EQ(testsupport::ReadFile(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
        EXPECT_FALSE(FsUtil::IsTempName(entry.path().filename().string())) << entry.path();
    }
}

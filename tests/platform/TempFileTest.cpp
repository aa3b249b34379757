// The temporary files written beside images, exports and Trash entries:
// named as their leftovers are sought, made whole with one name, and many
// threads in one folder never share one.
#include "platform/AtomicFile.h"
#include "platform/FsUtil.h"
#include "tests/platform/FsTestSupport.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <set>
#include <thread>

namespace {

using fstest::ListDir;
using fstest::ReadFile;
using fstest::TestHome;

class TempFileTest : public TestHome {};

TEST_F(TempFileTest, MadeBesideItsFileWithOneNameAndTheModeMkstempGives)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a folder of the test disk", work},
        {"a tmpfs", MountTmpfs()},
    };
    for (const auto& [what, folder] : cases) {
        SCOPED_TRACE(what);
        if (folder.empty()) {
            continue; // no mounting here
        }
        std::string name = FsUtil::TempPatternBeside(folder + "/photo.jpg");
        const std::string pattern = name;
        const int fd = FsUtil::CreateTempFile(name);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string base = FsUtil::BaseName(name);
        EXPECT_EQ(name.substr(0, name.size() - 6), pattern.substr(0, pattern.size() - 6));
        EXPECT_TRUE(FsUtil::IsTempNameOf(base, "photo.jpg")) << base;
        for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(name[i]))) << name;
        }
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600 & ~ProcessUmask());
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(FsUtil::WriteAll(fd, "new", 3), S_OK);
        EXPECT_EQ(FsUtil::CloseChecked(fd), S_OK);
        EXPECT_EQ(ReadFile(name), "new");
        EXPECT_EQ(ListDir(folder), std::vector<std::string>{base});
    }
}

TEST_F(TempFileTest, ThreadsInOneFolderEachGetAFileOfTheirOwn)
{
    constexpr int kThreads = 8;
    constexpr int kFiles = 40;
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i) {
                std::string name = FsUtil::TempPatternBeside(work + "/photo.jpg");
                const int fd = FsUtil::CreateTempFile(name);
                if (fd < 0) {
                    return;
                }
                const std::string text = std::to_string(t) + "/" + std::to_string(i);
                (void)FsUtil::WriteAll(fd, text.data(), text.size());
                ::close(fd);
                names[t].push_back(name);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> all;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(names[t].size(), static_cast<std::size_t>(kFiles));
        for (int i = 0; i < kFiles; ++i) {
            all.insert(names[t][i]);
            EXPECT_EQ(ReadFile(names[t][i]), std::to_string(t) + "/" + std::to_string(i));
        }
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kFiles));
    EXPECT_EQ(ListDir(work).size(), all.size());
}

// Without /proc the unnamed file cannot be named: it goes, and the file is
// made by mkostemp. Run in a child with a mount namespace of its own whose
// /proc is an empty tmpfs.
TEST_F(TempFileTest, WithoutProcTheFileIsMadeTheOldWay)
{
    // The child's answers when it cannot hide /proc.
    enum : int { kNoNamespace = 77, kRootNotMounted = 78, kNoTmpfs = 79 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            ::_exit(kNoNamespace);
        }
        // In a chroot / is a plain folder, and only a mount point's
        // propagation can be changed.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(errno == EINVAL ? kRootNotMounted : kNoNamespace);
        }
        if (::mount("zandrel-test", "/proc", "tmpfs", 0, "size=1m") != 0) {
            ::_exit(kNoTmpfs);
        }
        std::string name = FsUtil::TempPatternBeside(work + "/photo.jpg");
        const int fd = FsUtil::CreateTempFile(name);
        if (fd < 0) {
            ::_exit(1);
        }
        struct stat st {};
        const bool named = ::stat(name.c_str(), &st) == 0 && st.st_nlink == 1
                           && FsUtil::IsTempNameOf(FsUtil::BaseName(name), "photo.jpg");
        ::_exit(named && ListDir(work).size() == 1 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace) {
        GTEST_SKIP() << "no mount namespace here: this user may not make one";
    }
    if (WEXITSTATUS(status) == kRootNotMounted) {
        GTEST_SKIP() << "/ is not a mount point (as in a chroot), so the test cannot keep its mounts to itself";
    }
    if (WEXITSTATUS(status) == kNoTmpfs) {
        GTEST_SKIP() << "cannot mount a tmpfs over /proc here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ListDir(work).size(), 1u);
}

TEST_F(TempFileTest, RefusalsLeaveThePatternAndNothingBehind)
{
    struct Case {
        const char* what;
        std::string pattern;
        int error;
    };
    const std::vector<Case> cases = {
        {"a folder that is not there", FsUtil::TempPatternBeside(work + "/gone/photo.jpg"), ENOENT},
        {"a pattern without its six X", work + "/.photo.jpg.IMI", EINVAL},
        {"a file where the folder should be", FsUtil::TempPatternBeside(work + "/file/photo.jpg"), ENOTDIR},
    };
    fstest::WriteFile(work + "/file", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = c.pattern;
        errno = 0;
        EXPECT_EQ(FsUtil::CreateTempFile(name), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(name, c.pattern);
    }
    EXPECT_EQ(ListDir(work), std::vector<std::string>{"file"});
}

// A temporary file is held from its making until it is renamed or removed,
// whoever closes the descriptor it was written through: another process, or
// another part of this one, takes it for a leftover only when nothing holds it.
TEST_F(TempFileTest, HeldFromItsMakingToItsRenameOrRemoval)
{
    // What another process makes of a name: 0 removed, 1 in use, 2 failed.
    const auto fromAnotherProcess = [](const std::string& path) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::string message;
            ::_exit(static_cast<int>(FsUtil::RemoveStrayTemp(path, message)));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string message;
    std::string held = FsUtil::TempPatternBeside(work + "/photo.jpg");
    const int fd = FsUtil::CreateTempFile(held);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(FsUtil::CloseChecked(fd), S_OK); // as the flushing threads close it
    EXPECT_EQ(fromAnotherProcess(held), static_cast<int>(FsUtil::StrayTemp::InUse));
    EXPECT_EQ(FsUtil::RemoveStrayTemp(held, message), FsUtil::StrayTemp::InUse);
    EXPECT_TRUE(fstest::Exists(held));

    // Renamed into place: the new file is no longer held.
    ASSERT_EQ(FsUtil::RenameTemp(held, work + "/photo.jpg"), 0);
    const int placed = ::open((work + "/photo.jpg").c_str(), O_RDONLY);
    EXPECT_EQ(::flock(placed, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    ::close(placed);

    // One left by a program that was stopped holds no lock.
    const std::string stray = work + "/.photo.jpg.IMIabc123";
    fstest::WriteFile(stray, "half a picture");
    EXPECT_EQ(fromAnotherProcess(stray), static_cast<int>(FsUtil::StrayTemp::Removed));
    EXPECT_FALSE(fstest::Exists(stray));
    // A temporary folder (a workbook in the making) is held while its maker
    // works in it; one left by a stopped program is removed with the files
    // in it. One that holds anything but files (a folder) is left alone.
    std::string folder = FsUtil::TempPatternBeside(work + "/a.xls");
    ASSERT_EQ(FsUtil::CreateTempFolder(folder), 0) << std::strerror(errno);
    fstest::WriteFile(folder + "/Zandrel.xls", "half a workbook");
    EXPECT_EQ(fromAnotherProcess(folder), static_cast<int>(FsUtil::StrayTemp::InUse));
    EXPECT_TRUE(fstest::Exists(folder + "/Zandrel.xls"));
    EXPECT_EQ(FsUtil::RemoveTempFolder(folder), 0);
    EXPECT_FALSE(fstest::Exists(folder));
    ASSERT_EQ(::mkdir(stray.c_str(), 0700), 0);
    fstest::WriteFile(stray + "/Zandrel.xls", "half a workbook");
    fstest::WriteFile(stray + "/.Zandrel.xls.Ab12Cd", "half a save");
    EXPECT_EQ(fromAnotherProcess(stray), static_cast<int>(FsUtil::StrayTemp::Removed));
    EXPECT_FALSE(fstest::Exists(stray));
    ASSERT_EQ(::mkdir(stray.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((stray + "/inner").c_str(), 0700), 0);
    EXPECT_EQ(FsUtil::RemoveStrayTemp(stray, message), FsUtil::StrayTemp::Failed);
    EXPECT_TRUE(fstest::Exists(stray + "/inner"));
    EXPECT_NE(message.find(stray), std::string::npos) << message;
    ::rmdir((stray + "/inner").c_str());
    ::rmdir(stray.c_str());

    // Removed by its maker, or all at once by a process about to end.
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::string name = FsUtil::TempPatternBeside(work + "/other.jpg");
        const int made = FsUtil::CreateTempFile(name);
        ASSERT_GE(made, 0);
        ::close(made);
        names.push_back(name);
    }
    EXPECT_EQ(FsUtil::RemoveTemp(names[0]), 0);
    EXPECT_FALSE(fstest::Exists(names[0]));
    FsUtil::RemoveHeldTempFiles();
    EXPECT_EQ(ListDir(work), std::vector<std::string>{"photo.jpg"});
}

TEST(TempName, OnlyTheMadeNamesAreTakenForTemporaryNames)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {".photo.jpg.IMIaB3xY9", true}, {".a.IMI000000", true},          {".photo.jpg.trashinfo.IMIabcdef", true},
        {"photo.jpg.IMIaB3xY9", false}, {".photo.jpg.IMIaB3xY", false},  {".photo.jpg.IMIaB-xY9", false},
        {"..IMIabcdef", false},         {".photo.jpg.IMXaB3xY9", false}, {".photo.jpg.IMI", false},
    };
    for (const auto& [name, temp] : cases) {
        EXPECT_EQ(FsUtil::IsTempName(name), temp) << name;
    }
}

} // namespace

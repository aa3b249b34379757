/*
 * These tests cover the replacing of a file's bytes: the new content is written to a hidden
 * temporary file beside the target, checked, and renamed over the target, while the old file goes
 * to a Trash or is deleted. Each test first captures a FileState the way a reader would, then
 * changes or leaves the file, then calls ReplaceFile, ReplaceFileWith or PrepareReplaceWith with
 * that state. The fixture builds on TestHome's work, root and HomeTrash folders. It offers
 * MakeImage and Capture to produce the state, and two checkers for the promises of a failed and a
 * successful replace. Fault hooks, verify callbacks and child processes force each step to fail or
 * the file to change at a chosen moment. The last tests cover the deferred renames of
 * WriteFileAtomically and the naming and clean-up of temporary files.
 */
#include "FsTestSupport.h"

#include "platform/AtomicFile.h"
#include "platform/FsUtil.h"
#include "platform/SafeReplace.h"
#include "platform/Trash.h"

#include <climits>
#include <memory>
#include <regex>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/xattr.h>

using namespace fstest;
using SafeReplace::FileState;
using SafeReplace::OldFile;
using SafeReplace::Options;
using SafeReplace::Result;
using SafeReplace::Step;

namespace {

class SafeReplaceTest : public TestHome {
protected:
    // An image file with its state as a reader would capture it.
    FileState MakeImage(const std::string& path, const std::string& bytes, mode_t mode = 0644)
    {
        // The mode is set before Capture, so the state describes the file as the test will leave
        // it.
        WriteFile(path, bytes);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return Capture(path);
    }

    // Captures the stat-level state and adds a digest of the bytes now on disk. The "same size,
    // mtime put back" change below can only be detected through that digest.
    static FileState Capture(const std::string& path)
    {
        FileState state;
        EXPECT_EQ(SafeReplace::CaptureFileState(path, state), S_OK) << path;
        const std::string bytes = ReadFile(path);
        SafeReplace::AddContentDigest(state, bytes.data(), bytes.size());
        return state;
    }

    // Everything in the given Trash folders (files/ and info/).
    static std::vector<std::string> TrashListing(const std::vector<std::string>& trashDirs)
    {
        // Full paths of every entry under files/ and info/ of each Trash, used to compare a Trash
        // before and after a replace.
        std::vector<std::string> all;
        for (const std::string& dir : trashDirs) {
            for (const char* sub : {"/files", "/info"}) {
                for (const std::string& name : ListDir(dir + sub)) {
                    all.push_back(dir + sub + "/" + name);
                }
            }
        }
        return all;
    }

    // The promises of a failed replace: the old bytes at the path, the Trash
    // as it was, no IMI file, a result that names the step and the file.
    void ExpectFailedAndUntouched(const Result& r, Step step, const std::string& path, const std::string& oldBytes,
                                  const std::vector<std::string>& trashBefore,
                                  const std::vector<std::string>& trashDirs)
    {
        EXPECT_FALSE(r.Succeeded());
        EXPECT_TRUE(FAILED(r.hr));
        EXPECT_EQ(r.step, step) << SafeReplace::StepName(r.step) << ": " << r.message;
        // The message must name the file by its base name.
        EXPECT_NE(r.message.find(FsUtil::BaseName(r.realPath)), std::string::npos) << r.message;
        EXPECT_FALSE(r.trashed);
        EXPECT_FALSE(r.deleted);
        EXPECT_EQ(ReadFile(path), oldBytes);
        EXPECT_EQ(TrashListing(trashDirs), trashBefore);
        // No temporary file may be left in the real target's folder.
        EXPECT_TRUE(ImiFiles(FsUtil::DirName(r.realPath)).empty());
    }

    // The promises of a replace that went through into the given Trash.
    // `infoPath` is the Path= of the entry: the real path in the home Trash,
    // the path below the top directory in a top-directory Trash.
    void ExpectReplacedIntoTrash(const Result& r, const std::string& realPath, const std::string& newBytes,
                                 const std::string& oldBytes, const std::string& trashDir, std::string infoPath = {})
    {
        // For the home Trash the Path= value is the real path itself.
        if (infoPath.empty()) {
            infoPath = realPath;
        }
        ASSERT_TRUE(r.Succeeded()) << SafeReplace::StepName(r.step) << ": " << r.message;
        EXPECT_EQ(r.realPath, realPath);
        EXPECT_EQ(ReadFile(realPath), newBytes);
        ASSERT_TRUE(r.trashed);
        EXPECT_EQ(r.trashEntry.trashDir, trashDir);
        EXPECT_EQ(ReadFile(r.trashEntry.filesPath), oldBytes);
        const std::string info = ReadFile(r.trashEntry.infoPath);
        // The whole info file must be exactly three lines: the header, Path= and a local
        // DeletionDate with no zone.
        EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=[^\n]+\nDeletionDate="
                                                      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
            << info;
        // Path= holds the percent-encoded path, so spaces and '%' in names survive.
        EXPECT_NE(info.find("Path=" + Trash::PercentEncodePath(infoPath) + "\n"), std::string::npos) << info;
        EXPECT_TRUE(ImiFiles(FsUtil::DirName(realPath)).empty());
    }
};

TEST_F(SafeReplaceTest, ReplacesKeepingModeAndOwnerAndTrashesTheOldFile)
{
    const std::string path = work + "/img one.jpg";
    const std::string oldBytes = Pattern(5000, 1);
    const std::string newBytes = Pattern(7000, 2);
    FileState state = MakeImage(path, oldBytes, 0640);
    // Root can hand the file to anybody: the new file must get the same owner.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    }
    // Extended attributes are not available on every file system, so they are checked only when
    // setxattr succeeded. "Кот" is 6 bytes in UTF-8.
    const bool xattrs = ::setxattr(path.c_str(), "user.xdg.comment", "Кот", std::strlen("Кот"), 0) == 0;
    // Captured again after chown and setxattr, so the state the replace compares against is the
    // file as it now stands.
    state = Capture(path);

    const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state);
    ExpectReplacedIntoTrash(r, path, newBytes, oldBytes, HomeTrash());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
    if (xattrs) {
        char value[64] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.xdg.comment", value, sizeof value - 1), 6);
        EXPECT_STREQ(value, "Кот");
    }
    // The Trash entry keeps the original base name when that name is free there.
    EXPECT_EQ(r.trashEntry.name, "img one.jpg");
    // The home Trash did not exist; it is made private.
    ASSERT_EQ(::stat(HomeTrash().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SafeReplaceTest, SymlinkedImageIsRewrittenAtItsTargetAndTheLinkStays)
{
    ASSERT_EQ(::mkdir((work + "/real").c_str(), 0755), 0);
    const std::string target = work + "/real/photo.jpg";
    const std::string link = work + "/link.jpg";
    const std::string oldBytes = Pattern(3000, 3);
    const std::string newBytes = Pattern(3100, 4);
    MakeImage(target, oldBytes);
    // A relative link target, which must still read "real/photo.jpg" after the replace.
    ASSERT_EQ(::symlink("real/photo.jpg", link.c_str()), 0);
    const FileState state = Capture(link);

    const Result r = SafeReplace::ReplaceFile(link, newBytes.data(), newBytes.size(), state);
    // The result's realPath is the link's target, and that is where the new bytes and the Trash
    // Path= point.
    ExpectReplacedIntoTrash(r, target, newBytes, oldBytes, HomeTrash());
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char buffer[256] = {};
    ASSERT_GT(::readlink(link.c_str(), buffer, sizeof buffer - 1), 0);
    EXPECT_STREQ(buffer, "real/photo.jpg");
    EXPECT_EQ(ReadFile(link), newBytes);
    EXPECT_TRUE(ImiFiles(work).empty());

    // Through a linked folder and "..": the real path all the same.
    ASSERT_EQ(::symlink("real", (work + "/via").c_str()), 0);
    // "via/.." resolves as the kernel does, to the parent of "real", which is work;
    // "via/photo.jpg" then lands on the same target.
    const std::string winding = work + "/via/../via/photo.jpg";
    const Result again = SafeReplace::ReplaceFile(winding, oldBytes.data(), oldBytes.size(), Capture(winding));
    ASSERT_TRUE(again.Succeeded()) << again.message;
    EXPECT_EQ(again.realPath, target);
    EXPECT_EQ(again.trashEntry.originalPath, target);
    EXPECT_EQ(ReadFile(target), oldBytes);
}

TEST_F(SafeReplaceTest, ShortWriteUnderFileSizeLimitKeepsTheOldFile)
{
    const std::string path = work + "/big.jpg";
    const std::string oldBytes = Pattern(4096, 5);
    const FileState state = MakeImage(path, oldBytes);
    const std::string newBytes = Pattern(256 * 1024, 6);

    // In a child, so that the limit stays there. SIGXFSZ is left at its
    // default: the replace must turn it into a failed write, not a dead
    // program with half a file.
    int pipeFds[2];
    // The child's result can reach the parent only through the pipe, since the two processes share
    // no memory.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int status = RunInChild([&] {
        ::close(pipeFds[0]);
        struct rlimit limit {};
        // The limit is 100 KiB against a 256 KiB new file, so the write must stop partway.
        limit.rlim_cur = limit.rlim_max = 100 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            // Exit codes: 2 means the limit could not be set, 3 means the replace succeeded
            // although it should have failed, and 0 means it failed as expected.
            return 2;
        }
        const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state);
        const std::string report =
            std::to_string(r.hr) + "|" + std::to_string(static_cast<int>(r.step)) + "|" + r.message;
        (void)!::write(pipeFds[1], report.data(), report.size());
        return r.Succeeded() ? 3 : 0;
    });
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    // The loop ends at EOF, which comes only because the parent closed its own write end above.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);

    ASSERT_EQ(status, 0) << report;
    Result r;
    const auto bar1 = report.find('|');
    const auto bar2 = report.find('|', bar1 + 1);
    // The report is "hr|step|message". Only the first two bars are split on, so a '|' inside the
    // message is kept.
    r.hr = std::stoi(report.substr(0, bar1));
    r.step = static_cast<Step>(std::stoi(report.substr(bar1 + 1, bar2 - bar1 - 1)));
    r.message = report.substr(bar2 + 1);
    // realPath is not sent through the pipe but is needed by ExpectFailedAndUntouched for the base
    // name and the folder.
    r.realPath = path;
    EXPECT_EQ(r.hr, HResultFromErrno(EFBIG));
    EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
    // The empty listing means the home Trash must never have been filled.
    ExpectFailedAndUntouched(r, Step::Write, path, oldBytes, {}, {HomeTrash()});
}

struct FlagCase {
    const char* name;
    bool onFolder;
    int flag;
};

// Names the parameter in gtest output instead of a byte dump.
void PrintTo(const FlagCase& c, std::ostream* os)
{
    *os << c.name;
}

class InodeFlagTest : public SafeReplaceTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(InodeFlagTest, FlaggedFileOrFolderIsRefusedUntouched)
{
    const FlagCase& c = GetParam();
    const std::string path = work + "/flagged.jpg";
    const std::string oldBytes = Pattern(2000, 7);
    const FileState state = MakeImage(path, oldBytes);
    const std::string newBytes = Pattern(2100, 8);

    // The flag goes on the folder or on the file, depending on the case. A non-zero Error() means
    // the flag could not be set here.
    InodeFlagGuard guard(c.onFolder ? work : path, c.flag);
    if (guard.Error() != 0) {
        GTEST_SKIP() << "cannot set the " << c.name
                     << " flag here (file system or privileges): " << std::strerror(guard.Error());
    }

    const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state);
    // The refusal comes at the Access step with EPERM, before any temporary file exists.
    EXPECT_EQ(r.hr, HResultFromErrno(EPERM));
    ExpectFailedAndUntouched(r, Step::Access, path, oldBytes, {}, {HomeTrash()});
}

INSTANTIATE_TEST_SUITE_P(Flags, InodeFlagTest,
                         ::testing::Values(FlagCase{"ImmutableFolder", true, FS_IMMUTABLE_FL},
                                           FlagCase{"ImmutableFile", false, FS_IMMUTABLE_FL},
                                           FlagCase{"AppendOnlyFile", false, FS_APPEND_FL},
                                           FlagCase{"AppendOnlyFolder", true, FS_APPEND_FL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafeReplaceTest, MissingDataFolderIsCreatedPrivateAndNothingLandsInTheCurrentFolder)
{
    // A data folder three levels below existing folders, none of which exists yet.
    const std::string data = root + "/no/such/share";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // With work as the current folder, anything created by a relative path would show up in the
    // listing of work checked at the end.
    ASSERT_EQ(::chdir(work.c_str()), 0);
    const std::string path = work + "/a.jpg";
    const std::string oldBytes = Pattern(1000, 9);
    const FileState state = MakeImage(path, oldBytes);
    const std::string newBytes = Pattern(1200, 10);

    const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state);
    ExpectReplacedIntoTrash(r, path, newBytes, oldBytes, data + "/Trash");
    EXPECT_EQ(r.trashEntry.filesPath, data + "/Trash/files/a.jpg");
    // Every level the replace had to create is private, not only the Trash itself.
    for (const std::string& dir : {root + "/no", root + "/no/such", data, data + "/Trash"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    EXPECT_EQ(ListDir(work), std::vector<std::string>{"a.jpg"});
}

TEST_F(SafeReplaceTest, ImageOnAnotherDeviceGoesToThatDevicesTrash)
{
    // MountTmpfs returns an empty path when mounting is not allowed.
    std::string top = MountTmpfs();
    std::string dir;
    bool trashExisted = false;
    if (top.empty()) {
        // No mounts allowed here: /dev/shm will do when it is another device.
        // Its Trash is shared, so only our own entries are removed afterwards.
        struct stat shm {
        }, mine{};
        // /dev/shm is used only when it is a different device from root, writable, and its own top
        // directory for Trash purposes.
        if (::stat("/dev/shm", &shm) != 0 || ::stat(root.c_str(), &mine) != 0 || shm.st_dev == mine.st_dev
            || ::access("/dev/shm", W_OK) != 0 || Trash::TopDirOf("/dev/shm") != "/dev/shm") {
            GTEST_SKIP() << "cannot mount a tmpfs here and /dev/shm is not another writable device";
        }
        top = "/dev/shm";
        // Remembered so that the shared .Trash-<uid> is removed afterwards only if this test
        // created it.
        trashExisted = Exists(top + "/.Trash-" + std::to_string(::geteuid()));
        dir = testsupport::MakeTempFolder("zandrel-fsops", "/dev/shm");
        ASSERT_FALSE(dir.empty());
    } else {
        dir = top + "/photos";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    }
    const std::string path = dir + "/far.jpg";
    const std::string oldBytes = Pattern(1500, 11);
    const FileState state = MakeImage(path, oldBytes);
    const std::string newBytes = Pattern(1600, 12);

    const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state);
    // A top-directory Trash is named ".Trash-" followed by the effective uid.
    const std::string trash = top + "/.Trash-" + std::to_string(::geteuid());
    // Relative to the top directory there.
    ExpectReplacedIntoTrash(r, path, newBytes, oldBytes, trash, path.substr(top.size() + 1));
    EXPECT_TRUE(TrashListing({HomeTrash()}).empty());
    // The home Trash is not even created when the old file goes to another device's Trash.
    EXPECT_FALSE(Exists(HomeTrash()));

    if (top == "/dev/shm") {
        ::unlink(r.trashEntry.filesPath.c_str());
        ::unlink(r.trashEntry.infoPath.c_str());
        testsupport::RemoveTree(dir);
        if (!trashExisted) {
            testsupport::RemoveTree(trash);
        }
    }
}

TEST_F(SafeReplaceTest, ChangedByAnotherProcessSinceReadIsRefused)
{
    struct Change {
        const char* what;
        std::function<void(const std::string&)> apply;
    };
    // Three kinds of change after capture: growth, an in-place change with the old times restored,
    // and a new inode put in place by rename.
    const std::vector<Change> changes = {
        {"appended", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
        {"same size, mtime put back",
         [](const std::string& p) {
             // The times are read before the write, so they can be put back afterwards.
             struct stat st {};
             ::stat(p.c_str(), &st);
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(10);
             f.put('X');
             f.close();
             // With the atime and mtime restored and the size unchanged, only the content tells
             // that the file changed.
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         }},
        {"replaced by another file",
         [](const std::string& p) {
             std::ofstream(p + ".new") << "other program";
             ::rename((p + ".new").c_str(), p.c_str());
         }},
    };
    int n = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string path = work + "/changed" + std::to_string(n++) + ".jpg";
        const FileState state = MakeImage(path, Pattern(3000, 13));
        // The other program, a process of its own, between our read and our replace.
        ASSERT_EQ(RunInChild([&] {
                      change.apply(path);
                      return 0;
                  }),
                  0);
        // After the refusal the file must hold the other program's bytes, not ours and not the old
        // ones.
        const std::string theirs = ReadFile(path);
        const std::string newBytes = Pattern(3000, 14);
        const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state);
        EXPECT_EQ(r.hr, SafeReplace::E_FILE_CHANGED);
        ExpectFailedAndUntouched(r, Step::Changed, path, theirs, {}, {HomeTrash()});
    }
}

TEST_F(SafeReplaceTest, ChangeDuringTheReplaceIsRefused)
{
    const std::string path = work + "/busy.jpg";
    const FileState state = MakeImage(path, Pattern(3000, 15));
    const std::string newBytes = Pattern(3300, 16);
    Options options;
    // While our new file is being checked, another process writes the old one.
    options.verify = [&](const std::string&, std::string&) {
        RunInChild([&] {
            std::ofstream(path, std::ios::app) << "late edit";
            return 0;
        });
        return S_OK;
    };
    const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state, options);
    EXPECT_EQ(r.hr, SafeReplace::E_FILE_CHANGED);
    ExpectFailedAndUntouched(r, Step::Changed, path, Pattern(3000, 15) + "late edit", {}, {HomeTrash()});
}

TEST_F(SafeReplaceTest, FailureAfterTheTrashStepTakesTheEntryBack)
{
    const std::string path = work + "/late.jpg";
    const std::string oldBytes = Pattern(2500, 17);
    const FileState state = MakeImage(path, oldBytes);
    // One earlier entry that must stay.
    const std::string earlier = work + "/earlier.jpg";
    const FileState earlierState = MakeImage(earlier, "earlier");
    // The earlier replace leaves one files/ entry and one info/ entry, hence 2.
    ASSERT_TRUE(SafeReplace::ReplaceFile(earlier, "x", 1, earlierState).Succeeded());
    const std::vector<std::string> before = TrashListing({HomeTrash()});
    ASSERT_EQ(before.size(), 2u);

    // Each step in turn is made to fail with EIO. For the Rename step, the old file is already in
    // the Trash, and the unchanged listing shows that its entry is taken back.
    for (const Step step :
         {Step::Rename, Step::Trash, Step::Lock, Step::Verify, Step::Flush, Step::Write, Step::CreateTemp}) {
        SCOPED_TRACE(SafeReplace::StepName(step));
        Options options;
        options.faultHook = [step](Step now) { return now == step ? HResultFromErrno(EIO) : S_OK; };
        const std::string newBytes = Pattern(2600, 18);
        const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state, options);
        EXPECT_EQ(r.hr, HResultFromErrno(EIO));
        ExpectFailedAndUntouched(r, step, path, oldBytes, before, {HomeTrash()});
    }
}

// The folder that cannot be flushed after the rename: the new file is in
// place and the old one in the Trash, but the result says that a power cut
// may take the new file back, naming the file, its folder and the reason.
TEST_F(SafeReplaceTest, AFolderNotFlushedIsToldApart)
{
    const std::string path = work + "/unsure.jpg";
    const FileState state = MakeImage(path, Pattern(700, 22));
    Options options;
    // FlushFolder fails after the rename. The replace still counts as succeeded, but it records
    // the flush result and a warning.
    options.faultHook = [](Step now) { return now == Step::FlushFolder ? HResultFromErrno(EIO) : S_OK; };
    const std::string newBytes = Pattern(701, 23);
    const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state, options);
    EXPECT_TRUE(r.Succeeded()) << r.message;
    EXPECT_EQ(r.folderFlush, HResultFromErrno(EIO));
    EXPECT_NE(r.warning.find(r.realPath), std::string::npos) << r.warning;
    // The warning carries the system's text for EIO.
    EXPECT_NE(r.warning.find(HResultText(HResultFromErrno(EIO))), std::string::npos) << r.warning;
    EXPECT_EQ(ReadFile(path), newBytes);
    EXPECT_TRUE(r.trashed);

    // Flushed: nothing to tell.
    const Result flushed = SafeReplace::ReplaceFile(path, "x", 1, MakeImage(path, newBytes));
    EXPECT_TRUE(flushed.Succeeded());
    EXPECT_EQ(flushed.folderFlush, S_OK);
    EXPECT_TRUE(flushed.warning.empty()) << flushed.warning;
}

TEST_F(SafeReplaceTest, VerifierThatRejectsTheNewFileStopsTheReplace)
{
    const std::string path = work + "/bad.jpg";
    const std::string oldBytes = Pattern(800, 19);
    const FileState state = MakeImage(path, oldBytes);
    Options options;
    std::string seen;
    // The callback receives the temporary file's path, so it can read what would be put in place.
    // Its message is carried into the result.
    options.verify = [&](const std::string& temp, std::string& message) {
        seen = ReadFile(temp);
        message = "not an image";
        return E_FAIL;
    };
    const Result r = SafeReplace::ReplaceFile(path, "garbage", 7, state, options);
    EXPECT_EQ(seen, "garbage");
    EXPECT_NE(r.message.find("not an image"), std::string::npos);
    ExpectFailedAndUntouched(r, Step::Verify, path, oldBytes, {}, {HomeTrash()});
}

TEST_F(SafeReplaceTest, OldFileWithoutATrash)
{
    // The home Trash cannot exist: its data folder is a file.
    WriteFile(root + "/notadir", "x");
    ::setenv("XDG_DATA_HOME", (root + "/notadir").c_str(), 1);
    const std::string path = work + "/solo.jpg";
    const std::string oldBytes = Pattern(900, 20);
    const std::string newBytes = Pattern(901, 21);

    // The old file is never deleted for good for want of a Trash: the
    // replace is refused, and a job stops there (every later file would
    // meet the same Trash).
    const FileState state = MakeImage(path, oldBytes);
    const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state);
    EXPECT_EQ(r.hr, Trash::E_TRASH_UNAVAILABLE);
    // The failure is marked as one that every later file in a job would meet too.
    EXPECT_TRUE(FailsEveryLaterFile(r));
    EXPECT_TRUE(r.warning.empty()) << r.warning;
    ExpectFailedAndUntouched(r, Step::Trash, path, oldBytes, {}, {root + "/notadir/Trash"});
}

TEST_F(SafeReplaceTest, DeleteForGoodLeavesTheTrashAlone)
{
    const std::string path = work + "/gone.jpg";
    const FileState state = MakeImage(path, Pattern(700, 22));
    Options options;
    // With OldFile::Delete the old file is removed rather than trashed, and no Trash is created.
    options.oldFile = OldFile::Delete;
    const std::string newBytes = Pattern(710, 23);
    const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state, options);
    ASSERT_TRUE(r.Succeeded()) << r.message;
    EXPECT_TRUE(r.deleted);
    EXPECT_EQ(ReadFile(path), newBytes);
    EXPECT_FALSE(Exists(HomeTrash()));
    EXPECT_TRUE(ImiFiles(work).empty());
}

TEST_F(SafeReplaceTest, RefusesWhatItCannotReplace)
{
    const std::string newBytes = "new";
    FileState folderState;
    ASSERT_EQ(SafeReplace::CaptureFileState(work, folderState), S_OK);
    // A folder is refused at the Resolve step.
    Result r = SafeReplace::ReplaceFile(work, newBytes.data(), newBytes.size(), folderState);
    EXPECT_EQ(r.step, Step::Resolve);
    EXPECT_FALSE(r.Succeeded());

    // Resolve fails before the state is looked at, so passing the folder's state here does not
    // matter.
    r = SafeReplace::ReplaceFile(work + "/missing.jpg", newBytes.data(), newBytes.size(), folderState);
    EXPECT_EQ(r.step, Step::Resolve);
    EXPECT_EQ(r.hr, HResultFromErrno(ENOENT));
    EXPECT_NE(r.message.find("missing.jpg"), std::string::npos);

    const std::string path = work + "/nostate.jpg";
    WriteFile(path, "old");
    // A default FileState is not valid. It is refused with E_INVALIDARG, and the file and its
    // folder are left as they were.
    r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), FileState());
    EXPECT_EQ(r.hr, E_INVALIDARG);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_TRUE(ImiFiles(work).empty());
}

TEST_F(SafeReplaceTest, WriterVariantStreamsIntoTheTemporaryFile)
{
    const std::string path = work + "/streamed.tif";
    const std::string oldBytes = Pattern(600, 24);
    const FileState state = MakeImage(path, oldBytes);
    const std::string newBytes = Pattern(200000, 25);
    const Result r = SafeReplace::ReplaceFileWith(
        path,
        [&](int fd, std::string&) {
            // The writer gets the temporary file's descriptor. 200000 bytes in 4096-byte chunks is
            // 48 full chunks plus 3392 bytes.
            for (std::size_t at = 0; at < newBytes.size(); at += 4096) {
                const HRESULT hr =
                    FsUtil::WriteAll(fd, newBytes.data() + at, std::min<std::size_t>(4096, newBytes.size() - at));
                if (FAILED(hr)) {
                    return hr;
                }
            }
            return S_OK;
        },
        state);
    ExpectReplacedIntoTrash(r, path, newBytes, oldBytes, HomeTrash());

    // A writer that fails leaves everything as it was.
    const FileState again = Capture(path);
    const std::vector<std::string> before = TrashListing({HomeTrash()});
    const Result bad = SafeReplace::ReplaceFileWith(
        path,
        [](int fd, std::string& message) {
            // Half-written output followed by a failure must leave no temporary file behind. The
            // writer's message reaches the result.
            FsUtil::WriteAll(fd, "half", 4);
            message = "encoder gave up";
            return E_FAIL;
        },
        again);
    EXPECT_NE(bad.message.find("encoder gave up"), std::string::npos);
    // The bytes expected at the path are the first replace's new bytes, which are its current
    // content.
    ExpectFailedAndUntouched(bad, Step::Write, path, newBytes, before, {HomeTrash()});
}

TEST_F(SafeReplaceTest, FiftyImagesGiveFiftyTrashEntriesNamingTheirPaths)
{
    ASSERT_EQ(::mkdir((work + "/folder").c_str(), 0755), 0);
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        // Even-numbered names carry " #%", which must be percent-encoded in Path= and decoded back
        // to the same path.
        const std::string path = work + "/folder/IMG_" + std::to_string(1000 + i) + (i % 2 ? ".jpg" : " #%.jpg");
        const FileState state = MakeImage(path, Pattern(1000 + i, 100 + i));
        const std::string newBytes = Pattern(1100 + i, 200 + i);
        const Result r = SafeReplace::ReplaceFile(path, newBytes.data(), newBytes.size(), state);
        ASSERT_TRUE(r.Succeeded()) << r.message;
        EXPECT_EQ(ReadFile(path), newBytes);
        paths.push_back(path);
    }
    EXPECT_TRUE(ImiFiles(work + "/folder").empty());
    const std::vector<std::string> files = ListDir(HomeTrash() + "/files");
    const std::vector<std::string> infos = ListDir(HomeTrash() + "/info");
    ASSERT_EQ(files.size(), 50u);
    ASSERT_EQ(infos.size(), 50u);
    std::vector<std::string> named;
    for (const std::string& info : infos) {
        const std::string text = ReadFile(HomeTrash() + "/info/" + info);
        const auto at = text.find("Path=");
        ASSERT_NE(at, std::string::npos);
        // 5 is the length of "Path=". The value runs up to the end of its line.
        const std::string original = Trash::PercentDecodePath(text.substr(at + 5, text.find('\n', at) - at - 5));
        named.push_back(original);
        // The trashed copy is the old content of the file it names.
        const std::string entry = info.substr(0, info.size() - std::strlen(".trashinfo"));
        const auto index = std::find(paths.begin(), paths.end(), original) - paths.begin();
        ASSERT_LT(index, 50);
        EXPECT_EQ(ReadFile(HomeTrash() + "/files/" + entry), Pattern(1000 + index, 100 + static_cast<unsigned>(index)));
    }
    // The listing order is not the replace order, so both lists are sorted before comparing.
    std::sort(named.begin(), named.end());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(named, paths);
}

TEST_F(SafeReplaceTest, CaptureFileStateSeesDeviceInodeSizeAndTime)
{
    const std::string path = work + "/state.jpg";
    WriteFile(path, "12345");
    FileState a;
    ASSERT_EQ(SafeReplace::CaptureFileState(path, a), S_OK);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(a.valid);
    EXPECT_EQ(a.device, st.st_dev);
    EXPECT_EQ(a.inode, st.st_ino);
    EXPECT_EQ(a.size, 5);
    EXPECT_EQ(a.mtime.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(a.mtime.tv_nsec, st.st_mtim.tv_nsec);
    FileState missing;
    EXPECT_EQ(SafeReplace::CaptureFileState(work + "/nope", missing), HResultFromErrno(ENOENT));
    // A failed capture leaves the state marked not valid.
    EXPECT_FALSE(missing.valid);
}

// A replace prepared on one thread and committed or dropped later: until the
// commit the old file is in place and only the temporary file is new; a
// dropped one leaves nothing; the change check at the commit compares the
// file with the bytes read, byte for byte.
TEST_F(SafeReplaceTest, PreparedReplaceCommitsOrLeavesNothing)
{
    const std::string path = work + "/held.jpg";
    const std::string oldBytes(100000, 'o');
    const std::string newBytes = "new picture";
    const SafeReplace::Writer write = [&](int fd, std::string&) {
        return FsUtil::WriteAll(fd, newBytes.data(), newBytes.size());
    };
    for (const char* how : {"commit", "drop", "changed", "changed in the same size"}) {
        SCOPED_TRACE(how);
        WriteFile(path, oldBytes);
        FileState state;
        ASSERT_EQ(SafeReplace::CaptureFileState(path, state), S_OK);
        // The state holds the bytes themselves rather than a digest, so the check at commit
        // compares byte for byte.
        SafeReplace::AddContentBytes(state, oldBytes.data(), oldBytes.size());
        std::unique_ptr<SafeReplace::Pending> pending;
        // While pending, the old file stays in place and exactly one temporary file exists.
        const Result prepared = SafeReplace::PrepareReplaceWith(path, write, state, Options(), pending);
        ASSERT_TRUE(prepared.Succeeded()) << prepared.message;
        ASSERT_TRUE(pending);
        EXPECT_EQ(ReadFile(path), oldBytes);
        EXPECT_EQ(ImiFiles(work).size(), 1u);
        const std::vector<std::string> trashBefore = TrashListing({HomeTrash()});
        const std::string mode = how;
        if (mode == "drop") {
            // Dropping the Pending object removes its temporary file and leaves the target alone.
            pending.reset();
            EXPECT_EQ(ReadFile(path), oldBytes);
            EXPECT_TRUE(ImiFiles(work).empty());
            continue;
        }
        if (mode != "commit") {
            // Another program writes the file; its time is put back.
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            std::string other = oldBytes;
            // The byte changed is either the first or the last of the 100000. The size and mtime
            // stay the same in both cases, so only the byte comparison can tell.
            other[mode == "changed" ? 0 : 99999] = 'x';
            WriteFile(path, other);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            const Result r = pending->Commit();
            ExpectFailedAndUntouched(r, Step::Changed, path, other, trashBefore, {HomeTrash()});
            EXPECT_EQ(r.hr, SafeReplace::E_FILE_CHANGED);
            continue;
        }
        const Result r = pending->Commit();
        ExpectReplacedIntoTrash(r, path, newBytes, oldBytes, HomeTrash());
        EXPECT_TRUE(ImiFiles(work).empty());
    }
}

TEST_F(SafeReplaceTest, VerifyFileHoldsComparesEveryByte)
{
    const std::string path = work + "/check.bin";
    std::string bytes(200000, 'a');
    // A single differing byte lies deep in a file larger than any small buffer.
    bytes[150000] = 'b';
    WriteFile(path, bytes);
    std::string message;
    EXPECT_EQ(SafeReplace::VerifyFileHolds(path, bytes.data(), bytes.size(), message), S_OK);
    std::string other = bytes;
    other[150000] = 'c';
    EXPECT_EQ(SafeReplace::VerifyFileHolds(path, other.data(), other.size(), message), SafeReplace::E_VERIFY_FAILED);
    // Both a shorter and a longer expectation fail against the same file.
    EXPECT_EQ(SafeReplace::VerifyFileHolds(path, bytes.data(), bytes.size() - 1, message),
              SafeReplace::E_VERIFY_FAILED);
    bytes += 'z';
    EXPECT_EQ(SafeReplace::VerifyFileHolds(path, bytes.data(), bytes.size(), message), SafeReplace::E_VERIFY_FAILED);
    EXPECT_EQ(SafeReplace::VerifyFileHolds(work + "/none", bytes.data(), bytes.size(), message),
              HResultFromErrno(ENOENT));
}

// Files written while renames are held: flushed beside their targets, put in
// place by the commit, removed when dropped.
TEST_F(SafeReplaceTest, DeferredRenamesWaitForTheirCommit)
{
    const std::string a = work + "/a.xml";
    const std::string b = work + "/b.xml";
    WriteFile(b, "old b");
    std::vector<PendingRename> renames;
    {
        // Inside the scope, WriteFileAtomically writes and flushes its temporary files but holds
        // the renames. Take moves the held renames out. Any held after Take are dropped when the
        // scope ends, which removes the temporary file of c.xml.
        DeferredRenames scope;
        ASSERT_EQ(WriteFileAtomically(a, "new a"), S_OK);
        ASSERT_EQ(WriteFileAtomically(b, "new b"), S_OK);
        EXPECT_FALSE(Exists(a));
        EXPECT_EQ(ReadFile(b), "old b");
        renames = scope.Take();
        ASSERT_EQ(WriteFileAtomically(work + "/c.xml", "dropped"), S_OK);
    }
    // Three entries are left: b.xml and the temporary files of a and b. c's temporary file is
    // gone.
    EXPECT_EQ(ListDir(work).size(), 3u); // b.xml and the temporary files of a and b
    ASSERT_EQ(renames.size(), 2u);
    EXPECT_EQ(renames[0].Path(), a);
    EXPECT_EQ(renames[0].Commit(), S_OK);
    EXPECT_EQ(ReadFile(a), "new a");
    // Destroying b's pending rename without a commit removes its temporary file and leaves b
    // untouched.
    renames.pop_back();
    EXPECT_EQ(ReadFile(b), "old b");
    EXPECT_EQ(ListDir(work), (std::vector<std::string>{"a.xml", "b.xml"}));
    // Outside a scope the write is whole at once.
    ASSERT_EQ(WriteFileAtomically(b, "newer b"), S_OK);
    EXPECT_EQ(ReadFile(b), "newer b");
}

} // namespace

namespace {

// The temporary file is ".<name>.IMIxxxxxx" beside the file (a long name
// cut at a whole character so that it fits); temporary files of earlier
// replaces of the same file that were stopped are removed and named in the
// result; one a running writer holds is neither; those of other files are
// left alone.
TEST_F(SafeReplaceTest, TemporaryNamesShowTheirFileAndLeftoversAreRemovedAndNamed)
{
    std::string letters;
    for (int i = 0; i < 60; ++i) {
        // 60 two-byte letters make 120 bytes.
        letters += "\xD0\xB6"; // a two-byte letter
    }
    // 255 bytes; cut to 244 it would split the letter at 243.
    const std::string longName = std::string(131, 'n') + letters + ".jpg";
    for (const std::string& name : {std::string("d.jpg"), longName}) {
        SCOPED_TRACE(name.size());
        const std::string path = work + "/" + name;
        const FileState state = MakeImage(path, "old");
        const std::string cut = name.size() > NAME_MAX - 11 ? std::string(131, 'n') + letters.substr(0, 112) : name;
        const std::string mine = work + "/." + cut + ".IMIab12cd";
        // Two leftovers that are not this file's: one of another file, and one whose suffix is
        // only 5 characters.
        const std::string others[] = {work + "/.other.jpg.IMIzz99zz", work + "/." + cut + ".IMIab12c"};
        for (const std::string& planted : {mine, others[0], others[1]}) {
            WriteFile(planted, "partial");
        }
        // Another writer's, in use.
        std::string held = FsUtil::TempPatternBeside(path);
        const int fd = FsUtil::CreateTempFile(held);
        ASSERT_GE(fd, 0);
        ::close(fd);
        Options options;
        std::string temp;
        options.verify = [&](const std::string& t, std::string&) {
            temp = t;
            return S_OK;
        };
        const Result r = SafeReplace::ReplaceFile(path, "new", 3, state, options);
        ASSERT_TRUE(r.Succeeded()) << r.message;
        EXPECT_EQ(FsUtil::DirName(temp), work);
        EXPECT_EQ(FsUtil::BaseName(temp).substr(0, cut.size() + 5), "." + cut + ".IMI");
        // Base name length is the cut name plus 11, which stays within NAME_MAX for the 255-byte
        // name.
        EXPECT_EQ(FsUtil::BaseName(temp).size(), cut.size() + 11);
        // Only this file's stopped leftover is removed and named; none are reported as left in
        // place.
        EXPECT_EQ(r.removedLeftovers, std::vector<std::string>{mine});
        EXPECT_TRUE(r.leftovers.empty());
        EXPECT_FALSE(Exists(mine));
        EXPECT_TRUE(Exists(held));
        for (const std::string& planted : others) {
            EXPECT_EQ(ReadFile(planted), "partial");
        }
        EXPECT_FALSE(Exists(temp));
        EXPECT_EQ(ReadFile(path), "new");
        for (const std::string& planted : others) {
            ::unlink(planted.c_str());
        }
        FsUtil::RemoveTemp(held);
    }
}

} // namespace

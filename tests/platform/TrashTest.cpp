/*
 * Checks the freedesktop-style Trash: percent-encoding of paths, where the home Trash lives, how
 * entries are named, put and undone, how a top-directory Trash is chosen on a tmpfs of the test's
 * own, and how debris of stopped jobs is swept. Each put fills a Trash::Entry (name, filesPath,
 * infoPath, linked, trashDir, originalPath), and Undo acts on that same entry. The tests build
 * their files in the fixture's folders and read results back through the fstest helpers.
 */
#include "FsTestSupport.h"

#include "platform/FileLock.h"
#include "platform/FsUtil.h"
#include "platform/Trash.h"

using namespace fstest;

namespace {

// Adds two helpers to the shared home fixture: one to fill the $uid placeholder in expected paths,
// one to pull the Path= value out of a .trashinfo text.
class TrashTest : public TestHome {
protected:
    // The effective uid in decimal, as it appears in ".Trash-<uid>" and ".Trash/<uid>".
    std::string Uid() const { return std::to_string(::geteuid()); }

    // Returns the value of the first Path= line that follows a newline, or an empty string when
    // there is none. For "[Trash Info]\nPath=/a\n" the match is at 12, and the value starts at 12
    // + 6 = 18 and stops before the next newline.
    static std::string InfoPath(const std::string& infoText)
    {
        const auto at = infoText.find("\nPath=");
        if (at == std::string::npos) {
            return {};
        }
        const auto end = infoText.find('\n', at + 1);
        // When no newline follows, end is npos, so the length wraps to a huge value and substr
        // takes the rest of the text.
        return infoText.substr(at + 6, end - at - 6);
    }
};

// Each case must encode to its expected form and decode back exactly. Unreserved marks and '/'
// stay as they are, and every other byte, UTF-8 bytes included, becomes an upper-case %XX.
TEST(TrashPath, PercentEncodingKeepsUnreservedBytesAndSlashes)
{
    struct Case {
        std::string path, encoded;
    };
    const std::vector<Case> cases = {
        {"/home/anna/IMG_0001.JPG", "/home/anna/IMG_0001.JPG"},
        {"/tmp/a b/c%d.jpg", "/tmp/a%20b/c%25d.jpg"},
        {"/Фото/x.jpg", "/%D0%A4%D0%BE%D1%82%D0%BE/x.jpg"},
        {"/q?#&=+;,@:$[]\"\\", "/q%3F%23%26%3D%2B%3B%2C%40%3A%24%5B%5D%22%5C"},
        {"/n\nl\x01\x7f\xff", "/n%0Al%01%7F%FF"},
        {"/keep-_.!~*'()", "/keep-_.!~*'()"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Trash::PercentEncodePath(c.path), c.encoded);
        EXPECT_EQ(Trash::PercentDecodePath(c.encoded), c.path);
    }
    // "%zz" is not hex and "%4" is cut short, so decoding leaves both as literal text instead of
    // failing.
    EXPECT_EQ(Trash::PercentDecodePath("/bad%zz%4"), "/bad%zz%4");
}

// An absolute XDG_DATA_HOME is used as it stands. A relative one is treated the same as an unset
// one, and both fall back to home/.local/share/Trash.
TEST_F(TrashTest, HomeTrashFollowsXdgDataHome)
{
    EXPECT_EQ(Trash::HomeTrashDir(), dataHome + "/Trash");
    ::setenv("XDG_DATA_HOME", "relative/share", 1);
    EXPECT_EQ(Trash::HomeTrashDir(), home + "/.local/share/Trash");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Trash::HomeTrashDir(), home + "/.local/share/Trash");
}

TEST_F(TrashTest, SameNamesGetNumberedEntriesAndUndoRestores)
{
    std::vector<Trash::Entry> entries;
    // Separate folders give three different original paths with the same base name, so the names
    // collide in files/.
    for (int i = 0; i < 3; ++i) {
        const std::string dir = work + "/d" + std::to_string(i);
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        WriteFile(dir + "/img.jpg", "content " + std::to_string(i));
        Trash::Entry entry;
        std::string message;
        ASSERT_EQ(Trash::Put(dir + "/img.jpg", Trash::Placement::Move, entry, message), S_OK) << message;
        EXPECT_FALSE(Exists(dir + "/img.jpg"));
        EXPECT_FALSE(entry.linked);
        EXPECT_EQ(ReadFile(entry.filesPath), "content " + std::to_string(i));
        // The info file records the absolute original path, percent-encoded.
        EXPECT_EQ(Trash::PercentDecodePath(InfoPath(ReadFile(entry.infoPath))), dir + "/img.jpg");
        entries.push_back(entry);
    }
    EXPECT_EQ(entries[0].name, "img.jpg");
    EXPECT_EQ(entries[1].name, "img.2.jpg");
    EXPECT_EQ(entries[2].name, "img.3.jpg");
    EXPECT_EQ(ListDir(HomeTrash() + "/info"),
              (std::vector<std::string>{"img.2.jpg.trashinfo", "img.3.jpg.trashinfo", "img.jpg.trashinfo"}));

    // A file in files/ without its .trashinfo is never overwritten.
    WriteFile(HomeTrash() + "/files/img.4.jpg", "stray");
    WriteFile(work + "/img.jpg", "fourth");
    Trash::Entry fourth;
    std::string message;
    ASSERT_EQ(Trash::Put(work + "/img.jpg", Trash::Placement::Move, fourth, message), S_OK) << message;
    // img.4.jpg is taken by the stray in files/, so the counter moves on to 5. A name counts as
    // taken when files/ holds it, even if info/ has no entry for it.
    EXPECT_EQ(fourth.name, "img.5.jpg");
    EXPECT_EQ(ReadFile(HomeTrash() + "/files/img.4.jpg"), "stray");
    EXPECT_FALSE(Exists(HomeTrash() + "/info/img.4.jpg.trashinfo"));

    // Undo puts a moved file back, but never over a file that is there now.
    ASSERT_EQ(Trash::Undo(entries[1], message), S_OK) << message;
    EXPECT_EQ(ReadFile(work + "/d1/img.jpg"), "content 1");
    EXPECT_FALSE(Exists(entries[1].filesPath));
    EXPECT_FALSE(Exists(entries[1].infoPath));
    WriteFile(work + "/d2/img.jpg", "newcomer");
    // Undo refuses when something now sits at the original path. The message names the trashed
    // file, and both files are left as they were.
    EXPECT_TRUE(FAILED(Trash::Undo(entries[2], message)));
    EXPECT_NE(message.find(entries[2].filesPath), std::string::npos) << message;
    EXPECT_EQ(ReadFile(work + "/d2/img.jpg"), "newcomer");
    EXPECT_EQ(ReadFile(entries[2].filesPath), "content 2");
}

// With LinkKeepOriginal the Trash gets the same content while the original stays. Undo then
// deletes only the Trash side and its info, and leaves both folders empty.
TEST_F(TrashTest, LinkedEntryKeepsTheOriginalAndUndoRemovesOnlyTheLink)
{
    const std::string path = work + "/kept.jpg";
    WriteFile(path, "kept");
    Trash::Entry entry;
    std::string message;
    ASSERT_EQ(Trash::Put(path, Trash::Placement::LinkKeepOriginal, entry, message), S_OK) << message;
    EXPECT_TRUE(entry.linked);
    EXPECT_EQ(ReadFile(path), "kept");
    EXPECT_EQ(ReadFile(entry.filesPath), "kept");
    ASSERT_EQ(Trash::Undo(entry, message), S_OK) << message;
    EXPECT_EQ(ReadFile(path), "kept");
    EXPECT_TRUE(ListDir(HomeTrash() + "/files").empty());
    EXPECT_TRUE(ListDir(HomeTrash() + "/info").empty());
}

TEST_F(TrashTest, LongNamesAreCutToFitWithTheirExtension)
{
    // 230 bytes of 'a', 2 bytes for 'ж' and 5 for ".jpeg" make a 237-byte name. Any cut must fall
    // before the two-byte letter or after it, never inside it.
    std::string name(230, 'a');
    name += "ж.jpeg"; // the cut must not split a UTF-8 sequence
    const std::string path = work + "/" + name;
    WriteFile(path, "long");
    Trash::Entry first, second;
    std::string message;
    ASSERT_EQ(Trash::Put(path, Trash::Placement::Move, first, message), S_OK) << message;
    WriteFile(path, "long again");
    ASSERT_EQ(Trash::Put(path, Trash::Placement::Move, second, message), S_OK) << message;
    for (const Trash::Entry* e : {&first, &second}) {
        // The entry name plus ".trashinfo" must fit the 255-byte limit of one name, for both the
        // plain and the numbered entry.
        EXPECT_LE(e->name.size() + std::strlen(".trashinfo"), 255u);
        EXPECT_EQ(e->name.substr(e->name.size() - 5), ".jpeg");
        EXPECT_EQ(Trash::PercentDecodePath(InfoPath(ReadFile(e->infoPath))), path);
    }
    EXPECT_NE(first.name, second.name);
}

TEST_F(TrashTest, UnusableHomeTrashIsReportedAsNoTrash)
{
    // Pointing XDG_DATA_HOME at a regular file means no Trash folder can be made under it.
    WriteFile(root + "/file", "x");
    ::setenv("XDG_DATA_HOME", (root + "/file").c_str(), 1);
    const std::string path = work + "/x.jpg";
    WriteFile(path, "x");
    Trash::Entry entry;
    std::string message;
    // The failure is reported as E_TRASH_UNAVAILABLE with a message, and the file is not moved.
    EXPECT_EQ(Trash::Put(path, Trash::Placement::Move, entry, message), Trash::E_TRASH_UNAVAILABLE);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(ReadFile(path), "x");
}

// Top-directory Trash folders, on a tmpfs of the test's own.
struct TopCase {
    const char* name;
    // Lays out the top directory (shared .Trash, own .Trash-uid, links) before the picture is
    // written.
    std::function<void(const std::string& top)> prepare;
    // "$uid" is replaced by the effective uid before the comparison.
    const char* expected; // relative to top; "" = no Trash
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const TopCase& c, std::ostream* os)
{
    *os << c.name;
}

class TopDirTrashTest : public TrashTest, public ::testing::WithParamInterface<TopCase> {};

TEST_P(TopDirTrashTest, ChoosesTheTopDirectoryTrash)
{
    // An empty path means the tmpfs could not be mounted.
    const std::string top = MountTmpfs();
    if (top.empty()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    GetParam().prepare(top);
    ASSERT_EQ(::mkdir((top + "/sub").c_str(), 0755), 0);
    const std::string path = top + "/sub/pic.jpg";
    WriteFile(path, "pic");
    // A file in a subfolder resolves to the mount root as its top directory.
    EXPECT_EQ(Trash::TopDirOf(path), top);

    Trash::Entry entry;
    std::string message;
    const HRESULT hr = Trash::Put(path, Trash::Placement::LinkKeepOriginal, entry, message);
    std::string expected = GetParam().expected;
    // Replaces every occurrence of the placeholder. Each search starts over from the beginning,
    // which ends because the uid text holds no "$uid".
    for (std::string::size_type at; (at = expected.find("$uid")) != std::string::npos;) {
        expected.replace(at, 4, Uid());
    }
    if (expected.empty()) {
        EXPECT_EQ(hr, Trash::E_TRASH_UNAVAILABLE) << message;
        // When no Trash may be used, the original must still hold its bytes.
        EXPECT_EQ(ReadFile(path), "pic");
        return;
    }
    ASSERT_EQ(hr, S_OK) << message;
    EXPECT_EQ(entry.trashDir, top + "/" + expected);
    EXPECT_EQ(ReadFile(entry.filesPath), "pic");
    // Relative to the top directory; the entry still knows the full path.
    EXPECT_EQ(Trash::PercentDecodePath(InfoPath(ReadFile(entry.infoPath))), "sub/pic.jpg");
    EXPECT_EQ(entry.originalPath, path);
    struct stat st {};
    ASSERT_EQ(::lstat(entry.trashDir.c_str(), &st), 0);
    // lstat is used so that a link in place of the folder would not pass as one. The chosen Trash
    // folder must have mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A file under a top directory never falls back to the home Trash.
    EXPECT_FALSE(Exists(HomeTrash()));
}

// A sticky shared .Trash gives .Trash/<uid>. A shared .Trash that is not sticky, or is a symlink,
// is passed over for .Trash-<uid>. An own .Trash-<uid> owned by another uid, or one that is a
// symlink, leaves no Trash at all.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TopDirTrashTest,
    ::testing::Values(TopCase{"NoSharedTrash", [](const std::string&) {}, ".Trash-$uid"},
                      TopCase{"StickySharedTrash",
                              [](const std::string& top) {
                                  ::mkdir((top + "/.Trash").c_str(), 0777);
                                  ::chmod((top + "/.Trash").c_str(), 01777);
                              },
                              ".Trash/$uid"},
                      TopCase{"SharedTrashWithoutStickyBit",
                              [](const std::string& top) {
                                  ::mkdir((top + "/.Trash").c_str(), 0777);
                                  ::chmod((top + "/.Trash").c_str(), 0777);
                              },
                              ".Trash-$uid"},
                      TopCase{"SharedTrashIsALink",
                              [](const std::string& top) {
                                  ::mkdir((top + "/elsewhere").c_str(), 0777);
                                  ::chmod((top + "/elsewhere").c_str(), 01777);
                                  ::symlink("elsewhere", (top + "/.Trash").c_str());
                              },
                              ".Trash-$uid"},
                      TopCase{"OwnTrashOfAnotherUserAndNoShared",
                              [](const std::string& top) {
                                  // The result of chown is thrown away on purpose: (void)!
                                  // discards the warned-about return value.
                                  const std::string own = top + "/.Trash-" + std::to_string(::geteuid());
                                  ::mkdir(own.c_str(), 0700);
                                  (void)!::chown(own.c_str(), 4321, 4321);
                              },
                              ""},
                      TopCase{"OwnTrashIsALink",
                              [](const std::string& top) {
                                  ::mkdir((top + "/target").c_str(), 0700);
                                  ::symlink("target", (top + "/.Trash-" + std::to_string(::geteuid())).c_str());
                              },
                              ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A .trashinfo is written under a temporary name and renamed into place: the
// info folder never holds a part of one, and a name taken by a stray file in
// files/ leaves no .trashinfo behind for it.
TEST_F(TrashTest, InfoFilesAppearWholeUnderTheirEntryNames)
{
    // The folders are made first so that a stray can be planted in files/ before the put.
    ASSERT_EQ(FsUtil::MakeDirs(HomeTrash() + "/files", 0700), S_OK);
    ASSERT_EQ(FsUtil::MakeDirs(HomeTrash() + "/info", 0700), S_OK);
    WriteFile(HomeTrash() + "/files/s.jpg", "stray");
    const std::string path = work + "/s.jpg";
    WriteFile(path, "mine");
    Trash::Entry entry;
    std::string message;
    ASSERT_EQ(Trash::Put(path, Trash::Placement::Move, entry, message), S_OK) << message;
    // Only the finished info name appears: no temporary name and no s.jpg.trashinfo for the stray.
    EXPECT_EQ(ListDir(HomeTrash() + "/info"), std::vector<std::string>{"s.2.jpg.trashinfo"});
    const std::string info = ReadFile(entry.infoPath);
    // rfind with position 0 is a starts-with check on the header, the encoded path and the date
    // key.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + Trash::PercentEncodePath(path) + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_EQ(info.back(), '\n');
    EXPECT_EQ(ReadFile(HomeTrash() + "/files/s.jpg"), "stray");
    EXPECT_EQ(ReadFile(HomeTrash() + "/files/s.2.jpg"), "mine");
}

// The sweep of a Trash after a stopped job: each kind of debris it can prove
// is removed and named; what a running writer holds, and every real entry,
// stays.
TEST_F(TrashTest, SweepRemovesWhatStoppedJobsProvablyLeft)
{
    const std::string trash = HomeTrash();
    ASSERT_EQ(FsUtil::MakeDirs(trash + "/files", 0700), S_OK);
    ASSERT_EQ(FsUtil::MakeDirs(trash + "/info", 0700), S_OK);
    // Writes a complete .trashinfo for an entry name that points at the given original.
    const auto info = [&](const std::string& name, const std::string& original) {
        WriteFile(trash + "/info/" + name + ".trashinfo",
                  "[Trash Info]\nPath=" + Trash::PercentEncodePath(original) + "\nDeletionDate=2026-01-02T03:04:05\n");
    };
    // A stopped replace's unfinished entry, and one a running writer holds.
    const std::string strayInfo = trash + "/info/.a.jpg.trashinfo.IMIq1w2e3";
    // It has the temporary-name form but nothing holds it, so the sweep may remove it.
    WriteFile(strayInfo, "[Trash Info]\n");
    // Made by CreateTempFile, this file stays held after its descriptor is closed, until it is
    // renamed or removed, so the sweep must keep it.
    std::string heldInfo = FsUtil::TempPatternBeside(trash + "/info/b.jpg.trashinfo");
    const int fd = FsUtil::CreateTempFile(heldInfo);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // An old file linked into the Trash and never replaced.
    const std::string never = work + "/never replaced.jpg";
    WriteFile(never, "old bytes");
    // A hard link makes the Trash file and the original one inode. That is the proof that the
    // replace never happened.
    ASSERT_EQ(::link(never.c_str(), (trash + "/files/never replaced.jpg").c_str()), 0);
    info("never replaced.jpg", never);
    // The same, while a writer is committing it.
    const std::string busy = work + "/busy.jpg";
    WriteFile(busy, "old bytes");
    ASSERT_EQ(::link(busy.c_str(), (trash + "/files/busy.jpg").c_str()), 0);
    info("busy.jpg", busy);
    FileLock writer;
    // The writer's lock on the original path stands for a job still committing, so its entry must
    // be kept.
    ASSERT_EQ(writer.Acquire(busy, std::chrono::milliseconds(0)), S_OK);
    // A replaced file: its old file in the Trash, the new one at its path.
    const std::string replaced = work + "/replaced.jpg";
    WriteFile(replaced, "new bytes");
    // A different file at the path means the replace finished, so this is a real entry.
    WriteFile(trash + "/files/replaced.jpg", "old bytes");
    info("replaced.jpg", replaced);
    // A copy with the same bytes but a file of its own is no proof.
    const std::string copy = work + "/copy.jpg";
    WriteFile(copy, "old bytes");
    // Same bytes in a separate inode prove nothing, so the entry is kept.
    WriteFile(trash + "/files/copy.jpg", "old bytes");
    info("copy.jpg", copy);
    // A named entry whose file never came.
    const std::string orphan = work + "/orphan.jpg";
    WriteFile(orphan, "old bytes");
    // An info entry with no file in files/ is removed. The original at its path is left alone.
    info("orphan.jpg", orphan);

    Trash::Sweep sweep;
    Trash::SweepStoppedJobs(trash, sweep);
    // The sweep names each removal in Russian and in this order: the temporary info, the
    // never-replaced file, then the orphan info.
    const std::vector<std::string> removed = {
        trash
            + "/info/.a.jpg.trashinfo.IMIq1w2e3: незаконченная запись Корзины, оставленная прерванной работой; "
              "удаление выполнено",
        trash + "/files/never replaced.jpg: копия " + never
            + " в Корзине, которую прерванная работа так и не заменила (тот же файл всё ещё на месте); удалена из "
              "Корзины",
        trash + "/info/orphan.jpg.trashinfo: запись Корзины о " + orphan
            + " без самого файла, оставленная прерванной работой; удалена",
    };
    EXPECT_EQ(sweep.removed, removed);
    EXPECT_TRUE(sweep.kept.empty());
    EXPECT_FALSE(Exists(strayInfo));
    EXPECT_TRUE(Exists(heldInfo));
    EXPECT_EQ(ReadFile(never), "old bytes");
    EXPECT_EQ(ReadFile(orphan), "old bytes");
    const std::vector<std::string> files = {"busy.jpg", "copy.jpg", "replaced.jpg"};
    EXPECT_EQ(ListDir(trash + "/files"), files);
    const std::vector<std::string> infos = {FsUtil::BaseName(heldInfo), "busy.jpg.trashinfo", "copy.jpg.trashinfo",
                                            "replaced.jpg.trashinfo"};
    EXPECT_EQ(ListDir(trash + "/info"), infos);

    // Once the writer is gone, its entry is proven too.
    writer.Release();
    Trash::Sweep later;
    Trash::SweepStoppedJobs(trash, later);
    // With the lock released, the busy entry is proven as well and is the only new removal. The
    // original keeps its bytes.
    ASSERT_EQ(later.removed.size(), 1u);
    EXPECT_EQ(later.removed[0].rfind(trash + "/files/busy.jpg: ", 0), 0u) << later.removed[0];
    EXPECT_EQ(ReadFile(busy), "old bytes");
    // Releases the held temporary info so that nothing of this test stays held.
    FsUtil::RemoveTemp(heldInfo);
}

} // namespace

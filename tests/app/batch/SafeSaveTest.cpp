// The batch save through the program under faults: a short write under a file
// size limit, immutable files and folders, a Trash that refuses the file, a
// missing data folder, another device, a linked image, the file's mode, a file
// changed between its read and its replace, and a folder of 50 images. Each
// failure leaves the old file byte-identical, nothing new in the Trash, no
// "IMI" file, and ends the job with an error naming the file.
#include "BatchTestSupport.h"

#include "app/batch/Command.h"
#include "app/batch/Exception.h"
#include "app/batch/JobImageSource.h"
#include "app/Run.h"
#include "platform/Trash.h"

#include <linux/fs.h>
#include <sys/mount.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace cmdtest;

namespace {

class SafeSave : public ProgramTest {
protected:
    // The invariants of a failed save of `image`, whose bytes were `bytes`.
    void ExpectUntouched(const std::string& image, const std::string& bytes, const Outcome& r)
    {
        // A status of 1 with empty standard output means the job failed and printed no success
        // line.
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        // rfind with position 0 tests for a prefix: the error output must start with a newline,
        // then the resource text 32847, then a space.
        EXPECT_TRUE(r.err.rfind("\n" + LoadResString(32847) + " ", 0) == 0) << r.err;
        EXPECT_TRUE(Contains(r.err, image)) << "the error names the file: " << r.err;
        // The resource text 32834 must not appear anywhere in the error output.
        EXPECT_FALSE(Contains(r.err, LoadResString(32834))) << r.err;
        // The file is compared with the bytes read before the run, so any partial write or replace
        // shows up as a difference.
        EXPECT_EQ(ReadFile(image), bytes);
        // The work folder must hold no temporary file, and the home Trash must hold no file and no
        // info entry; a trashed original would show in either.
        EXPECT_TRUE(fstest::ImiFiles(work).empty()) << "no temporary file is left";
        EXPECT_TRUE(TrashFiles().empty());
        EXPECT_TRUE(ListDir(HomeTrash() + "/info").empty());
    }

    // A tag edit job on the image.
    Outcome Edit(const std::string& image, const RunOptions& options = {})
    {
        // The arguments are the image, a tag path and its new value; options pass through
        // unchanged, for example a file size limit or extra environment lines.
        return Run({image, "Exif/Image/Artist", "New Artist"}, options);
    }

    // Reads the .trashinfo record for a trashed file of this name under trashDir/info.
    std::string TrashInfo(const std::string& trashDir, const std::string& name)
    {
        return ReadFile(trashDir + "/info/" + name + ".trashinfo");
    }
};

TEST_F(SafeSave, ShortWriteUnderAFileSizeLimit)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string bytes = ReadFile(image);
    // The limit below must be smaller than the image, or the new copy would fit and the failure
    // path would never be reached.
    ASSERT_GT(bytes.size(), 4096u);
    RunOptions options;
    // With a 4096-byte limit, writing the new copy of a larger image stops part way, and the
    // reason checked below is "File too large".
    options.fileSizeLimit = 4096;
    const Outcome r = Edit(image, options);
    ExpectUntouched(image, bytes, r);
    EXPECT_TRUE(Contains(r.err, "File too large")) << r.err;
}

TEST_F(SafeSave, ImmutableFileOrFolder)
{
    // The flag goes first on the image itself and then on its folder, where no new file can be
    // made beside the image.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        const std::string image = Copy("commands/keywords.jpg", "img.jpg");
        const std::string bytes = ReadFile(image);
        // The guard sets FS_IMMUTABLE_FL on the file or the work folder. Error() is nonzero where
        // the flag could not be set.
        fstest::InodeFlagGuard guard(folder ? work : image, FS_IMMUTABLE_FL);
        if (guard.Error() != 0) {
            // GTEST_SKIP returns from the whole test, so if the file case cannot set the flag, the
            // folder case is skipped as well.
            GTEST_SKIP() << "the file system here has no immutable flag: " << std::strerror(guard.Error());
        }
        ExpectUntouched(image, bytes, Edit(image));
    }
}

// Where the Trash cannot take the old file, the image is not rewritten: it
// stays at its path as it was, the new file is removed, and the job ends with
// the reason. A folder job stops at its first file, as every file after it
// would meet the same Trash: on a mount whose top folder refuses its
// .Trash-<uid>, all of them keep their originals.
TEST_F(SafeSave, TrashThatRefusesKeepsTheOriginal)
{
    // Each case sets up a different refusal and returns the folder its three images go in.
    struct Case {
        const char* name;
        // Sets the Trash up to refuse; the folder the images go in, or empty
        // to skip the case.
        std::function<std::string(std::string& skip)> setUp;
        std::vector<std::string> environment;
    };
    // notADir is a plain file; named as XDG_DATA_HOME, it leaves no folder in which a home Trash
    // could be made.
    const std::string notADir = root + "/data-is-a-file";
    // guard is declared outside the cases so the immutable flag lasts past setUp, through both
    // runs.
    std::unique_ptr<fstest::InodeFlagGuard> guard;
    const Case cases[] = {
        {"the data folder is a file",
         [&](std::string&) {
             WriteFile(notADir, "x");
             return work + "/a";
         },
         {"XDG_DATA_HOME=" + notADir}},
        {"files/ of the Trash immutable",
         [&](std::string& skip) {
             std::filesystem::create_directories(HomeTrash() + "/files");
             std::filesystem::create_directories(HomeTrash() + "/info");
             guard = std::make_unique<fstest::InodeFlagGuard>(HomeTrash() + "/files", FS_IMMUTABLE_FL);
             if (guard->Error() != 0) {
                 skip = std::string("no immutable flag here: ") + std::strerror(guard->Error());
             }
             return work + "/b";
         },
         {}},
        {"a mount whose top folder refuses .Trash-<uid>",
         [&](std::string& skip) -> std::string {
             // MountTmpfs gives the top folder of a fresh mount, or an empty string where mounting
             // is not allowed.
             const std::string top = MountTmpfs();
             if (top.empty()) {
                 skip = "cannot mount a tmpfs here";
                 return {};
             }
             // A plain file named .Trash-<euid> at the mount's top takes the name that a per-user
             // Trash folder there would need.
             WriteFile(top + "/.Trash-" + std::to_string(::geteuid()), "not a folder");
             return top + "/c";
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string skip;
        // setUp may fill skip; the case is then reported and passed over rather than failing, and
        // the remaining cases still run.
        const std::string folder = c.setUp(skip);
        if (!skip.empty()) {
            std::printf("skipped: %s\n", skip.c_str());
            continue;
        }
        // mkdir fails on an existing folder, so each case gets its own: a, b, or c on the mount.
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        // All three images get the same fixture bytes, so this one string checks each of them
        // after the folder run.
        const std::string bytes = ReadFile(Fixture("commands/keywords.jpg"));
        for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
            WriteFile(folder + "/" + name, bytes);
        }
        RunOptions options;
        options.environment = c.environment;

        // One file: refused with the Trash's reason.
        const std::string one = folder + "/1.jpg";
        Outcome r = Run({one, "Exif/Image/Artist", "New Artist"}, options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        // The error must start with the resource text 32847 built around the file's path and the
        // Trash message; the Trash's own reason follows it.
        EXPECT_TRUE(r.err.rfind("\n" + Text(32847, one + ": не удаётся поместить файл в Корзину: "), 0) == 0) << r.err;
        EXPECT_FALSE(Contains(r.err, "deleted for good")) << r.err;

        // The folder: stopped at its first file, saying why.
        r = Run({folder, "Exif/Image/Artist", "New Artist"}, options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.err.rfind("\n" + Text(32847, one + ": не удаётся поместить файл в Корзину: "), 0) == 0) << r.err;
        EXPECT_TRUE(Contains(
            r.err,
            "; работа остановлена здесь, так как каждый следующий файл тоже не удался бы; обработано файлов: 0 из 3\n"))
            << r.err;
        for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
            EXPECT_EQ(ReadFile(folder + "/" + name), bytes) << name;
        }
        EXPECT_TRUE(fstest::ImiFiles(folder).empty());
        // The guard is released before TrashFiles is read and before the next case, so neither
        // meets an immutable Trash folder.
        guard.reset();
        EXPECT_TRUE(TrashFiles().empty());
    }
}

TEST_F(SafeSave, MissingDataFolderIsMadeAndModeIsKept)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    // The image is given mode 0640, and the check below expects that mode on the rewritten image.
    ASSERT_EQ(::chmod(image.c_str(), 0640), 0);
    // dataHome must not exist yet, so the run itself has to make it and the Trash inside it.
    ASSERT_FALSE(Exists(dataHome));
    const Outcome r = Edit(image);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    EXPECT_EQ(r.err, "");
    struct stat st {};
    ASSERT_EQ(::stat(HomeTrash().c_str(), &st), 0);
    // The Trash folder made by the run must be 0700, open to its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(Contains(ExifTool(image), "\"IFD0:Artist\": \"New Artist\""));
    ASSERT_EQ(TrashFiles(), std::vector<std::string>{"img.jpg"});
    // The info record's Path line holds the image's full path, percent-encoded.
    EXPECT_TRUE(Contains(TrashInfo(HomeTrash(), "img.jpg"), "\nPath=" + Trash::PercentEncodePath(image) + "\n"));
}

TEST_F(SafeSave, ImageOnAnotherDevice)
{
    const std::string top = MountTmpfs();
    if (top.empty()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const std::string image = top + "/on tmpfs.jpg";
    std::filesystem::copy_file(Fixture("commands/keywords.jpg"), image);
    const std::string bytes = ReadFile(image);
    const Outcome r = Edit(image);
    EXPECT_EQ(r.status, 0) << r.err;
    // On another mount, the old file goes to that mount's .Trash-<euid> instead of the home Trash.
    const std::string trash = top + "/.Trash-" + std::to_string(::geteuid());
    ASSERT_EQ(ListDir(trash + "/files"), std::vector<std::string>{"on tmpfs.jpg"});
    EXPECT_EQ(ReadFile(trash + "/files/on tmpfs.jpg"), bytes);
    // In a mount's own Trash, the Path line holds the name relative to the mount's top rather than
    // the full path.
    EXPECT_TRUE(
        Contains(TrashInfo(trash, "on tmpfs.jpg"), "\nPath=" + Trash::PercentEncodePath("on tmpfs.jpg") + "\n"));
    EXPECT_TRUE(TrashFiles().empty()) << "nothing in the home Trash";
    EXPECT_TRUE(Contains(ExifTool(image), "\"IFD0:Artist\": \"New Artist\""));
}

TEST_F(SafeSave, LinkedImageIsRewrittenAtItsTarget)
{
    ASSERT_EQ(::mkdir((work + "/real").c_str(), 0755), 0);
    const std::string target = Copy("commands/keywords.jpg", "real/target.jpg");
    const std::string link = work + "/link.jpg";
    // The link target is relative and resolves from the link's folder, to work/real/target.jpg.
    ASSERT_EQ(::symlink("real/target.jpg", link.c_str()), 0);
    const Outcome r = Edit(link);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    // lstat, unlike stat, looks at the link itself, so this checks that the link was not replaced
    // by a plain file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_TRUE(Contains(ExifTool(target), "\"IFD0:Artist\": \"New Artist\""));
    // The trashed file and its recorded Path are the target's, not the link's.
    ASSERT_EQ(TrashFiles(), std::vector<std::string>{"target.jpg"});
    EXPECT_TRUE(Contains(TrashInfo(HomeTrash(), "target.jpg"), "\nPath=" + Trash::PercentEncodePath(target) + "\n"));
    EXPECT_TRUE(fstest::ImiFiles(work + "/real").empty());
}

TEST_F(SafeSave, FolderOfFiftyImages)
{
    const std::string folder = work + "/album of 50";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> images;
    for (int i = 0; i < 50; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%02d.jpg", i);
        images.push_back(folder + "/" + name);
        std::filesystem::copy_file(Fixture("images/jpeg/orientation_1.jpg"), images.back());
    }
    const Outcome r = Run({folder, "Exif/Image/Artist", "Batch Artist"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    EXPECT_EQ(r.err, "");

    // ExifTool reads the whole folder in one JSON listing. The loop counts each image's Artist
    // line, searching on from one character past the last match.
    const Outcome listing =
        RunCaptured("/usr/bin/exiftool", {"-j", "-G1", "-a", "-IFD0:Artist", folder}, Environment(), root + "/run");
    std::size_t rewritten = 0;
    for (std::size_t at = listing.out.find("\"IFD0:Artist\": \"Batch Artist\""); at != std::string::npos;
         at = listing.out.find("\"IFD0:Artist\": \"Batch Artist\"", at + 1)) {
        ++rewritten;
    }
    EXPECT_EQ(rewritten, 50u) << listing.out;

    const std::vector<std::string> trashed = TrashFiles();
    // Fifty trashed files means each image's original went to the Trash exactly once.
    ASSERT_EQ(trashed.size(), 50u);
    std::vector<std::string> named;
    for (const std::string& info : ListDir(HomeTrash() + "/info")) {
        const std::string text = ReadFile(HomeTrash() + "/info/" + info);
        const std::size_t at = text.find("\nPath=");
        ASSERT_NE(at, std::string::npos) << text;
        // at + 6 skips the six characters of "\nPath="; the value runs to the next newline, and
        // once decoded it must be an image's full path.
        named.push_back(Trash::PercentDecodePath(text.substr(at + 6, text.find('\n', at + 1) - at - 6)));
        EXPECT_TRUE(Contains(text, "\nDeletionDate=")) << text;
    }
    // Info entries come in directory order; sorting the decoded paths makes them comparable with
    // images.
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, images);
    EXPECT_TRUE(fstest::ImiFiles(folder).empty());
}

// The job's result when the image changes between its read and its replace:
// the job's own image source changes the file right after reading it.
class ChangingImageSource final : public IJobImageSource {
public:
    ChangingImageSource(std::function<void(const std::string&)> change) : m_change(std::move(change)) {}
    // Tag keys pass straight through to the standard source.
    std::uint32_t GetTagKey(const std::string& tagPath) override { return m_source->GetTagKey(tagPath); }
    std::unique_ptr<IJobImage> Open(const std::string& path, std::string& reason) override
    {
        // The change runs after the wrapped Open has read the image, so the job holds the old
        // content while the file on disk already differs.
        std::unique_ptr<IJobImage> image = m_source->Open(path, reason);
        m_change(path);
        return image;
    }

private:
    std::unique_ptr<IJobImageSource> m_source = CreateStandardJobImageSource();
    std::function<void(const std::string&)> m_change;
};

TEST_F(SafeSave, ImageChangedBetweenReadAndReplace)
{
    struct Change {
        const char* what;
        std::function<void(const std::string&)> apply;
    };
    const Change changes[] = {
        {"appended", [](const std::string& path) { fstest::WriteFile(path, ReadFile(path) + "more"); }},
        // One byte changed, size and modification time put back.
        {"same size and time",
         [](const std::string& path) {
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             std::string bytes = ReadFile(path);
             // Flipping one byte near the end changes the content but keeps the size.
             bytes[bytes.size() - 3] ^= 0x55;
             fstest::WriteFile(path, bytes);
             // utimensat restores the saved access and modification times, so only the bytes show
             // that the file changed.
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string image = Copy("commands/keywords.jpg", "img.jpg");
        std::string changed;
        RunContext context;
        // The job is given the changing source; changed records the file after the change, and
        // ExpectUntouched then requires exactly those bytes on disk.
        context.services.createImageSource = [&] {
            return std::make_unique<ChangingImageSource>([&](const std::string& path) {
                change.apply(path);
                changed = ReadFile(path);
            });
        };
        // Output goes to temporary files so the text lambda can read it back into an Outcome.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out != nullptr && err != nullptr);
        context.out = out;
        context.err = err;
        // ::Run is the program's global entry point, not the fixture's Run helper, and takes the
        // context with its replaced services.
        const int status = ::Run({image, "ClearExif"}, context);
        // The lambda rewinds, reads to the end in 4096-byte pieces, and closes the file, so each
        // stream can be read only once.
        const auto text = [](std::FILE* f) {
            std::rewind(f);
            std::string s;
            char buffer[4096];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) {
                s.append(buffer, n);
            }
            std::fclose(f);
            return s;
        };
        const Outcome r{status, text(out), text(err)};
        ExpectUntouched(image, changed, r);
        EXPECT_TRUE(Contains(r.err, "изменён другой программой")) << r.err;
    }
}

} // namespace

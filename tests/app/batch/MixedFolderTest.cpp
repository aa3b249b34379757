// Folder jobs over folders as cameras and raw workflows leave them: raws with
// their XMP sidecars, a read-only JPEG, a file whose maker note exiv2 cannot
// rebuild. The job writes every file it can, names every other one with its
// reason and leaves it byte-identical, and ends as a failure that counts
// them; a re-run that changes no value rewrites nothing and adds nothing to
// the Trash. One worker and several give the same output and the same files.
// Writes that change no value (a tag set to the value it has, the import of
// a file's own export) leave the file's bytes, inode and times alone.
#include "BatchTestSupport.h"

#include "metadata/ImiResults.h"

#include <linux/fs.h>

#include <map>
#include <memory>

using namespace cmdtest;

namespace {

// What a file is on disk: enough to tell that nothing rewrote it.
struct OnDisk {
    std::string bytes;
    ino_t inode = 0;
    struct timespec mtime {};
    struct timespec ctime {};

    static OnDisk Of(const std::string& path)
    {
        OnDisk d;
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        d.bytes = ReadFile(path);
        d.inode = st.st_ino;
        d.mtime = st.st_mtim;
        d.ctime = st.st_ctim;
        return d;
    }
    bool operator==(const OnDisk& o) const
    {
        return bytes == o.bytes && inode == o.inode && mtime.tv_sec == o.mtime.tv_sec
               && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
               && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// The folder's files in the order a job takes them.
const char* const kFiles[] = {"IMG_0001.PEF", "IMG_0001.xmp", "IMG_0002.PEF", "IMG_0002.xmp",
                              "P9020001.JPG", "locked.jpg",   "plain.jpg"};

class MixedFolder : public ProgramTest {
protected:
    // The folder: two raws with the sidecars ExifTool makes of them, a
    // read-only JPEG (for root, whom no mode stops, an immutable one), an
    // Olympus JPEG whose maker note exiv2 cannot rebuild, and a plain JPEG.
    // Empty when this machine cannot make a file read-only for us.
    std::string MakeFolder(const std::string& name)
    {
        const std::string folder = work + "/" + name;
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (const char* raw : {"IMG_0001", "IMG_0002"}) {
            const std::string pef = folder + "/" + raw + ".PEF";
            std::filesystem::copy_file(ImageFixture("nikon_d70s_syn.nef"), pef);
            const Outcome made = RunCaptured("/usr/bin/exiftool", {"-q", "-o", folder + "/" + raw + ".xmp", pef},
                                             Environment(), root + "/run");
            EXPECT_EQ(made.status, 0) << made.err;
        }
        std::filesystem::copy_file(ImageFixture("olympus_fe370.jpg"), folder + "/P9020001.JPG");
        std::filesystem::copy_file(ImageFixture("canon_eos_rebel_t4i.jpg"), folder + "/locked.jpg");
        std::filesystem::copy_file(Fixture("commands/keywords.jpg"), folder + "/plain.jpg");
        const std::string locked = folder + "/locked.jpg";
        if (::geteuid() == 0) {
            guards.push_back(std::make_unique<fstest::InodeFlagGuard>(locked, FS_IMMUTABLE_FL));
            if (guards.back()->Error() != 0) {
                return {};
            }
        } else {
            EXPECT_EQ(::chmod(locked.c_str(), 0444), 0);
        }
        return folder;
    }

    std::map<std::string, OnDisk> States(const std::string& folder)
    {
        std::map<std::string, OnDisk> states;
        for (const char* name : kFiles) {
            states[name] = OnDisk::Of(folder + "/" + name);
        }
        return states;
    }

    // The reason the read-only JPEG is refused with.
    static std::string ReadOnlyReason() { return ::geteuid() == 0 ? "Operation not permitted" : "Permission denied"; }

    std::vector<std::unique_ptr<fstest::InodeFlagGuard>> guards;
};

// The one file exiv2 cannot write, the read-only one and the sidecars (which
// cannot hold Exif) are named with their reasons and left as they were;
// both raws and the plain JPEG are written once. The same run again changes
// no value: nothing is rewritten, and the Trash holds the three old files of
// the first run only. The output and the files are those of one worker
// whatever the number of workers.
TEST_F(MixedFolder, AnAbsoluteEditWritesWhatItCanOnceAndNamesTheRest)
{
    std::map<std::string, std::string> outputs;
    std::map<std::string, std::map<std::string, std::string>> written;
    for (const char* workers : {"1", "4"}) {
        SCOPED_TRACE(std::string("workers ") + workers);
        const std::string folder = MakeFolder(std::string("w") + workers);
        if (folder.empty()) {
            GTEST_SKIP() << "no file can be made read-only here";
        }
        const std::string real = std::filesystem::canonical(folder).string();
        const std::map<std::string, OnDisk> before = States(folder);
        RunOptions options;
        options.environment = {std::string("ZANDREL_WORKERS=") + workers, "XDG_DATA_HOME=" + root + "/data" + workers};
        const std::string trash = root + "/data" + workers + "/Trash/files";

        const std::vector<std::string> edit = {folder, "Exif/Image/Artist", "Zandrel Tester"};
        const Outcome first = Run(edit, options);
        EXPECT_EQ(first.status, 1);
        EXPECT_EQ(first.out, "");
        const std::string sidecar = ": cannot write the new file: " + ResultText(E_IMI_WRITE_NOT_SUPPORTED)
                                    + ": an XMP sidecar holds XMP alone: no Exif tag can be set in it";
        EXPECT_EQ(first.err,
                  Framed(Text(32847, real + "/IMG_0001.xmp" + sidecar))
                      + Framed(Text(32847, real + "/IMG_0002.xmp" + sidecar))
                      + Framed(Text(32847,
                                    real + "/P9020001.JPG: cannot write the new file: " + ResultText(E_IMI_WRITE_FAILED)
                                        + ": the written file reads with an error: Failed to read Olympus IFD "
                                          "Makernote header."))
                      + Framed(Text(32847, real + "/locked.jpg: cannot write it: " + ReadOnlyReason()))
                      + Framed(Text(32847, folder + ": 3 of 7 files done, 4 not written")));
        outputs[workers] = first.err;
        for (const char* name : {"IMG_0001.PEF", "IMG_0002.PEF", "plain.jpg"}) {
            EXPECT_EQ(Tag(folder + "/" + name, "Artist"), "Zandrel Tester") << name;
            written[workers][name] = ReadFile(folder + "/" + name);
        }
        for (const char* name : {"IMG_0001.xmp", "IMG_0002.xmp", "P9020001.JPG", "locked.jpg"}) {
            EXPECT_TRUE(OnDisk::Of(folder + "/" + name) == before.at(name)) << name;
        }
        // Each written file once: its old copy in the Trash.
        EXPECT_EQ(ListDir(trash), (std::vector<std::string>{"IMG_0001.PEF", "IMG_0002.PEF", "plain.jpg"}));
        EXPECT_EQ(ReadFile(trash + "/IMG_0001.PEF"), before.at("IMG_0001.PEF").bytes);
        EXPECT_EQ(ReadFile(trash + "/plain.jpg"), before.at("plain.jpg").bytes);
        EXPECT_TRUE(fstest::ImiFiles(folder).empty());

        // Again: the same failures, no file rewritten, nothing more in the Trash.
        const std::map<std::string, OnDisk> after = States(folder);
        const Outcome again = Run(edit, options);
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.err, first.err);
        for (const char* name : kFiles) {
            EXPECT_TRUE(OnDisk::Of(folder + "/" + name) == after.at(name)) << name;
        }
        EXPECT_EQ(ListDir(trash).size(), 3u);
    }
    // One worker and four: the same texts (each run names its own folder) and
    // the same files written.
    std::string one = outputs["1"];
    for (std::size_t at = one.find("/w1"); at != std::string::npos; at = one.find("/w1", at)) {
        one.replace(at, 3, "/w4");
    }
    EXPECT_EQ(one, outputs["4"]);
    EXPECT_EQ(written["1"], written["4"]);
}

// A date shift is relative: each run moves the dates it reaches once more.
// A file refused the first time (one without the date, the read-only one) is
// left whole, not half-done, and a second run refuses it again the same
// way; the others move by one hour per run, each once per run.
TEST_F(MixedFolder, ADateShiftMovesEachWritableFileOncePerRun)
{
    const std::string folder = MakeFolder("dates");
    if (folder.empty()) {
        GTEST_SKIP() << "no file can be made read-only here";
    }
    const std::map<std::string, OnDisk> before = States(folder);
    const std::vector<std::string> shift = {folder, "Exif/Photo/DateTimeOriginal", "+ 0 / 01:00:00"};
    const std::map<std::string, std::vector<std::string>> moved = {
        {"IMG_0001.PEF", {"2099:08:12 20:59:29", "2099:08:12 21:59:29"}},
        {"IMG_0002.PEF", {"2099:08:12 20:59:29", "2099:08:12 21:59:29"}},
        {"P9020001.JPG", {"2010:09:02 09:43:02", "2010:09:02 10:43:02"}},
    };
    std::string firstErr;
    for (std::size_t run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const Outcome r = Run(shift);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, Framed(Text(32847, folder + ": 3 of 7 files done, 4 not written")))) << r.err;
        EXPECT_TRUE(Contains(r.err, "/locked.jpg: cannot write it: " + ReadOnlyReason())) << r.err;
        EXPECT_TRUE(Contains(r.err, Framed(Text(32848, folder
                                                           + "/plain.jpg: no /Exif/Photo/DateTimeOriginal to shift "
                                                             "by + 0 / 01:00:00"))))
            << r.err;
        if (run == 0) {
            firstErr = r.err;
        } else {
            EXPECT_EQ(r.err, firstErr);
        }
        for (const auto& [name, dates] : moved) {
            EXPECT_EQ(Tag(folder + "/" + name, "DateTimeOriginal"), dates[run]) << name;
        }
        for (const char* name : {"IMG_0001.xmp", "IMG_0002.xmp", "locked.jpg", "plain.jpg"}) {
            EXPECT_TRUE(OnDisk::Of(folder + "/" + name) == before.at(name)) << name;
        }
        EXPECT_TRUE(fstest::ImiFiles(folder).empty());
    }
    EXPECT_EQ(TrashFiles().size(), 6u);
}

// A write that changes no value leaves the file alone: its bytes, inode,
// modification and change times, and nothing goes into the Trash. So does
// the import of the file's own export (XML, text, workbook), a tag set to
// the value it has, ClearExif of a file cleared before; and the job
// succeeds.
TEST_F(MixedFolder, WritesThatChangeNoValueLeaveTheFileAlone)
{
    for (const char* image :
         {"canon_eos_rebel_t4i.jpg", "nikon_d70s_syn.nef", "exif2c08_eXIf.png", "goexif_sample1.tif"}) {
        SCOPED_TRACE(image);
        const std::string path = CopyImage(image, image);
        // A tag set to the value it has: its maker, or an artist given first.
        std::string tag = "Exif/Image/Make";
        std::string value = Tag(path, "Make");
        if (value.empty()) {
            tag = "Exif/Image/Artist";
            value = "Same Artist";
            ASSERT_EQ(Run({path, tag, value}).status, 0);
        }
        for (const char* verb : {"ExportXML", "ExportCSV", "ExportExcel"}) {
            const Outcome r = Run({path, verb});
            ASSERT_EQ(r.status, 0) << verb << r.err;
        }
        const std::size_t trashed = TrashFiles().size();
        const OnDisk before = OnDisk::Of(path);
        const std::vector<std::vector<std::string>> commands = {
            {path, tag, value},
            {path, "ImportXML", path + ".xml"},
            {path, "ImportCSV", path + ".txt"},
            {path, "ImportExcel", path + ".xls"},
        };
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(command[1]);
            const Outcome r = Run(command);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, Success());
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(OnDisk::Of(path) == before);
            EXPECT_EQ(TrashFiles().size(), trashed);
        }
        EXPECT_TRUE(fstest::ImiFiles(work).empty());
    }

    // ClearExif of a JPEG cleared before.
    const std::string cleared = CopyImage("canon_eos_rebel_t4i.jpg", "cleared.jpg");
    ASSERT_EQ(Run({cleared, "ClearExif"}).status, 0);
    const std::size_t trashed = TrashFiles().size();
    const OnDisk before = OnDisk::Of(cleared);
    const Outcome r = Run({cleared, "ClearExif"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(OnDisk::Of(cleared) == before);
    EXPECT_EQ(TrashFiles().size(), trashed);

    // A real change after all that is written.
    const std::string path = work + "/canon_eos_rebel_t4i.jpg";
    ASSERT_EQ(Run({path, "Exif/Image/Artist", "Another Artist"}).status, 0);
    EXPECT_EQ(Tag(path, "Artist"), "Another Artist");
}

} // namespace

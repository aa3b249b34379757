// The batch on real files where it used to go wrong: date shifts over a
// folder, ClearExif on camera raws (refused) and XMP sidecars (emptied), XML exports of values
// that XML cannot carry as they are, and the exact line each failure leaves on
// standard error. ExifTool and xmllint are the independent checks.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"

#include <linux/fs.h>

#include <sstream>

using namespace cmdtest;

namespace {

// Adds ExifTool-based checks to ProgramTest. Each helper runs /usr/bin/exiftool through
// RunCaptured with the same Environment() and root + "/run" arguments that the xmllint check below
// uses.
class BatchSafety : public ProgramTest {
protected:
    // The raw bytes of one tag (-b).
    std::string TagBytes(const std::string& path, const std::string& tag)
    {
        // -b asks ExifTool for the tag's value as raw bytes, so control bytes such as \x03 come
        // back as they are stored. The whole captured standard output is returned and compared
        // byte for byte.
        return RunCaptured("/usr/bin/exiftool", {"-b", "-" + tag, path}, Environment(), root + "/run").out;
    }
    // ExifTool's view without the file system's times.
    std::string Tags(const std::string& path)
    {
        // Keeps every line of ExifTool() except those naming a "System: group. The before and
        // after comparisons of a refused raw then look at the metadata and not at what the file
        // system records about the file.
        std::string kept;
        std::istringstream lines(ExifTool(path));
        for (std::string line; std::getline(lines, line);) {
            if (!Contains(line, "\"System:")) {
                kept += line + "\n";
            }
        }
        return kept;
    }
    void SetTag(const std::string& path, const std::string& assignment)
    {
        // The leading "-" turns "Tag=value" into ExifTool's -Tag=value. -q silences its summary,
        // and -overwrite_original replaces the file without leaving a backup copy beside it. The
        // ASSERT stops the test when a fixture cannot be prepared.
        const Outcome r = RunCaptured("/usr/bin/exiftool", {"-q", "-overwrite_original", "-" + assignment, path},
                                      Environment(), root + "/run");
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(BatchSafety, DateShiftMovesEachFilesOwnDate)
{
    const std::string folder = work + "/trip";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string a = folder + "/a.jpg";
    const std::string b = folder + "/b.jpg";
    const std::string c = folder + "/c.jpg"; // no DateTimeOriginal
    const std::string d = folder + "/d.jpg";
    std::filesystem::copy_file(Fixture("images/jpeg/canon_eos_rebel_t4i.jpg"), a);
    std::filesystem::copy_file(Fixture("images/jpeg/nikon_d2h_photoshop_gps_xmp.jpg"), b);
    std::filesystem::copy_file(Fixture("images/jpeg/orientation_1.jpg"), c);
    std::filesystem::copy_file(Fixture("commands/keywords.jpg"), d);
    // d's date is set one half hour before a year's end, so the one-hour shift below crosses into
    // the next year: 2021:12:31 23:30:00 becomes 2022:01:01 00:30:00.
    SetTag(d, "DateTimeOriginal=2021:12:31 23:30:00");
    // c must start without the tag, so that its failure below comes from the missing date alone.
    ASSERT_EQ(Tag(c, "DateTimeOriginal"), "");
    const std::string cBytes = ReadFile(c);

    // Every file by the same span; the one without the date is reported, left
    // as it was, and the job goes on and ends as a failure.
    Outcome r = Run({folder, "Exif/Photo/DateTimeOriginal", "+ 0 / 01:00:00"});
    // Three files are written, yet the single missing date makes the whole job end with status 1.
    // Standard error holds c's line followed by the folder's count line: 3 of 4, 1 not written.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              Framed(Text(32848, c + ": нет /Exif/Photo/DateTimeOriginal, который можно сдвинуть на + 0 / 01:00:00"))
                  + Framed(Text(32847, folder + ": обработано файлов: 3 из 4, не записано: 1")));
    EXPECT_EQ(Tag(a, "DateTimeOriginal"), "2012:12:21 12:15:19");
    EXPECT_EQ(Tag(b, "DateTimeOriginal"), "2003:11:23 19:07:37");
    EXPECT_EQ(Tag(d, "DateTimeOriginal"), "2022:01:01 00:30:00");
    EXPECT_EQ(ReadFile(c), cBytes);

    // The folder without it succeeds; hours past 24 and a backward shift.
    std::filesystem::remove(c);
    // A backward span whose hours pass 24 is accepted. It moves each date back one day and one
    // hour.
    r = Run({folder, "Exif/Photo/DateTimeOriginal", "- 0 / 25:00:00"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    // Traced from the run before: 2012:12:21 12:15:19 minus 25:00:00 is 2012:12:20 11:15:19. For
    // d, 2022:01:01 00:30:00 becomes 2021:12:30 23:30:00.
    EXPECT_EQ(Tag(a, "DateTimeOriginal"), "2012:12:20 11:15:19");
    EXPECT_EQ(Tag(b, "DateTimeOriginal"), "2003:11:22 18:07:37");
    EXPECT_EQ(Tag(d, "DateTimeOriginal"), "2021:12:30 23:30:00");

    // A span outside the range of spans is refused before anything is
    // written; so is a shift that moves a date out of the years a date holds.
    const std::string before = ReadFile(a);
    // The span itself is out of range, so the job stops before the first file. The line names a as
    // the stopping point and counts 0 of the 3 files left after c was removed.
    r = Run({folder, "Exif/Photo/DateTimeOriginal", "+ 4000000 / 00:00:00"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(Text(32848, FormatResString(ResId::IDS_BATCH_SHIFT_RANGE, {"+ 4000000 / 00:00:00"})
                                            + "; остановлено на " + a + ", обработано файлов: 0 из 3")));
    // This span is accepted, but about 8,200 years added to 2012 leave the four-digit year of
    // YYYY:MM:DD. The single-file job reports only that file's line, without a folder count.
    r = Run({a, "Exif/Photo/DateTimeOriginal", "+ 3000000 / 00:00:00"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        Framed(Text(32848, a
                               + ": сдвиг + 3000000 / 00:00:00 выводит /Exif/Photo/DateTimeOriginal за пределы лет, "
                                 "которые может хранить дата")));
    EXPECT_EQ(ReadFile(a), before);
}

TEST_F(BatchSafety, ClearExifRefusesCameraRawsUntouched)
{
    const char* const raws[] = {"canon_t4i_syn.cr2",     "canon_syn.crw",         "nikon_d70s_syn.nef",
                                "nikon_d70s_syn.dng",    "sony_nex3n_syn.arw",    "sony_nex3n_syn.sr2",
                                "no_mn_syn.srw",         "olympus_fe370_syn.orf", "panasonic_fh25_syn.rw2",
                                "fujifilm_e550_syn.raf", "minolta_z5_syn.mrw"};
    for (const char* name : raws) {
        SCOPED_TRACE(name);
        // Each raw is copied into the work area under its own name, so the fixture stays
        // unchanged.
        const std::string raw = CopyImage(name, name);
        const std::string bytes = ReadFile(raw);
        const std::string before = Tags(raw);
        const Outcome r = Run({raw, "ClearExif"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The format in the message is the extension in capitals. For example,
        // "nikon_d70s_syn.nef" gives "NEF".
        std::string format = std::string(name).substr(std::string(name).rfind('.') + 1);
        for (char& ch : format) {
            // std::toupper takes an unsigned char value, so a negative char would be undefined.
            // The cast goes through unsigned char for that reason.
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        EXPECT_EQ(r.err, Framed(Text(32847, raw + ": файл камеры (" + format
                                                + "); удаление его Exif разрушило бы его изображение, поэтому он "
                                                  "оставлен как был")));
        EXPECT_EQ(ReadFile(raw), bytes);
        EXPECT_EQ(Tags(raw), before);
    }
    // No refused raw left anything in TrashFiles(). The sidecar test below expects one entry there
    // after a successful write.
    EXPECT_TRUE(TrashFiles().empty());

    // A TIFF whose name says nothing of a raw but that holds a DNG version is
    // a raw all the same.
    const std::string disguised = Copy("images/raw/nikon_d70s_syn.dng", "scan.tif");
    const std::string bytes = ReadFile(disguised);
    Outcome r = Run({disguised, "ClearExif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "файл камеры (формат камеры на основе TIFF)")) << r.err;
    EXPECT_EQ(ReadFile(disguised), bytes);

    // In a folder the raw is reported and the other images are cleared.
    const std::string folder = work + "/mixed";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::filesystem::copy_file(Fixture("images/raw/canon_t4i_syn.cr2"), folder + "/a.cr2");
    std::filesystem::copy_file(Fixture("images/jpeg/iptc_icc_xmp_irb.jpg"), folder + "/b.jpg");
    // The raw still makes the folder job fail, but b.jpg is cleared. The count line reads 1 of 2.
    r = Run({folder, "ClearExif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(Text(32847, folder
                                            + "/a.cr2: файл камеры (CR2); удаление его Exif разрушило бы его "
                                              "изображение, поэтому он оставлен как был"))
                         + Framed(Text(32847, folder + ": обработано файлов: 1 из 2, не записано: 1")));
    EXPECT_EQ(ReadFile(folder + "/a.cr2"), ReadFile(Fixture("images/raw/canon_t4i_syn.cr2")));
    const std::string cleared = ExifTool(folder + "/b.jpg");
    // ExifTool must find no Exif, IPTC or XMP left in the cleared JPEG.
    EXPECT_FALSE(HoldsExif(cleared) || HoldsIptc(cleared) || HoldsXmp(cleared)) << cleared;
}

TEST_F(BatchSafety, ClearExifKeepsWorkingOnOtherFormats)
{
    // None of these is a camera raw, so ClearExif succeeds. Absence is checked through the ExifIFD
    // group, IFD0's Make and the IPTC and XMP checks.
    for (const char* name :
         {"goexif_sample1.tif", "exif2c08_eXIf.png", "canon_t4i_meta.jp2", "canon_t4i_meta.psd", "canon_t4i.exv"}) {
        SCOPED_TRACE(name);
        const std::string image = CopyImage(name, name);
        const Outcome r = Run({image, "ClearExif"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Success());
        const std::string after = ExifTool(image);
        EXPECT_FALSE(Contains(after, "\"ExifIFD:") || Contains(after, "\"IFD0:Make\"") || HoldsIptc(after)
                     || HoldsXmp(after))
            << after;
    }
}

TEST_F(BatchSafety, ClearExifEmptiesAnXmpSidecar)
{
    const std::string sidecar = work + "/photo.xmp";
    // ExifTool's -o with an .xmp target writes the source's metadata as a standalone XMP sidecar.
    const Outcome made = RunCaptured("/usr/bin/exiftool", {"-q", "-o", sidecar, Fixture("commands/keywords.jpg")},
                                     Environment(), root + "/run");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(HoldsXmp(ExifTool(sidecar)));

    // The sidecar's properties go, all of them; it stays a sidecar.
    Outcome r = Run({sidecar, "ClearExif"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    const std::string after = ExifTool(sidecar);
    EXPECT_FALSE(HoldsXmp(after)) << after;
    // The file is still typed as XMP, so clearing it emptied the sidecar rather than removing it
    // or turning it into something else.
    EXPECT_TRUE(Contains(after, "\"File:FileType\": \"XMP\"")) << after;
    EXPECT_EQ(TrashFiles().size(), 1u);
    const std::string cleared = ReadFile(sidecar);
    // find equals rfind only when the packet header occurs at most once. Clearing therefore did
    // not leave a second xpacket in the file.
    EXPECT_EQ(cleared.find("<?xpacket begin"), cleared.rfind("<?xpacket begin")) << cleared;
}

TEST_F(BatchSafety, XmlExportOfControlBytesIsWellFormedAndImportsBack)
{
    const std::string source = Copy("commands/keywords.jpg", "source.jpg");
    const std::string target = Copy("commands/keywords.jpg", "target.jpg");
    // \x03 and \x05 cannot appear as characters in XML 1.0. "cd" is appended separately because
    // "\x05cd" would be read as a single hex escape.
    const std::string artist = std::string("ab\x03\x03\x03\x05") + "cd";
    SetTag(source, "Artist=" + artist);
    // TinyXML passed a character reference in a text through unencoded.
    SetTag(source, "Make=&#x41;");
    // This confirms ExifTool stored the control bytes unchanged before the export runs.
    ASSERT_EQ(TagBytes(source, "Artist"), artist);

    Outcome r = Run({source, "ExportXML"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string xml = source + ".xml";
    // xmllint --noout only parses. Status 0 with empty standard error means the export is
    // well-formed.
    const Outcome lint = RunCaptured("/usr/bin/xmllint", {"--noout", xml}, Environment(), root + "/run");
    EXPECT_EQ(lint.status, 0) << lint.err;
    EXPECT_EQ(lint.err, "");

    // Importing into a separate copy shows that the exact bytes survive a full export and import
    // round trip.
    r = Run({target, "ImportXML", xml});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TagBytes(target, "Artist"), artist);
    EXPECT_EQ(TagBytes(target, "Make"), "&#x41;");
}

// Each failure kind and the one line it leaves on standard error.
TEST_F(BatchSafety, MessageTable)
{
    const std::string good = Copy("commands/keywords.jpg", "good.jpg");
    const std::string empty = work + "/empty.jpg";
    WriteFile(empty, "");
    const std::string truncated = work + "/truncated.jpg";
    // Only the first 3000 bytes of the good JPEG are kept, so the file starts as an image but its
    // data ends early.
    WriteFile(truncated, ReadFile(good).substr(0, 3000));
    const std::string text = work + "/text.jpg";
    WriteFile(text, "hello\n");
    const std::string folder = work + "/album";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::filesystem::copy_file(Fixture("commands/keywords.jpg"), folder + "/a.jpg");
    WriteFile(folder + "/b.jpg", "hello\n");
    std::filesystem::copy_file(Fixture("commands/keywords.jpg"), folder + "/c.jpg");
    const std::string commands = work + "/jobs.txt";
    WriteFile(commands, good + " ExportCSV\n\n" + empty + " ExportXML\n" + good + " ClearExif\n");
    const std::string notXml = work + "/not.xml";
    WriteFile(notXml, "hello\n");

    struct Case {
        const char* kind;
        std::vector<std::string> args;
        std::string line;
        // Only the write-failure case sets this (2048). Under that limit, writing the new file
        // fails with "File too large".
        rlim_t fileSizeLimit = 0;
    };
    // The write-failure line names the file by its canonical path, so good is resolved once here.
    const std::string real = std::filesystem::canonical(good).string();
    const std::vector<Case> cases = {
        {"empty file", {empty, "ExportXML"}, Text(32847, empty + ": файл пуст")},
        {"truncated image",
         {truncated, "ExportXML"},
         Text(32847, truncated + ": не удаётся прочитать его метаданные (Failed to read image data (14))")},
        {"no image",
         {text, "ExportXML"},
         Text(32847, text + ": не удаётся открыть изображение (Failed to read input data (20))")},
        {"write failure",
         {good, "Exif/Image/Artist", "Somebody"},
         Text(32847, real + ": не удаётся записать новый файл: File too large"),
         2048},
        {"command file line", {commands}, Text(32847, empty + ": файл пуст; строка 3 файла " + commands)},
        {"folder job past a file it cannot read",
         {folder, "ExportXML"},
         Text(32847, folder + "/b.jpg: не удаётся открыть изображение (Failed to read input data (20))") + "\n\n"
             + Text(32847, folder + ": обработано файлов: 2 из 3, не записано: 1")},
        {"ImportXML of a missing file",
         {good, "ImportXML", work + "/missing.xml"},
         Text(32853, "Не удаётся открыть " + work + "/missing.xml: No such file or directory")},
        {"ImportXML of no XML",
         {good, "ImportXML", notXml},
         Text(32853, notXml
                         + ": импорт XML читает текст в UTF-16LE с меткой порядка байтов, как его пишет экспорт, а "
                           "этот файл начинается не с неё")},
    };
    // Every case must end with status 1, nothing on standard output, exactly its framed line on
    // standard error, good unchanged, and no fstest::ImiFiles left in work.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RunOptions options;
        options.fileSizeLimit = c.fileSizeLimit;
        // good is read again in each pass, so a case that changed it would show up in the next
        // comparison too.
        const std::string bytes = ReadFile(good);
        const Outcome r = Run(c.args, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, Framed(c.line));
        EXPECT_EQ(ReadFile(good), bytes);
        EXPECT_TRUE(fstest::ImiFiles(work).empty());
    }

    // An export into a folder that cannot be written names the system's
    // reason: for root an immutable folder, for others a read-only one.
    const std::string locked = work + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const std::string inside = locked + "/x.jpg";
    std::filesystem::copy_file(Fixture("commands/keywords.jpg"), inside);
    std::string reason = "Permission denied";
    std::unique_ptr<fstest::InodeFlagGuard> guard;
    // Root writes past permission bits, so for root the folder is locked with the immutable flag
    // instead. When the file system cannot set that flag, the check is skipped.
    if (::geteuid() == 0) {
        guard = std::make_unique<fstest::InodeFlagGuard>(locked, FS_IMMUTABLE_FL);
        if (guard->Error() != 0) {
            GTEST_SKIP() << "root writes every folder and this file system has no immutable flag";
        }
        reason = "Operation not permitted";
    } else {
        // Mode 0555 leaves the folder readable and searchable but not writable for a user other
        // than root.
        ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    }
    const Outcome r = Run({inside, "ExportXML"});
    EXPECT_EQ(r.status, 1);
    // The message carries the system's reason: "Operation not permitted" under the immutable flag,
    // "Permission denied" under the mode.
    EXPECT_EQ(r.err, Framed(Text(32847, "Не удаётся записать " + inside + ".xml: " + reason)));
    guard.reset();
    ::chmod(locked.c_str(), 0755);
}

} // namespace

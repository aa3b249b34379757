// A folder job with worker threads against the same job file by file: the
// same standard output and error, the same files byte for byte, nothing left
// beside them, and the same Trash entries (their deletion dates apart), with
// a file in the middle of the folder that stops the job or that the command
// refuses. And the lines of a command file on one image keep their order.
#include "BatchTestSupport.h"

#include "platform/ItemIdList.h"
#include "platform/Trash.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <sys/resource.h>

using namespace cmdtest;

namespace {

// Everything a run leaves: the program's result, the folder's files and the
// Trash's, with the folder's and the Trash's paths and the deletion dates
// taken out.
struct Snapshot {
    Outcome outcome;
    std::map<std::string, std::string> folder;
    std::map<std::string, std::string> trash;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// An export without the image file's times (the folder is made anew for
// each run); an XML export's UTF-16 narrowed (the texts compared are ASCII).
std::string WithoutFileTimes(const std::string& name, std::string bytes)
{
    const bool xml = name.size() > 4 && name.substr(name.size() - 4) == ".xml";
    if (!xml && !(name.size() > 4 && name.substr(name.size() - 4) == ".txt")) {
        return bytes;
    }
    if (xml) {
        std::erase(bytes, '\0');
    }
    std::string kept;
    std::istringstream lines(bytes);
    bool time = false; // within an XML export's entry of a file time
    for (std::string line; std::getline(lines, line);) {
        time = time || Contains(line, "DateCreation") || Contains(line, "DateLastAccess")
               || Contains(line, "DateLastWrite");
        if (!time) {
            kept += line + "\n";
        }
        time = time && xml && !Contains(line, "</Properties>");
    }
    return kept;
}

// The names whose contents differ between two snapshots' maps ("" when none).
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    std::string names;
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second != bytes) {
            names += " " + name;
        }
    }
    for (const auto& [name, bytes] : b) {
        if (a.find(name) == a.end()) {
            names += " " + name + " (only with workers)";
        }
    }
    return names;
}

class BatchWorkers : public ProgramTest {
protected:
    // The folder "pics" of `count` images (the fixtures in turn), made anew;
    // the file the folder lists in the middle becomes `middle` (a fixture,
    // or damaged bytes when empty).
    std::string MakeFolder(int count, const std::string& middleFixture, std::string& middleName)
    {
        static const char* const kImages[] = {"images/jpeg/canon_eos_rebel_t4i.jpg", "commands/keywords.jpg",
                                              "images/jpeg/nikon_d2h_photoshop_gps_xmp.jpg",
                                              "images/jpeg/orientation_1.jpg"};
        const std::string folder = work + "/pics";
        std::filesystem::remove_all(folder);
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%02d.jpg", i);
            std::filesystem::copy_file(Fixture(kImages[i % 4]), folder + "/" + name);
        }
        // The folder's own order, as the job walks it.
        std::vector<CItemIDList> items;
        EXPECT_TRUE(SUCCEEDED(EnumFolderFiles(folder, items)));
        std::vector<std::string> names;
        for (const CItemIDList& item : items) {
            std::string path;
            EXPECT_TRUE(GetDisplayName(folder, item, SHGDN_FORPARSING, path));
            names.push_back(path.substr(path.rfind('/') + 1));
        }
        EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
        middleName = names[names.size() / 2];
        const std::string middle = folder + "/" + middleName;
        if (middleFixture.empty()) {
            WriteFile(middle, std::string("\xFF\xD8\xFF\xE1 this is no image", 22));
        } else {
            std::filesystem::copy_file(Fixture(middleFixture), middle,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return folder;
    }

    // Runs the job with its own Trash.
    Snapshot RunWith(int workers, const std::string& folder, const std::vector<std::string>& command, int run)
    {
        std::vector<std::string> args = {folder};
        args.insert(args.end(), command.begin(), command.end());
        return RunArgs(workers, folder, args, run);
    }

    // Runs the program with `args` and its own Trash; what it leaves in
    // `folder` and the Trash.
    Snapshot RunArgs(int workers, const std::string& folder, const std::vector<std::string>& args, int run)
    {
        const std::string data = work + "/data" + std::to_string(run);
        Snapshot s;
        s.outcome = Run(args, {.environment = {"ZANDREL_WORKERS=" + std::to_string(workers), "XDG_DATA_HOME=" + data}});
        s.outcome.out = Replace(s.outcome.out, folder, "<folder>");
        s.outcome.err = Replace(s.outcome.err, folder, "<folder>");
        for (const std::string& name : ListDir(folder)) {
            s.folder[name] = WithoutFileTimes(name, ReadFile(folder + "/" + name));
        }
        for (const std::string& name : ListDir(data + "/Trash/files")) {
            s.trash["files/" + name] = ReadFile(data + "/Trash/files/" + name);
        }
        for (const std::string& name : ListDir(data + "/Trash/info")) {
            std::string kept;
            std::istringstream lines(ReadFile(data + "/Trash/info/" + name));
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("DeletionDate=", 0) != 0) {
                    kept += Replace(line, Trash::PercentEncodePath(folder), "<folder>") + "\n";
                }
            }
            s.trash["info/" + name] = kept;
        }
        return s;
    }
};

struct Case {
    const char* name;
    std::vector<std::string> command;
    const char* middle; // fixture of the middle file; empty: damaged bytes
    int status;
};

TEST_F(BatchWorkers, EightWorkersDoWhatOneDoes)
{
    const Case cases[] = {
        {"artist edit, damaged file", {"Exif/Image/Artist", "Jane Doe"}, "", 1},
        {"ClearExif, damaged file", {"ClearExif"}, "", 1},
        {"ClearExif, camera raw refused", {"ClearExif"}, "images/raw/canon_t4i_syn.cr2", 1},
        {"ExportXML, damaged file", {"ExportXML"}, "", 1},
        {"ExportCSV, all good", {"ExportCSV"}, "commands/keywords.jpg", 0},
        {"date shift, a file without the date",
         {"Exif/Photo/DateTimeOriginal", "+ 0 / 01:00:00"},
         "images/jpeg/orientation_1.jpg",
         1},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kFiles = 13;
        std::string middleOne;
        std::string middleEight;
        // The same folder, made anew for the second run: the same paths in
        // the exports and the Trash, and the same order.
        std::string folder = MakeFolder(kFiles, c.middle, middleOne);
        const std::string before = ReadFile(folder + "/" + middleOne);
        const Snapshot sequential = RunWith(1, folder, c.command, ++run);
        folder = MakeFolder(kFiles, c.middle, middleEight);
        ASSERT_EQ(middleOne, middleEight);
        const Snapshot pooled = RunWith(8, folder, c.command, ++run);
        EXPECT_EQ(sequential.outcome.status, c.status) << sequential.outcome.err;
        EXPECT_EQ(pooled.outcome.status, sequential.outcome.status);
        EXPECT_EQ(pooled.outcome.out, sequential.outcome.out);
        EXPECT_EQ(pooled.outcome.err, sequential.outcome.err);
        EXPECT_EQ(Differences(sequential.folder, pooled.folder), "");
        EXPECT_EQ(Differences(sequential.trash, pooled.trash), "");
        // The middle file is as it was, named where it failed, and the job
        // went on past it.
        EXPECT_EQ(pooled.folder.at(middleOne), before);
        EXPECT_EQ(Contains(sequential.outcome.err, middleOne + ":"), c.status != 0) << sequential.outcome.err;
        EXPECT_FALSE(Contains(sequential.outcome.err, "stopped at")) << sequential.outcome.err;
        const std::size_t changed = c.command[0] == "ExportXML" || c.command[0] == "ExportCSV"
                                        ? pooled.folder.size() - kFiles
                                        : pooled.trash.size() / 2;
        // A damaged middle file is passed over: every other file was done.
        if (std::string(c.middle).empty()) {
            EXPECT_EQ(changed, static_cast<std::size_t>(kFiles - 1));
        } else {
            EXPECT_GT(changed, 0u);
        }
    }
}

// One import file of many values (keywords, ten Iptc tags in turn, an Exif
// tag given again and again) into a folder: read once and shared by the
// workers, each image takes the same values with eight workers as with one.
TEST_F(BatchWorkers, AnImportOfManyValuesWithEightWorkersAsWithOne)
{
    static const char* const kTen[] = {"Keywords", "ObjectName",   "SuppCategory", "City",   "Byline",
                                       "Headline", "LocationName", "Credit",       "Source", "Copyright"};
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        text += "\"/Iptc/Application/" + std::string(kTen[i % 10]) + "\", \"v" + std::to_string(i) + "\"\r\n";
        if (i % 3 == 0) {
            text += "\"/Exif/Image/Artist\", \"a" + std::to_string(i) + "\"\r\n";
        }
    }
    const std::string import = work + "/import.txt";
    WriteFile(import, text);
    std::string middleOne;
    std::string middleEight;
    constexpr int kFiles = 9;
    std::string folder = MakeFolder(kFiles, "commands/keywords.jpg", middleOne);
    const Snapshot sequential = RunWith(1, folder, {"ImportCSV", import}, 1);
    folder = MakeFolder(kFiles, "commands/keywords.jpg", middleEight);
    const Snapshot pooled = RunWith(8, folder, {"ImportCSV", import}, 2);
    EXPECT_EQ(sequential.outcome.status, 0) << sequential.outcome.err;
    EXPECT_EQ(pooled.outcome.status, 0) << pooled.outcome.err;
    EXPECT_EQ(pooled.outcome.out, sequential.outcome.out);
    EXPECT_EQ(Differences(sequential.folder, pooled.folder), "");
    EXPECT_EQ(Differences(sequential.trash, pooled.trash), "");
    EXPECT_EQ(pooled.trash.size(), 2u * kFiles);
    // Each image holds the values in the file's order, the last of a tag
    // that takes one.
    const std::string image = folder + "/" + middleEight;
    EXPECT_EQ(Tag(image, "Artist"), "a5997");
    EXPECT_EQ(Tag(image, "ObjectName"), "v5991");
    const std::string keywords = Tag(image, "Keywords");
    EXPECT_EQ(keywords.substr(0, 12), "v0, v10, v20");
    EXPECT_EQ(std::count(keywords.begin(), keywords.end(), ','), 599);
}

// Images whose XMP holds namespaces of many kinds, some unknown to exiv2
// (which registers them as it meets them), edited with 8 workers run after
// run. exiv2 keeps its XMP state once per process: a thread decoding or
// encoding a packet while another does fails files or carries one file's
// properties into another. Every run must do what one worker does.
TEST_F(BatchWorkers, XmpOfManyNamespacesEditedWithEightWorkersAsWithOne)
{
    static const char* const kImages[] = {"images/png/xmp_avm.png", "images/jpeg/nikon_d2h_photoshop_gps_xmp.jpg",
                                          "images/jpeg/exif_xmp_1x1.jpg", "images/png/ztxt_rawexif_itxt_xmp.png"};
    constexpr int kFiles = 300;
    constexpr int kRuns = 10;
    const std::string folder = work + "/xmp";
    const auto fill = [&folder] {
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (int i = 0; i < kFiles; ++i) {
            const std::string fixture = kImages[i % 4];
            char name[16];
            std::snprintf(name, sizeof name, "x%03d", i);
            std::filesystem::copy_file(Fixture(fixture), folder + "/" + name + fixture.substr(fixture.rfind('.')));
        }
    };
    const std::vector<std::string> command = {"Exif/Image/Artist", "X"};
    fill();
    const Snapshot one = RunWith(1, folder, command, 200);
    ASSERT_EQ(one.outcome.status, 0) << one.outcome.err;
    // Every file was rewritten: its original and .trashinfo are in the Trash.
    ASSERT_EQ(one.trash.size(), 2u * kFiles);
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " with 8 workers");
        fill();
        const Snapshot eight = RunWith(8, folder, command, 200 + run);
        std::filesystem::remove_all(work + "/data" + std::to_string(200 + run));
        EXPECT_EQ(eight.outcome.status, 0) << eight.outcome.err;
        EXPECT_EQ(eight.outcome.out, one.outcome.out);
        EXPECT_EQ(eight.outcome.err, one.outcome.err);
        EXPECT_EQ(Differences(one.folder, eight.folder), "");
        EXPECT_EQ(Differences(one.trash, eight.trash), "");
    }
}

// A folder job under a low limit of open files: the files prepared ahead of
// the commits each hold descriptors (the write lock, the new file and its
// .trashinfo until flushed), so the window ahead must stay within the limit,
// or files fail to open (EMFILE) that would otherwise go through.
TEST_F(BatchWorkers, ManyFilesUnderALowLimitOfOpenFilesAllGoThrough)
{
    constexpr int kFiles = 300;
    const std::string folder = work + "/many";
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%03d.jpg", i);
        std::filesystem::copy_file(Fixture("images/jpeg/canon_eos_rebel_t4i.jpg"), folder + "/" + name);
    }
    // The program inherits the lowered limit.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 160);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const Snapshot s = RunWith(8, folder, {"ClearExif"}, 300);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(s.outcome.status, 0) << s.outcome.err;
    EXPECT_EQ(s.outcome.err, "");
    // Every file rewritten, nothing left beside them.
    EXPECT_EQ(s.folder.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(s.trash.size(), 2u * kFiles);
}

// Two lines of a command file on one image: the second sees the first's work.
TEST_F(BatchWorkers, CommandFileLinesOnOneImageKeepTheirOrder)
{
    std::string middle;
    const std::string folder = MakeFolder(6, "commands/keywords.jpg", middle);
    const std::string image = folder + "/" + middle;
    const std::string commands = work + "/commands.txt";
    WriteFile(commands, "\"" + folder + "\" Exif/Image/Artist \"First\"\r\n\"" + image
                            + "\" Exif/Image/Artist \"Second\"\r\n\"" + folder + "\" ExportCSV\r\n");
    const Outcome r = Run({commands}, {.environment = {"ZANDREL_WORKERS=8"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Contains(ReadFile(image + ".txt"), "\"/Exif/Image/Artist\", \"Second\""));
    for (const std::string& name : ListDir(folder)) {
        if (name != middle + ".txt" && name.size() > 4 && name.substr(name.size() - 4) == ".txt") {
            EXPECT_TRUE(Contains(ReadFile(folder + "/" + name), "\"/Exif/Image/Artist\", \"First\""))
                << name << ReadFile(folder + "/" + name);
        }
    }
}

// Lines "<f>/fNN.jpg <verb>" for the images `from` to `to`.
std::vector<std::string> LinesOnImages(int from, int to, const std::string& verb)
{
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.jpg", i);
        lines.push_back(Replace("<f>/" + std::string(name) + " " + verb, "<name>", name));
    }
    return lines;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : parts) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

// A command file's lines with 8 workers against 1: the same standard output
// and error, the same files and Trash entries. The lines prepared ahead are
// committed in groups: nothing after a failing line may be. The folder "<f>"
// holds f00.jpg to f15.jpg (Canon and keyword images in turn) and link.jpg, a
// second name of f01.jpg; "<w>/bad.jpg" and "<w>/bad.xml" beside it are
// damaged, "<w>/raw.cr2" is a camera raw (ClearExif refuses it).
TEST_F(BatchWorkers, CommandFileLinesWithEightWorkersDoWhatOneDoes)
{
    struct LinesCase {
        const char* name;
        std::vector<std::string> lines;
        int status;
        const char* stoppedAt; // "line N of", for a run that fails
    };
    const LinesCase cases[] = {
        {"each image's own export imported back, a damaged XML file in the middle",
         Joined({LinesOnImages(0, 15, "ExportXML"),
                 LinesOnImages(0, 7, "ImportXML \"<f>/<name>.xml\""),
                 {"<f>/f08.jpg ImportXML \"<w>/bad.xml\""},
                 LinesOnImages(9, 15, "ImportXML \"<f>/<name>.xml\"")}),
         1, "строка 25 файла"},
        {"edits, a camera raw refused in the middle",
         Joined({LinesOnImages(0, 7, "Exif/Image/Artist \"Ann\""),
                 {"<w>/raw.cr2 ClearExif"},
                 LinesOnImages(8, 15, "Exif/Image/Artist \"Ann\"")}),
         1, "строка 9 файла"},
        {"edits and ClearExif, a damaged image in the middle, a folder line after it",
         Joined({LinesOnImages(0, 5, "ClearExif"),
                 LinesOnImages(6, 9, "Exif/Image/Artist \"Bo\""),
                 {"<w>/bad.jpg ClearExif"},
                 LinesOnImages(10, 15, "ClearExif"),
                 {"<f> ExportCSV"}}),
         1, "строка 11 файла"},
        {"images of their own, a damaged one in the middle",
         {"<f>/f00.jpg Exif/Image/Artist \"Ann\"", "<f>/f01.jpg ClearExif", "<f>/f02.jpg ExportXML",
          "<f>/f03.jpg ExportCSV", "<w>/bad.jpg Exif/Image/Artist \"Bob\"", "<f>/f04.jpg Exif/Image/Artist \"Cy\"",
          "<f>/f05.jpg ExportXML"},
         1,
         "строка 5 файла"},
        {"two names of one image",
         {"<f>/f01.jpg Exif/Image/Artist \"One\"", "<f>/link.jpg Exif/Image/Artist \"Two\"", "<f>/link.jpg ExportCSV",
          "<f>/f01.jpg ExportCSV", "<f>/f02.jpg ExportCSV"},
         0,
         ""},
        {"an import of what an earlier line exported",
         {"<f>/f00.jpg ExportXML", "<f>/f02.jpg ImportXML \"<f>/f00.jpg.xml\"", "<f>/f02.jpg ExportCSV",
          "<f>/f00.jpg Exif/Image/Artist \"Dee\"", "<f>/f04.jpg ImportXML \"<f>/f00.jpg.xml\""},
         0,
         ""},
        {"a folder line, two names of one image in the folder",
         {"<f>/f00.jpg Exif/Image/Artist \"Eve\"", "<f> Exif/Image/Artist \"All\"", "<f>/link.jpg ExportCSV",
          "<f>/f01.jpg ExportCSV"},
         0,
         ""},
        {"a missing image and a syntax error after it",
         {"<f>/f00.jpg ExportCSV", "<f>/f01.jpg Exif/Image/Artist \"Fay\"", "<f>/none.jpg ExportCSV",
          "<f>/f02.jpg Exif/Image/Artist"},
         1,
         "строка 3 файла"},
        {"a syntax error after good lines",
         {"<f>/f00.jpg Exif/Image/Artist \"Gus\"", "<f>/f01.jpg ExportXML", "<f>/f02.jpg Exif/Image/Artist",
          "<f>/f03.jpg Exif/Image/Artist \"Never\""},
         1,
         "строка 3 файла"},
    };
    int run = 100;
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot snapshots[2];
        for (const int workers : {1, 8}) {
            const std::string folder = work + "/pics";
            std::filesystem::remove_all(folder);
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            for (int i = 0; i < 16; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "/f%02d.jpg", i);
                std::filesystem::copy_file(
                    Fixture(i % 2 == 0 ? "images/jpeg/canon_eos_rebel_t4i.jpg" : "commands/keywords.jpg"),
                    folder + name);
            }
            ASSERT_EQ(::link((folder + "/f01.jpg").c_str(), (folder + "/link.jpg").c_str()), 0);
            WriteFile(work + "/bad.jpg", std::string("\xFF\xD8\xFF\xE1 this is no image", 22));
            WriteFile(work + "/bad.xml", "<?xml version=\"1.0\"?>\r\n<Metadata><File");
            std::filesystem::copy_file(Fixture("images/raw/canon_t4i_syn.cr2"), work + "/raw.cr2",
                                       std::filesystem::copy_options::overwrite_existing);
            std::string text;
            for (const std::string& line : c.lines) {
                text += Replace(Replace(line, "<f>", folder), "<w>", work) + "\r\n";
            }
            const std::string commands = work + "/commands.txt";
            WriteFile(commands, text);
            snapshots[workers == 1 ? 0 : 1] = RunArgs(workers, folder, {commands}, ++run);
        }
        const Snapshot& one = snapshots[0];
        const Snapshot& eight = snapshots[1];
        EXPECT_EQ(one.outcome.status, c.status) << one.outcome.err;
        EXPECT_TRUE(Contains(one.outcome.err, c.stoppedAt)) << one.outcome.err;
        EXPECT_EQ(eight.outcome.status, one.outcome.status);
        EXPECT_EQ(eight.outcome.out, one.outcome.out);
        EXPECT_EQ(eight.outcome.err, one.outcome.err);
        EXPECT_EQ(Differences(one.folder, eight.folder), "");
        EXPECT_EQ(Differences(one.trash, eight.trash), "");
    }
}

} // namespace

// A TIFF whose later pages point to directories of their own (Exif, GPS,
// interoperability, sub-directories), laid out by hand in both byte orders:
// every road that writes it (the command line, the text and XML imports, a
// folder job with one worker and with eight) refuses it, naming the pages
// and their directories, and leaves it byte for byte as it was, as ExifTool
// and tiffinfo read it, with nothing in the Trash. A TIFF of one page with
// its Exif and GPS directories is still edited, every other tag kept.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"
#include "tests/support/TiffPages.h"

#include <filesystem>
#include <regex>

using namespace cmdtest;

namespace {

using Recipe = testsupport::PageDirectoriesRecipe;

constexpr const char* kArtist = "Новый Автор";

struct FileKind {
    const char* name;
    bool bigEndian;
    std::vector<Recipe> pages;
    // The refusal's list of pages and their directories; empty: the edit is
    // made.
    std::string refusedFor;
};

std::vector<FileKind> FileKinds()
{
    const Recipe exif;
    Recipe exifGps;
    exifGps.gps = true;
    Recipe interop;
    interop.interop = true;
    Recipe sub;
    sub.exif = false;
    sub.subIfd = true;
    const std::string threePages = "изображение 2 из 3 (16×8): Exif, GPS; изображение 3 из 3 (16×8): Exif";
    return {
        {"three pages, little-endian", false, {exif, exifGps, exif}, threePages},
        {"three pages, big-endian", true, {exif, exifGps, exif}, threePages},
        {"a later page's interoperability directory", true, {exif, interop}, "изображение 2 из 2 (16×8): Exif"},
        {"a later page's sub-directory", false, {exif, sub}, "изображение 2 из 2 (16×8): SubIFDs"},
        {"one page with Exif and GPS, little-endian", false, {exifGps}, ""},
        {"one page with Exif and GPS, big-endian", true, {exifGps}, ""},
    };
}

struct Road {
    const char* name;
    // The program's arguments; "{file}" stands for the TIFF, "{dir}" for
    // its folder.
    std::vector<std::string> args;
    // ZANDREL_WORKERS, where the road is a folder job (with a JPEG beside).
    const char* workers;
};

const Road kRoads[] = {
    {"the command line", {"{file}", "/Exif/Image/Artist", kArtist}, nullptr},
    {"a text import", {"{file}", "ImportCSV", "{dir}/import.txt"}, nullptr},
    {"an XML import", {"{file}", "ImportXML", "{dir}/import.xml"}, nullptr},
    {"a folder, one worker", {"{dir}", "/Exif/Image/Artist", kArtist}, "1"},
    {"a folder, eight workers", {"{dir}", "/Exif/Image/Artist", kArtist}, "8"},
};

// UTF-16LE with a byte-order mark, as the XML exports write (the text's
// characters all within the first plane).
std::string Utf16(const std::string& utf8)
{
    std::string bytes = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        std::size_t length = 1;
        if (c >= 0xE0) {
            code = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            length = 3;
        } else if (c >= 0xC0) {
            code = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            length = 2;
        }
        bytes += static_cast<char>(code & 0xFF);
        bytes += static_cast<char>(code >> 8);
        i += length;
    }
    return bytes;
}

std::string Expand(std::string text, const std::string& file, const std::string& dir)
{
    for (const auto& [mark, by] : {std::pair<std::string, std::string>{"{file}", file}, {"{dir}", dir}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
            text.replace(at, mark.size(), by);
        }
    }
    return text;
}

class TiffPageDirectories : public ProgramTest {
protected:
    // tiffinfo's reading of every directory of the file and the directories
    // they point to: standard output and error, the file's name left out.
    std::string TiffInfo(const std::string& path)
    {
        const Outcome r = RunCaptured("/usr/bin/tiffinfo", {path}, Environment(), root + "/run");
        return std::regex_replace(r.out + r.err, std::regex(path), "<file>");
    }

    // ExifTool's reading of every tag, a line each ("-ExifIFD:ExposureTime=1/125",
    // every page's in turn), the file system's properties left out (the file
    // itself is compared byte for byte).
    std::string ExifToolTags(const std::string& path)
    {
        const Outcome r = RunCaptured("/usr/bin/exiftool", {"-args", "-a", "-G1", path}, Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        return std::regex_replace(r.out, std::regex("-(System|ExifTool):[^\n]*\n"), "");
    }

    void RunCase(const FileKind& kind, const Road& road, const std::string& dir)
    {
        ASSERT_TRUE(std::filesystem::create_directories(dir));
        const std::string file = dir + "/pages.tif";
        const std::string bytes = testsupport::MakeTiffWithPageDirectories(kind.bigEndian, kind.pages);
        ASSERT_TRUE(WriteFile(file, bytes));
        WriteFile(dir + "/import.txt", "\"/Exif/Image/Artist\", \"" + std::string(kArtist) + "\"\r\n");
        WriteFile(dir + "/import.xml",
                  Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Export>\r\n<ExifInfo>\r\n<Properties><tag>"
                        "/Exif/Image/Artist</tag><type>ascii</type><count>12</count><value>"
                        + std::string(kArtist) + "</value></Properties>\r\n</ExifInfo>\r\n</Export>\r\n"));
        const std::string jpeg = dir + "/a.jpg";
        if (road.workers != nullptr) {
            std::filesystem::copy_file(Fixture("images/jpeg/orientation_1.jpg"), jpeg);
            std::filesystem::remove(dir + "/import.txt");
            std::filesystem::remove(dir + "/import.xml");
        }
        // The file as the oracles read it: every page and every directory
        // whole.
        const std::string info = TiffInfo(file);
        const std::string tags = ExifToolTags(file);
        EXPECT_FALSE(Contains(info, "Failed") || Contains(info, "Error")) << info;
        EXPECT_FALSE(Contains(tags, "Warning")) << tags;
        for (std::size_t page = 0; page < kind.pages.size(); ++page) {
            const std::string date = "2024:05:0" + std::to_string(page + 1) + " 10:20:30";
            if (kind.pages[page].exif) {
                EXPECT_TRUE(Contains(info, "DateTimeOriginal: " + date)) << info;
                EXPECT_TRUE(Contains(tags, "-ExifIFD:DateTimeOriginal=" + date + "\n")) << tags;
            }
        }

        std::vector<std::string> args;
        for (const std::string& a : road.args) {
            args.push_back(Expand(a, file, dir));
        }
        std::vector<std::string> environment;
        if (road.workers != nullptr) {
            environment.push_back(std::string("ZANDREL_WORKERS=") + road.workers);
        }
        const Outcome r = Run(args, {.environment = environment});
        if (road.workers != nullptr) {
            EXPECT_EQ(Tag(jpeg, "IFD0:Artist"), kArtist);
        }

        if (!kind.refusedFor.empty()) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out, "");
            const std::size_t at = r.err.find(Text(ResId::IDS_ERROR, file + ": "));
            ASSERT_NE(at, std::string::npos) << r.err;
            EXPECT_TRUE(Contains(r.err.substr(at, r.err.find('\n', at) - at),
                                 FormatResString(ResId::IDS_TIFF_PAGE_DIRECTORIES, {kind.refusedFor})))
                << r.err;
            EXPECT_FALSE(Contains(r.err, Text(ResId::IDS_BATCH_SUCCESS))) << r.err;
            if (road.workers != nullptr) {
                EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_BATCH_FILES_DONE_NOT_WRITTEN, {"1", "2", "1"})))
                    << r.err;
            }
            EXPECT_TRUE(ReadFile(file) == bytes) << "the file changed";
            EXPECT_EQ(TiffInfo(file), info);
            EXPECT_EQ(ExifToolTags(file), tags);
            for (const std::string& name : ListDir(dir)) {
                EXPECT_TRUE(name == "pages.tif" || name == "a.jpg" || name.rfind("import.", 0) == 0) << name;
            }
            for (const std::string& name : TrashFiles()) {
                EXPECT_EQ(name.find("pages"), std::string::npos) << name;
            }
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Tag(file, "IFD0:Artist"), kArtist);
            // Every other tag of every directory as it was.
            const std::regex moved("-IFD0:(Artist|StripOffsets)=[^\n]*\n");
            EXPECT_EQ(std::regex_replace(ExifToolTags(file), moved, ""), std::regex_replace(tags, moved, ""));
            const std::string nowInfo = TiffInfo(file);
            EXPECT_FALSE(Contains(nowInfo, "Failed") || Contains(nowInfo, "Error")) << nowInfo;
            for (const char* line : {"ExposureTime: 0.008000", "DateTimeOriginal: 2024:05:01 10:20:30",
                                     "Latitude: 50.000000,27.000000,0.000000"}) {
                EXPECT_TRUE(Contains(nowInfo, line)) << line << "\n" << nowInfo;
            }
        }
        std::filesystem::remove_all(HomeTrash());
    }
};

} // namespace

TEST_F(TiffPageDirectories, LaterPagesDirectoriesAreKeptOrTheFileIsRefusedOnEveryRoad)
{
    const std::vector<FileKind> kinds = FileKinds();
    int index = 0;
    for (const FileKind& kind : kinds) {
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(kind.name) + ", " + road.name);
            RunCase(kind, road, work + "/case" + std::to_string(index++));
        }
    }
}

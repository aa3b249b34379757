// TIFFs laid out by hand with directories below directories, in both byte
// orders, under the classic signature and under Olympus's raw one (named
// .orf): a page whose sub-directory holds one of its own, a sub-directory
// with its own Exif and GPS directories, later pages with Exif and GPS
// directories of their own, a later page's BigTIFF number. Every road that
// writes such a file (the command line, the text and XML imports, a folder
// job with one worker and with eight) refuses it, naming the picture and
// what would be lost, and leaves it byte for byte as it was, as ExifTool
// and tiffdump read it, with nothing in the Trash. What exiv2 keeps whole
// (one page with its Exif, interoperability and GPS directories, one level
// of sub-directories, a later page's one sub-directory) is still written,
// every directory as ExifTool and tiffdump read it before but the Artist.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"
#include "tests/support/TiffPages.h"

#include <filesystem>
#include <regex>

using namespace cmdtest;

namespace {

using testsupport::TiffDirectoryRecipe;

constexpr const char* kArtist = "Новый Автор";

struct FileKind {
    const char* name;
    std::vector<TiffDirectoryRecipe> pages;
    // The refusal's text (with the file's byte order and signature alike);
    // empty: the edit is made.
    std::string refused;
    // Lines of ExifTool's reading (-args -a -u -G1) the file holds.
    std::vector<std::string> holds;
};

TiffDirectoryRecipe Picture(std::uint32_t width, std::uint32_t height, std::vector<TiffDirectoryRecipe> subs = {})
{
    TiffDirectoryRecipe d;
    d.width = width;
    d.height = height;
    d.strips = height >= 16 ? 2 : 1;
    d.reduced = width < 16;
    d.subIfds = std::move(subs);
    return d;
}

TiffDirectoryRecipe WithExif(TiffDirectoryRecipe d, std::uint32_t exposure, std::uint32_t latitude = 0)
{
    d.exposure = exposure;
    d.latitude = latitude;
    d.minutes = 42;
    return d;
}

std::vector<FileKind> FileKinds()
{
    const auto directories = [](const std::string& list) {
        return FormatResString(ResId::IDS_TIFF_PAGE_DIRECTORIES, {list});
    };
    TiffDirectoryRecipe first = Picture(32, 16);
    first.artist = "Old";
    TiffDirectoryRecipe withLong8 = Picture(32, 16);
    withLong8.long8 = 0x0102030405060708ull;
    TiffDirectoryRecipe exifInterop = WithExif(first, 125, 50);
    exifInterop.interop = true;
    TiffDirectoryRecipe withSub = first;
    withSub.subIfds = {Picture(8, 4)};
    return {
        {"a sub-directory's own sub-directory",
         {[&] {
             TiffDirectoryRecipe d = first;
             d.subIfds = {Picture(8, 4, {Picture(4, 2)})};
             return d;
         }()},
         directories("изображение 1 из 1 (32×16): SubIFD1/SubIFD1 (4×2)"),
         {"-SubIFD:ImageWidth=4"}},
        {"a sub-directory's own Exif and GPS",
         {[&] {
             TiffDirectoryRecipe d = first;
             d.subIfds = {WithExif(Picture(8, 4), 42, 43)};
             return d;
         }()},
         directories("изображение 1 из 1 (32×16): SubIFD1/Exif, SubIFD1/GPS"),
         {"-ExifIFD:ExposureTime=1/42", "-ExifIFD:DateTimeOriginal=2024:05:01 10:20:30",
          "-GPS:GPSLatitude=43 deg 42' 0.00\""}},
        {"later pages' own Exif and GPS",
         {WithExif(first, 125), WithExif(Picture(32, 16), 126, 43), WithExif(Picture(32, 16), 127)},
         directories("изображение 2 из 3 (32×16): Exif, GPS; изображение 3 из 3 (32×16): Exif"),
         {"-ExifIFD:ExposureTime=1/127", "-GPS:GPSLatitude=43 deg 42' 0.00\""}},
        {"a later page's BigTIFF number",
         {first, withLong8},
         FormatResString(ResId::IDS_TIFF_TAG_TYPE_NOT_KEPT, {"изображение 2 из 2 (32×16)", "c7aa", "IFD1", "16"}),
         {}},
        {"one page with Exif, interoperability and GPS", {exifInterop}, "", {"-ExifIFD:ExposureTime=1/125"}},
        {"one level of sub-directories", {withSub}, "", {"-SubIFD:ImageWidth=8"}},
        {"a later page's one sub-directory", {first, Picture(32, 16, {Picture(8, 4)})}, "", {"-SubIFD:ImageWidth=8"}},
    };
}

// The file's layouts of each kind: both byte orders, and the raw signature.
struct Layout {
    const char* name;
    bool bigEndian;
    std::uint16_t mark;
    const char* fileName;
};
const Layout kLayouts[] = {
    {"little-endian TIFF", false, 0, "pages.tif"},
    {"big-endian TIFF", true, 0, "pages.tif"},
    {"little-endian Olympus raw (IIRO)", false, 0x4f52, "pages.orf"},
    {"big-endian Olympus raw (MMOR)", true, 0x4f52, "pages.orf"},
};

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
    // tiffdump's reading of the chain's directories (every tag of each but
    // those that hold positions, which a rewrite moves), the file's name left
    // out.
    std::string TiffDump(const std::string& path)
    {
        const Outcome r = RunCaptured("/usr/bin/tiffdump", {path}, Environment(), root + "/run");
        std::string text = std::regex_replace(r.out + r.err, std::regex(path), "<file>");
        text = std::regex_replace(text, std::regex("(Directory [0-9]+): offset [^\n]*"), "$1");
        return std::regex_replace(text, std::regex("\n(StripOffsets|SubIFD|ExifIFD|GPSIFD|34665|34853) [^\n]*"), "");
    }

    // ExifTool's reading of every tag, unknown ones too, a line each
    // ("-ExifIFD:ExposureTime=1/125", every directory's in turn), the file
    // system's properties left out (the file itself is compared byte for
    // byte).
    std::string ExifToolTags(const std::string& path)
    {
        const Outcome r =
            RunCaptured("/usr/bin/exiftool", {"-args", "-a", "-u", "-G1", path}, Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        return std::regex_replace(r.out, std::regex("-(System|ExifTool):[^\n]*\n"), "");
    }

    void RunCase(const FileKind& kind, const Layout& layout, const Road& road, const std::string& dir)
    {
        ASSERT_TRUE(std::filesystem::create_directories(dir));
        const std::string file = dir + "/" + layout.fileName;
        const std::string bytes = testsupport::MakeTiffTree(layout.bigEndian, kind.pages, layout.mark);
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
        // The file as the oracles read it: every directory with its values.
        const std::string dump = TiffDump(file);
        const std::string tags = ExifToolTags(file);
        for (const std::string& line : kind.holds) {
            EXPECT_TRUE(Contains(tags, line)) << line << "\n" << tags;
        }
        EXPECT_EQ(Contains(dump, "0xc7aa"),
                  kind.name == std::string("a later page's BigTIFF number") && layout.mark == 0)
            << dump;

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

        if (!kind.refused.empty()) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out, "");
            const std::size_t at = r.err.find(Text(ResId::IDS_ERROR, file + ": "));
            ASSERT_NE(at, std::string::npos) << r.err;
            EXPECT_TRUE(Contains(r.err.substr(at, r.err.find('\n', at) - at), kind.refused)) << r.err;
            EXPECT_FALSE(Contains(r.err, Text(ResId::IDS_BATCH_SUCCESS))) << r.err;
            if (road.workers != nullptr) {
                EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_BATCH_FILES_DONE_NOT_WRITTEN, {"1", "2", "1"})))
                    << r.err;
            }
            EXPECT_TRUE(ReadFile(file) == bytes) << "the file changed";
            EXPECT_EQ(TiffDump(file), dump);
            EXPECT_EQ(ExifToolTags(file), tags);
            for (const std::string& name : ListDir(dir)) {
                EXPECT_TRUE(name == layout.fileName || name == "a.jpg" || name.rfind("import.", 0) == 0) << name;
            }
            for (const std::string& name : TrashFiles()) {
                EXPECT_EQ(name.find("pages"), std::string::npos) << name;
            }
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Tag(file, "IFD0:Artist"), kArtist);
            // Every other tag of every directory as it was.
            const std::regex moved("-IFD0:Artist=[^\n]*\n|-[A-Za-z0-9]+:StripOffsets=[^\n]*\n");
            EXPECT_EQ(std::regex_replace(ExifToolTags(file), moved, ""), std::regex_replace(tags, moved, ""));
            const std::regex artist("\nArtist [^\n]*");
            EXPECT_EQ(std::regex_replace(TiffDump(file), artist, ""), std::regex_replace(dump, artist, ""));
        }
        std::filesystem::remove_all(HomeTrash());
    }
};

} // namespace

TEST_F(TiffPageDirectories, EveryDirectoryIsKeptOrTheFileIsRefusedOnEveryRoad)
{
    const std::vector<FileKind> kinds = FileKinds();
    int index = 0;
    for (const FileKind& kind : kinds) {
        for (const Layout& layout : kLayouts) {
            for (const Road& road : kRoads) {
                SCOPED_TRACE(std::string(kind.name) + ", " + layout.name + ", " + road.name);
                RunCase(kind, layout, road, work + "/case" + std::to_string(index++));
            }
        }
    }
}

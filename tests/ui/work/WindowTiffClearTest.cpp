// The window's clears of one block of a TIFF, judged by the files afterwards
// (their bytes, ExifTool, libtiff's pixels): "Удалить XMP" and "Удалить
// IPTC" of a TIFF of one page remove that block wherever the file keeps it
// (XMLPacket; IPTC-NAA and Photoshop's image resources) and keep every other
// tag, resource and pixel; a TIFF of several pages is refused for the pages
// the rebuild would lose and left byte for byte; a camera raw built on TIFF
// is refused as every clear of a raw is. A TIFF whose later pages point to
// directories of their own is refused for them by an edit and an import.
#include <filesystem>
#include <functional>

#include "WorkTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Files.h"
#include "tests/support/Oracles.h"
#include "tests/support/TiffPages.h"
#include "ui/model/FileWork.h"

using guitest::Contains;
using namespace worktest;
namespace fs = std::filesystem;

namespace {

constexpr int kIptcResource = 0x0404;
constexpr int kCopyrightFlag = 0x040a;

std::string XmpPacket(const std::string& creator)
{
    return "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
           " <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
           "  <dc:creator><rdf:Seq><rdf:li>"
           + creator
           + "</rdf:li></rdf:Seq></dc:creator>\n"
             " </rdf:Description>\n"
             "</rdf:RDF>\n"
             "</x:xmpmeta>\n"
             "<?xpacket end='w'?>";
}

// A page as libtiff writes it, its Artist in Cyrillic.
testsupport::TiffPageRecipe Page(std::uint32_t width, std::uint32_t height, std::uint8_t seed)
{
    testsupport::TiffPageRecipe page;
    page.width = width;
    page.height = height;
    page.artist = "Анна Коваль";
    page.seed = seed;
    return page;
}

// ExifTool's change of `path` with `arguments`.
void SetWithExifTool(const std::string& path, const std::vector<std::string>& arguments)
{
    std::string command = "exiftool -q -overwrite_original";
    for (const std::string& argument : arguments) {
        command += " " + testsupport::ShellQuote(argument);
    }
    const testsupport::ShellResult result = testsupport::RunShell(command + " " + testsupport::ShellQuote(path));
    ASSERT_EQ(result.status, 0) << command;
}

// The keys of a listing in the group that begins with `prefix`.
std::vector<std::string> KeysOf(const ToolTags& tags, const std::string& prefix)
{
    std::vector<std::string> keys;
    for (const auto& entry : tags) {
        if (entry.first.rfind(prefix, 0) == 0) {
            keys.push_back(entry.first);
        }
    }
    return keys;
}

struct ClearCommand {
    const char* name;
    void (CMainFrame::*start)();
    unsigned done;
    // ExifTool's group of the block cleared.
    const char* group;
};

const ClearCommand kClearXmp = {"XMP", &CMainFrame::OnDeleteXmp, ResId::IDS_DELETE_XMP_DONE, "XMP-"};
// (ExifTool's IPTC2 is the copy in Photoshop's resources.)
const ClearCommand kClearIptc = {"IPTC", &CMainFrame::OnDeleteIptc, ResId::IDS_DELETE_IPTC_DONE, "IPTC"};

// A TIFF of one page: libtiff's page with its blocks, then ExifTool's
// additions.
struct OnePageFile {
    const char* name;
    testsupport::TiffPageRecipe page;
    testsupport::TiffBlocks blocks;
    std::vector<std::string> exifTool;
    // ExifTool's keys the file holds, which every clear here keeps.
    std::vector<std::string> kept;
};

std::vector<OnePageFile> OnePageFiles()
{
    const std::string photoshopBoth =
        testsupport::PhotoshopResource(kIptcResource, testsupport::IptcCityRecords("Київ"))
        + testsupport::PhotoshopResource(kCopyrightFlag, "\x01");
    return {
        {"ExifTool's XMP, IPTC and Exif on libtiff's page",
         Page(48, 32, 1),
         {},
         {"-XMP-dc:Creator=Анна", "-XMP-photoshop:City=Київ", "-IPTC:City=Київ", "-IPTC:Keywords=море",
          "-IPTC:Keywords=сосна", "-IPTC:CodedCharacterSet=UTF8", "-ExifIFD:DateTimeOriginal=2024:05:06 07:08:09",
          "-GPS:GPSLatitude=50.45", "-GPS:GPSLatitudeRef=N", "-GPS:GPSMapDatum=WGS-84"},
         {"IFD0:Artist", "ExifIFD:DateTimeOriginal", "GPS:GPSLatitude"}},
        {"Photoshop's IPTC in IPTC-NAA and in its resources beside a copyright flag",
         Page(40, 30, 2),
         {XmpPacket("Анна"), testsupport::IptcCityRecords("Київ"), photoshopBoth},
         {},
         {"IFD0:Artist", "Photoshop:CopyrightFlag"}},
        {"Photoshop's resources holding the IPTC alone",
         Page(36, 36, 3),
         {XmpPacket("Анна"), "", testsupport::PhotoshopResource(kIptcResource, testsupport::IptcCityRecords("Львів"))},
         {},
         {"IFD0:Artist"}},
    };
}

// Makes the file at `path`; the test fails when it cannot.
void MakeOnePageFile(const OnePageFile& f, const std::string& path)
{
    ASSERT_TRUE(testsupport::WriteTiffPages(path, {f.page}, f.blocks));
    if (!f.exifTool.empty()) {
        SetWithExifTool(path, f.exifTool);
    }
}

// The pictures after the first of a TIFF as libtiff reads them, named as
// the refusal names them.
std::string LaterPages(const std::string& path)
{
    const std::vector<testsupport::TiffPage> pages = testsupport::ReadTiffPages(path);
    std::string later;
    for (std::size_t i = 1; i < pages.size(); ++i) {
        later += (later.empty() ? "" : ", ") + std::string("изображение ") + std::to_string(i + 1) + " из "
                 + std::to_string(pages.size()) + " (" + std::to_string(pages[i].width) + "×"
                 + std::to_string(pages[i].height) + ")";
    }
    return later;
}

bool HoldsXmpPacket(const std::string& bytes)
{
    return bytes.find("<x:xmpmeta") != std::string::npos;
}

} // namespace

TEST_F(WindowImportTruth, TiffXmpAndIptcClearsOfOnePageRemoveTheBlockAlone)
{
    const std::vector<OnePageFile> files = OnePageFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const ClearCommand& clear : {kClearXmp, kClearIptc}) {
            const OnePageFile& f = files[i];
            SCOPED_TRACE(std::string(f.name) + ", clear " + clear.name);
            const std::string dir = guitest::ScratchDir("tiff-clear-" + std::to_string(i) + "-" + clear.name);
            const std::string file = dir + "/page.tif";
            MakeOnePageFile(f, file);
            const ToolTags before = ExifTool(file);
            const std::vector<testsupport::TiffPage> pixels = testsupport::ReadTiffPages(file);
            ASSERT_EQ(pixels.size(), 1u);
            ASSERT_FALSE(pixels[0].pixels.empty());
            const std::vector<std::string> cleared = KeysOf(before, clear.group);
            ASSERT_FALSE(cleared.empty());
            for (const std::string& key : f.kept) {
                ASSERT_NE(Tag(before, key), "<missing>") << key;
            }

            Open(dir);
            Select({0}, 0);
            ASSERT_TRUE(Run([&] { (frame.get()->*clear.start)(); }));
            EXPECT_EQ(Log(), file + " ... Успех \n\n" + Text(clear.done) + "\n");

            const ToolTags after = ExifTool(file);
            EXPECT_TRUE(KeysOf(after, clear.group).empty()) << KeysOf(after, clear.group).front();
            EXPECT_EQ(Differences(before, after, cleared), std::vector<std::string>{});
            for (const std::string& key : f.kept) {
                EXPECT_EQ(Tag(after, key), Tag(before, key)) << key;
            }
            if (clear.start == kClearXmp.start) {
                EXPECT_FALSE(HoldsXmpPacket(testsupport::ReadFile(file)));
            }
            EXPECT_EQ(testsupport::ReadTiffPages(file), pixels);
            EXPECT_TRUE(ImiFiles(dir).empty());
            frame->close();
            frame.reset();
        }
    }
}

// The clear of one block rebuilds every directory of the file, and exiv2
// keeps of the directories after the first only the tags it knows: the file
// is refused, its later pages named, and stays as it was.
TEST_F(WindowImportTruth, TiffXmpAndIptcClearsOfSeveralPagesAreRefusedForThePages)
{
    struct PagesFile {
        const char* name;
        const char* fixture; // or else the pages
        std::vector<testsupport::TiffPageRecipe> pages;
        testsupport::TiffBlocks blocks;
    };
    const std::vector<PagesFile> files = {
        {"libtiff's two pages, the blocks on the first",
         nullptr,
         {Page(48, 32, 4), Page(40, 56, 5)},
         {XmpPacket("Анна"), testsupport::IptcCityRecords("Київ"),
          testsupport::PhotoshopResource(kIptcResource, testsupport::IptcCityRecords("Київ"))
              + testsupport::PhotoshopResource(kCopyrightFlag, "\x01")}},
        {"tiffcp's two pages", "pages_tiffcp_two.tif", {}, {}},
        {"ImageMagick's three pages", "pages_magick_three.tif", {}, {}},
        {"a reduced copy first, then the picture", "pages_reduced_first.tif", {}, {}},
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const ClearCommand& clear : {kClearXmp, kClearIptc}) {
            const PagesFile& f = files[i];
            SCOPED_TRACE(std::string(f.name) + ", clear " + clear.name);
            const std::string dir = guitest::ScratchDir("tiff-pages-" + std::to_string(i) + "-" + clear.name);
            const std::string file = dir + "/pages.tif";
            if (f.fixture != nullptr) {
                fs::copy_file(testsupport::ImageFixture(f.fixture), file);
                SetWithExifTool(file, {"-XMP-dc:Creator=Анна", "-IPTC:City=Київ", "-IPTC:CodedCharacterSet=UTF8"});
            } else {
                ASSERT_TRUE(testsupport::WriteTiffPages(file, f.pages, f.blocks));
            }
            const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(file);
            const ToolTags tags = ExifTool(file);
            ASSERT_FALSE(KeysOf(tags, clear.group).empty());
            ASSERT_GE(testsupport::ReadTiffPages(file).size(), 2u);

            Open(dir);
            Select({0}, 0);
            ASSERT_TRUE(Run([&] { (frame.get()->*clear.start)(); }));
            const std::string log = Log();
            EXPECT_EQ(log.rfind(file + " ... Неудача ", 0), 0u) << log;
            EXPECT_TRUE(Contains(log, FormatResString(ResId::IDS_TIFF_PAGES_REBUILT, {file, LaterPages(file)}))) << log;
            EXPECT_TRUE(Contains(log, "0 из 1 файла записано, 1 не записано")) << log;
            EXPECT_FALSE(Contains(log, Text(clear.done))) << log;
            EXPECT_TRUE(testsupport::ReadBytes(file) == bytes) << "the file changed";
            EXPECT_TRUE(ImiFiles(dir).empty());
            EXPECT_TRUE(TrashEntries().empty());
            frame->close();
            frame.reset();
        }
    }
}

// TIFFs whose directories exiv2 would not keep (laid out by hand, in both
// byte orders): later pages with directories of their own, and a page whose
// sub-directory holds one of its own under Olympus's raw signature. The
// window's edit and its text import are refused as in batch mode, the pages
// and their directories named, the file byte for byte as it was and
// nothing in the Trash.
TEST_F(WindowImportTruth, TiffWhoseLaterPagesHoldDirectoriesIsRefusedForThePages)
{
    testsupport::PageDirectoriesRecipe gps;
    gps.gps = true;
    testsupport::TiffDirectoryRecipe tiny;
    tiny.width = 4;
    tiny.height = 2;
    tiny.reduced = true;
    testsupport::TiffDirectoryRecipe reduced = tiny;
    reduced.width = 8;
    reduced.height = 4;
    reduced.subIfds = {tiny};
    testsupport::TiffDirectoryRecipe page;
    page.width = 32;
    page.height = 16;
    page.strips = 2;
    page.artist = "Old";
    page.subIfds = {reduced};
    struct Kind {
        const char* name;
        const char* fileName;
        std::function<std::string(bool)> make;
        std::string refused;
    };
    const Kind kinds[] = {
        {"later pages' directories", "pages.tif",
         [&](bool big) {
             return testsupport::MakeTiffWithPageDirectories(big, {{}, gps, {}});
         },
         "изображение 2 из 3 (16×8): Exif, GPS; изображение 3 из 3 (16×8): Exif"},
        {"a sub-directory's own sub-directory", "pages.orf",
         [&](bool big) { return testsupport::MakeTiffTree(big, {page}, 0x4f52); },
         "изображение 1 из 1 (32×16): SubIFD1/SubIFD1 (4×2)"},
    };
    for (const Kind& kind : kinds) {
        const std::string refusal = FormatResString(ResId::IDS_TIFF_PAGE_DIRECTORIES, {kind.refused});
        for (const bool big : {false, true}) {
            for (const bool import : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + (big ? ", big-endian" : ", little-endian")
                             + (import ? ", import" : ", edit"));
                const std::string name =
                    std::string(kind.fileName) + (big ? "-mm" : "-ii") + (import ? "-import" : "-edit");
                const std::string dir = guitest::ScratchDir("tiff-later-" + name);
                const std::string file = dir + "/" + kind.fileName;
                ASSERT_TRUE(testsupport::WriteFile(file, kind.make(big)));
                const std::string txt = guitest::ScratchDir("tiff-later-files-" + name) + "/import.txt";
                ASSERT_TRUE(testsupport::WriteFile(txt, "\"/Exif/Image/Artist\", \"Новый Автор\"\r\n"));
                const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(file);

                Open(dir);
                Select({0}, 0);
                if (import) {
                    frame->SetImportPath(txt);
                    ASSERT_TRUE(Run([&] { frame->StartWork(FileWork::kImportCsv); }));
                } else {
                    EditArtist("Новый Автор");
                    ASSERT_TRUE(Run([&] { frame->OnEditMetadata(); }));
                }
                const std::string log = Log();
                EXPECT_EQ(log.rfind(file + " ... Неудача ", 0), 0u) << log;
                EXPECT_TRUE(Contains(log, refusal)) << log;
                EXPECT_TRUE(testsupport::ReadBytes(file) == bytes) << "the file changed";
                EXPECT_TRUE(ImiFiles(dir).empty());
                EXPECT_TRUE(TrashEntries().empty());
                frame->close();
                frame.reset();
            }
        }
    }
}

// A DNG is a camera raw whatever its name: its blocks live in directories
// the clear would rebuild, and it is refused as in batch mode.
TEST_F(WindowImportTruth, TiffRawXmpAndIptcClearsAreRefusedAsEveryRawClear)
{
    struct RawFile {
        const char* name;
        const char* as;
        std::string format;
    };
    const RawFile files[] = {
        {"a DNG", "shot.dng", "DNG"},
        {"a DNG under a TIFF's name", "scan.tif", Text(ResId::IDS_TIFF_RAW)},
    };
    for (const RawFile& f : files) {
        for (const ClearCommand& clear : {kClearXmp, kClearIptc}) {
            SCOPED_TRACE(std::string(f.name) + ", clear " + clear.name);
            const std::string dir = guitest::ScratchDir(std::string("tiff-raw-") + f.as + "-" + clear.name);
            const std::string file = dir + "/" + f.as;
            fs::copy_file(testsupport::ImageFixture("nikon_d70s_syn.dng"), file);
            SetWithExifTool(file, {"-XMP-dc:Creator=Анна", "-IPTC:City=Київ"});
            const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(file);

            Open(dir);
            Select({0}, 0);
            ASSERT_TRUE(Run([&] { (frame.get()->*clear.start)(); }));
            const std::string log = Log();
            EXPECT_EQ(log.rfind(file + " ... Неудача ", 0), 0u) << log;
            EXPECT_TRUE(Contains(log, FormatResString(ResId::IDS_RAW_CLEAR_IPTC_XMP, {file, f.format}))) << log;
            EXPECT_TRUE(testsupport::ReadBytes(file) == bytes) << "the file changed";
            EXPECT_TRUE(ImiFiles(dir).empty());
            frame->close();
            frame.reset();
        }
    }
}

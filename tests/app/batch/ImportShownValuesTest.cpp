// Values an import gives as the user sees them, through the real program:
// the number cells of a workbook LibreOffice made arrive as the digits the
// cells show, and an empty Iptc text beside another value sets the empty
// text where exiv2 reads it back, or is named with its line while the other
// value is written. ExifTool and the exiv2 tool read the results.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"
#include "tests/support/Oracles.h"

#include <set>

using namespace cmdtest;

namespace {

std::string S(unsigned id, std::initializer_list<std::string_view> values = {})
{
    return FormatResString(id, values);
}

// The tags whose values differ, one line each: "tag: before -> after".
std::string Differences(const testsupport::ExifToolTags& before, const testsupport::ExifToolTags& after)
{
    std::string out;
    std::set<std::string> keys;
    for (const auto& [key, value] : before) {
        keys.insert(key);
    }
    for (const auto& [key, value] : after) {
        keys.insert(key);
    }
    for (const std::string& key : keys) {
        const auto was = before.find(key);
        const auto now = after.find(key);
        const std::string a = was == before.end() ? "(none)" : was->second;
        const std::string b = now == after.end() ? "(none)" : now->second;
        if (a != b) {
            out += key + ": " + a + " -> " + b + "\n";
        }
    }
    return out;
}

class ImportShownValues : public ProgramTest {
protected:
    // The kinds of the value cells (column B below the header) as xlrd reads
    // them: 1 text, 2 number.
    std::string ValueCellKinds(const std::string& workbook)
    {
        const Outcome r = RunCaptured("/usr/bin/python3",
                                      {"-c",
                                       "import sys, xlrd\n"
                                       "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                       "print(''.join(str(s.cell_type(r, 1)) for r in range(1, s.nrows)))",
                                       workbook},
                                      Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // One value as the exiv2 tool prints it (-Pv), without the line end.
    std::string ExivValue(const std::string& image, const std::string& key)
    {
        const Outcome r = RunCaptured("/usr/bin/exiv2", {"-q", "-Pv", "-K", key, image}, Environment(), root + "/run");
        return r.out.empty() ? std::string() : r.out.substr(0, r.out.size() - 1);
    }

    testsupport::ExifToolTags ExifToolTags(const std::string& image)
    {
        const auto files = testsupport::ParseExifToolJson(ExifTool(image));
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? testsupport::ExifToolTags() : files.begin()->second;
    }
};

TEST_F(ImportShownValues, WorkbookNumberCellsArriveAsTheCellsShowThem)
{
    struct Cell {
        const char* path;
        const char* typed; // in the CSV LibreOffice reads
        const char* exivKey;
        const char* exivValue;
        const char* exifTool; // ExifTool's group and tag, read with -n
        const char* exifToolValue;
    };
    const std::vector<Cell> cells = {
        {"/Exif/Image/Software", "100000", "Exif.Image.Software", "100000", "IFD0:Software", "100000"},
        {"/Exif/Image/ImageWidth", "4000000", "Exif.Image.ImageWidth", "4000000", "IFD0:ImageWidth", "4000000"},
        {"/Exif/Image/Artist", "1234567", "Exif.Image.Artist", "1234567", "IFD0:Artist", "1234567"},
        {"/Exif/Gps/Altitude", "0.1", "Exif.GPSInfo.GPSAltitude", "10/100", "GPS:GPSAltitude", "0.1"},
        // Past 15 digits a sheet shows the exponent, and so does the value.
        {"/Exif/Image/Copyright", "100000000000000000000", "Exif.Image.Copyright", "1E+20", "IFD0:Copyright", "1E+20"},
    };
    std::string csv = "Tag,ValueOfTag\n";
    for (const Cell& cell : cells) {
        csv += std::string(cell.path) + "," + cell.typed + "\n";
    }
    const std::string workbook = MakeLibreOfficeWorkbook(work, csv);
    ASSERT_EQ(ValueCellKinds(workbook), std::string(cells.size(), '2') + "\n") << "LibreOffice wrote no number cells";

    const std::string image = CopyImage("canon_eos_rebel_t4i.jpg", "img.jpg");
    const Outcome r = Run({image, "ImportExcel", workbook});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Cell& cell : cells) {
        EXPECT_EQ(ExivValue(image, cell.exivKey), cell.exivValue) << cell.path;
        const Outcome read = RunCaptured("/usr/bin/exiftool", {"-n", "-s3", std::string("-") + cell.exifTool, image},
                                         Environment(), root + "/run");
        EXPECT_EQ(read.out, std::string(cell.exifToolValue) + "\n") << cell.path;
    }
}

TEST_F(ImportShownValues, EmptyIptcTextBesideAnotherValue)
{
    const std::string city = "/Iptc/Application/City";
    // The empty City first, then Artist, in each form.
    const std::string text = "\"" + city + "\", \"\"\r\n\"/Exif/Image/Artist\", \"Bob\"\r\n";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Export>\r\n<ExifInfo>\r\n"
                      "<Properties><tag>/Exif/Image/Artist</tag><type>ascii</type><count>4</count>"
                      "<value>Bob</value></Properties>\r\n</ExifInfo>\r\n<IptcInfo>\r\n"
                      "<Properties><tag>"
                      + city
                      + "</tag><type>ascii</type><count>0</count><value></value></Properties>\r\n"
                        "</IptcInfo>\r\n</Export>\r\n";
    std::string xmlBytes = "\xFF\xFE";
    for (const char c : xml) {
        xmlBytes += c;
        xmlBytes += '\0';
    }
    const std::string csvImport = work + "/import.txt";
    const std::string xmlImport = work + "/import.xml";
    WriteFile(csvImport, text);
    WriteFile(xmlImport, xmlBytes);
    const std::string xls = MakeLibreOfficeWorkbook(work, "Tag,ValueOfTag\n" + city + ",\n/Exif/Image/Artist,Bob\n");

    struct Import {
        const char* command;
        std::string file;
        int cityLine;
    };
    const std::vector<Import> imports = {
        {"ImportCSV", csvImport, 1}, {"ImportXML", xmlImport, 7}, {"ImportExcel", xls, 2}};
    struct Image {
        const char* name;
        const char* fixture;
        bool cityKept; // else the City row is named and Artist alone written
    };
    const std::vector<Image> images = {
        {"no Iptc", "images/jpeg/canon_eos_rebel_t4i.jpg", false},
        {"Iptc without City", "commands/keywords.jpg", true},
        {"a City", "exchange/exif_iptc_xmp.jpg", true},
    };
    // What a rewrite may change besides the values set: the file's own
    // properties (System), the Iptc digest, where the thumbnail lies, and the
    // GPS defaults the write adds to a GPS block that lacks them.
    const std::set<std::string> rewritten = {"SourceFile", "File:CurrentIPTCDigest", "IFD1:ThumbnailOffset"};
    const std::map<std::string, std::string> gpsDefaults = {{"GPS:GPSVersionID", "2.2.0.0"},
                                                            {"GPS:GPSMapDatum", "WGS-84"}};

    int index = 0;
    for (const Image& kind : images) {
        for (const Import& import : imports) {
            SCOPED_TRACE(std::string(kind.name) + ", " + import.command);
            const std::string image = CopyFile(Fixture(kind.fixture), "img" + std::to_string(index++) + ".jpg");
            testsupport::ExifToolTags before = ExifToolTags(image);

            const Outcome r = Run({image, import.command, import.file});
            const std::string refusal = S(ResId::IDS_IMPORT_REFUSED_LINE, {std::to_string(import.cityLine), city,
                                                                           S(ResId::IDS_IMPORT_SKIP_EMPTY_IPTC)});
            if (kind.cityKept) {
                EXPECT_EQ(r.status, 0) << r.err;
                const testsupport::ExivListing listing = testsupport::ExivToolListings({image})[image];
                const auto it = listing.find("Iptc.Application2.City");
                ASSERT_NE(it, listing.end()) << "exiv2 reads no City";
                EXPECT_EQ(it->second, (std::vector<testsupport::ExivLine>{{"String", "0", ""}}));
            } else {
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_NE(r.err.find(refusal), std::string::npos) << refusal << "\nin:\n" << r.err;
            }

            testsupport::ExifToolTags after = ExifToolTags(image);
            EXPECT_EQ(after["IFD0:Artist"], "Bob");
            if (kind.cityKept) {
                EXPECT_EQ(after.count("IPTC:City"), 1u);
                EXPECT_EQ(after["IPTC:City"], "");
            } else {
                EXPECT_EQ(after.count("IPTC:City"), 0u);
            }
            for (const char* set : {"IFD0:Artist", "IPTC:City"}) {
                before.erase(set);
                after.erase(set);
            }
            for (testsupport::ExifToolTags* tags : {&before, &after}) {
                std::erase_if(*tags, [&rewritten](const auto& tag) {
                    return rewritten.count(tag.first) != 0 || tag.first.rfind("System:", 0) == 0;
                });
            }
            for (const auto& [key, value] : gpsDefaults) {
                if (before.count(key) == 0 && after.count(key) != 0) {
                    EXPECT_EQ(after[key], value) << key;
                    after.erase(key);
                }
            }
            EXPECT_EQ(Differences(before, after), "") << "tags nobody asked to change";
        }
    }
}

} // namespace

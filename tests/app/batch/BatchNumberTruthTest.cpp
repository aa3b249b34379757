// Numbers through the real program, on every road that sets a value: the
// command line, a command file, and the text, XML and workbook imports. A
// number is read whole or refused: text after it, a notation the tag's form
// does not take and more values than the tag holds are refused with the
// value and the form the tag takes, exit 1 and the image byte for byte as it
// was; a decimal comma reads as the point does, and a decimal number is
// stored exactly, as the exiv2 tool reads the bytes. And the program's own
// export of each test JPEG, imported back, leaves the file as it was.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"
#include "tests/support/Oracles.h"

#include <filesystem>

using namespace cmdtest;

namespace {

constexpr const char* kImage = "canon_eos_rebel_t4i.jpg";
// Contrast 1, DigitalZoomRatio 1/1, FocalLengthIn35mmFilm 35, a GPS block
// without AltitudeRef.
constexpr const char* kNikon = "nikon_d2h_photoshop_gps_xmp.jpg";

enum class Road { CommandLine, CommandFile, Csv, Xml, Excel };

const char* NameOf(Road road)
{
    switch (road) {
    case Road::CommandLine:
        return "command line";
    case Road::CommandFile:
        return "command file";
    case Road::Csv:
        return "ImportCSV";
    case Road::Xml:
        return "ImportXML";
    case Road::Excel:
        return "ImportExcel";
    }
    return "";
}

struct NumberCase {
    const char* name;
    const char* path;  // the tag's path
    const char* value; // as typed: one argument, one cell, one <value>
    const char* key;   // the exiv2 key
    // What the exiv2 tool reads afterwards (-Pv); null: refused, and `form`
    // is the form the refusal names.
    const char* stored;
    std::string form;
    const char* image = kImage; // the test JPEG the case edits
    // A value set first through the command line, when not null.
    const char* first = nullptr;
};

// The three exchange formats: the export verb, the import verb that reads
// its file, and the extension the export gives that file.
struct ExchangeFormat {
    const char* exportVerb;
    const char* importVerb;
    const char* extension;
};
constexpr ExchangeFormat kExchangeFormats[] = {
    {"ExportCSV", "ImportCSV", ".txt"}, {"ExportXML", "ImportXML", ".xml"}, {"ExportExcel", "ImportExcel", ".xls"}};

std::string S(unsigned id, std::initializer_list<std::string_view> values = {})
{
    return FormatResString(id, values);
}

// An XML import as the exports write it (UTF-16LE with a byte-order mark),
// one Exif value.
std::string XmlImport(const std::string& path, const std::string& value)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Export>\r\n<ExifInfo>\r\n"
                             "<Properties><tag>"
                             + path + "</tag><type>urational</type><count>1</count><value>" + value
                             + "</value></Properties>\r\n</ExifInfo>\r\n</Export>\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class BatchNumberTruth : public ProgramTest {
protected:
    // A workbook made by LibreOffice from a CSV whose two columns are text
    // cells: each value arrives as it was typed.
    std::string MakeWorkbook(const std::string& folder, const std::string& csv)
    {
        WriteFile(folder + "/Zandrel.csv", csv);
        const Outcome r = RunCaptured("/usr/bin/soffice",
                                      {"--headless", "--infilter=CSV:44,34,76,1,1/2/2/2", "--convert-to", "xls",
                                       "--outdir", folder, folder + "/Zandrel.csv"},
                                      Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Exists(folder + "/Zandrel.xls")) << r.out << r.err;
        return folder + "/Zandrel.xls";
    }

    void RunCase(const NumberCase& c, Road road, const std::string& folder)
    {
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        const std::string image = folder + "/img.jpg";
        std::filesystem::copy_file(ImageFixture(c.image), image);
        if (c.first != nullptr) {
            const Outcome set = Run({image, c.path, c.first});
            ASSERT_EQ(set.status, 0) << set.out << set.err;
        }
        // The import's row of the value: its line (the workbook's header is
        // line 1).
        int line = 1;
        std::vector<std::string> args;
        switch (road) {
        case Road::CommandLine:
            // A comma ends an unquoted value and blanks around it are no
            // value: such a value is given in quotes, as README.md says.
            args = {image, c.path,
                    std::string(c.value).find_first_not_of(' ') != std::string::npos
                            && std::string(c.value).find(',') == std::string::npos
                        ? c.value
                        : "\"" + std::string(c.value) + "\""};
            break;
        case Road::CommandFile:
            WriteFile(folder + "/cmds.txt", image + " " + c.path + " \"" + c.value + "\"\n");
            args = {folder + "/cmds.txt"};
            break;
        case Road::Csv:
            WriteFile(folder + "/import.txt", std::string("\"") + c.path + "\", \"" + c.value + "\"\r\n");
            args = {image, "ImportCSV", folder + "/import.txt"};
            break;
        case Road::Xml:
            WriteFile(folder + "/import.xml", XmlImport(c.path, c.value));
            line = 4;
            args = {image, "ImportXML", folder + "/import.xml"};
            break;
        case Road::Excel:
            args = {image, "ImportExcel",
                    MakeWorkbook(folder, std::string("Tag,ValueOfTag\n") + c.path + ",\"" + c.value + "\"\n")};
            line = 2;
            break;
        }
        const std::string before = ReadFile(image);
        const std::size_t trashed = TrashFiles().size();
        const Outcome r = Run(args);
        if (c.stored == nullptr) {
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            // The value and the form the tag takes.
            // An empty value is a missing one on the command line.
            const bool command = road == Road::CommandLine || road == Road::CommandFile;
            const std::string why =
                command && *c.value == '\0' ? Text(ResId::IDS_SYNTAX_VALUE, S(ResId::IDS_BATCH_NO_VALUE, {c.path}))
                : command ? Text(ResId::IDS_CANNOT_SET_VALUE, S(ResId::IDS_BATCH_VALUE_FORM, {c.value, c.form}))
                          : S(ResId::IDS_IMPORT_REFUSED_LINE,
                              {std::to_string(line), c.path, S(ResId::IDS_VALUE_NOT_OF_FORM, {c.value, c.form})});
            EXPECT_TRUE(Contains(r.err, why)) << "\"" << why << "\" in:\n" << r.err;
            EXPECT_TRUE(ReadFile(image) == before) << "the image changed";
            EXPECT_EQ(TrashFiles().size(), trashed);
            return;
        }
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const Outcome read =
            RunCaptured("/usr/bin/exiv2", {"-q", "-Pv", "-K", c.key, image}, Environment(), root + "/run");
        EXPECT_EQ(read.out, std::string(c.stored) + "\n") << c.key;
    }
};

TEST_F(BatchNumberTruth, NumbersAreReadWholeOnEveryRoad)
{
    const std::string integer = S(ResId::IDS_VALUE_FORM_INTEGER, {"0", "65535"});
    const std::string longInteger = S(ResId::IDS_VALUE_FORM_INTEGER, {"0", "4294967295"});
    const std::string rational = S(ResId::IDS_VALUE_FORM_RATIONAL, {"0", "4294967295"});
    const std::string altitude = S(ResId::IDS_VALUE_FORM_ALTITUDE);
    const std::string timeStamp = S(ResId::IDS_VALUE_FORM_TIME_STAMP);
    const std::string coordinate = S(ResId::IDS_VALUE_FORM_GPS_COORD);
    const std::string byte = S(ResId::IDS_VALUE_FORM_INTEGER, {"0", "255"});
    const NumberCase cases[] = {
        // Text after the number.
        {"fraction of an integer", "/Exif/Image/Orientation", "3.9", "Exif.Image.Orientation", nullptr, integer},
        {"letters after the digits", "/Exif/Image/ImageWidth", "12abc", "Exif.Image.ImageWidth", nullptr, longInteger},
        {"letters after an altitude", "/Exif/Gps/Altitude", "12abc", "Exif.GPSInfo.GPSAltitude", nullptr, altitude},
        {"letters after the seconds", "/Exif/Gps/TimeStamp", "14:30:15abc", "Exif.GPSInfo.GPSTimeStamp", nullptr,
         timeStamp},
        {"letters after the seconds of a latitude", "/Exif/Gps/Latitude", "55 45 30abc", "Exif.GPSInfo.GPSLatitude",
         nullptr, coordinate},
        // Notations the tag's form does not take.
        {"exponent for an integer", "/Exif/Image/ImageWidth", "4e+06", "Exif.Image.ImageWidth", nullptr, longInteger},
        {"hexadecimal", "/Exif/Photo/Flash", "0x10", "Exif.Photo.Flash", nullptr, integer},
        {"a number where n/d is due", "/Exif/Image/XResolution", "300", "Exif.Image.XResolution", nullptr, rational},
        {"exponent in a latitude", "/Exif/Gps/Latitude", "5.5e1", "Exif.GPSInfo.GPSLatitude", nullptr, coordinate},
        // More values than the tag holds.
        {"two values for one", "/Exif/Image/XResolution", "300/1 72/1", "Exif.Image.XResolution", nullptr, rational},
        // Stored exactly.
        {"altitude with a decimal comma", "/Exif/Gps/Altitude", "156,5", "Exif.GPSInfo.GPSAltitude", "15650/100", ""},
        {"altitude with a decimal point", "/Exif/Gps/Altitude", "156.25", "Exif.GPSInfo.GPSAltitude", "15625/100", ""},
        {"altitude with three decimals", "/Exif/Gps/Altitude", "0,125", "Exif.GPSInfo.GPSAltitude", "125/1000", ""},
        {"time stamp with a decimal comma", "/Exif/Gps/TimeStamp", "14:30:15,25", "Exif.GPSInfo.GPSTimeStamp",
         "14/1 30/1 1525/100", ""},
        {"latitude with a decimal comma", "/Exif/Gps/Latitude", "55,755", "Exif.GPSInfo.GPSLatitude", "55/1 453/10 0/1",
         ""},
        {"whole number", "/Exif/Image/ImageWidth", "4000000", "Exif.Image.ImageWidth", "4000000", ""},
        {"one pair", "/Exif/Image/XResolution", "300/1", "Exif.Image.XResolution", "300/1", ""},
        // No number at all: refused, never stored as 0, on a photo that has
        // the tag (Contrast 1, DigitalZoomRatio 1/1, FocalLengthIn35mmFilm
        // 35) and on one that lacks it.
        {"empty Contrast", "/Exif/Photo/Contrast", "", "Exif.Photo.Contrast", nullptr, integer, kNikon},
        {"blank Contrast", "/Exif/Photo/Contrast", " ", "Exif.Photo.Contrast", nullptr, integer, kNikon},
        {"comma for Contrast", "/Exif/Photo/Contrast", ",", "Exif.Photo.Contrast", nullptr, integer, kNikon},
        {"empty DigitalZoomRatio", "/Exif/Photo/DigitalZoomRatio", "", "Exif.Photo.DigitalZoomRatio", nullptr, rational,
         kNikon},
        {"blank FocalLengthIn35mmFilm", "/Exif/Photo/FocalLengthIn35mmFilm", " ", "Exif.Photo.FocalLengthIn35mmFilm",
         nullptr, integer, kNikon},
        {"empty AltitudeRef", "/Exif/Gps/AltitudeRef", "", "Exif.GPSInfo.GPSAltitudeRef", nullptr, byte, kNikon},
        {"empty Contrast on a photo without it", "/Exif/Photo/Contrast", "", "Exif.Photo.Contrast", nullptr, integer},
        {"blank latitude", "/Exif/Gps/Latitude", " ", "Exif.GPSInfo.GPSLatitude", nullptr, coordinate, kNikon},
        // GPS parts stored as typed, as their exact fractions, or refused;
        // no pair beyond 32 bits.
        {"latitude with a plus", "/Exif/Gps/Latitude", "+55.123456", "Exif.GPSInfo.GPSLatitude", "55/1 23148/3125 0/1",
         ""},
        {"latitude with eight decimals", "/Exif/Gps/Latitude", "55.12345678", "Exif.GPSInfo.GPSLatitude",
         "55/1 18518517/2500000 0/1", ""},
        {"seconds with eight decimals", "/Exif/Gps/Latitude", "55 45 21.12345678", "Exif.GPSInfo.GPSLatitude",
         "55/1 45/1 1056172839/50000000", ""},
        {"minutes of an export", "/Exif/Gps/Longitude", "0 43.56320718", "Exif.GPSInfo.GPSLongitude",
         "0/1 2178160359/50000000 0/1", ""},
        {"seconds no pair holds", "/Exif/Gps/Latitude", "55 45 21.123456789", "Exif.GPSInfo.GPSLatitude", nullptr,
         coordinate},
        {"degrees beyond 32 bits", "/Exif/Gps/Latitude", "4294967351/1 45/1 30/1", "Exif.GPSInfo.GPSLatitude", nullptr,
         coordinate},
        {"degrees beyond 64 bits", "/Exif/Gps/Latitude", "99999999999999999999/1 45/1 30/1", "Exif.GPSInfo.GPSLatitude",
         nullptr, coordinate},
        {"rational beyond 32 bits", "/Exif/Image/XResolution", "4294967351/1", "Exif.Image.XResolution", nullptr,
         rational},
        // A value that differs from the one held only past the display's
        // rounding is a change, and stored.
        {"altitude past the display's two decimals", "/Exif/Gps/Altitude", "156.504", "Exif.GPSInfo.GPSAltitude",
         "156504/1000", "", kImage, "156.5"},
        {"altitude past single precision", "/Exif/Gps/Altitude", "16777217", "Exif.GPSInfo.GPSAltitude", "16777217/1",
         "", kImage, "16777216"},
        {"time stamp past hundredths", "/Exif/Gps/TimeStamp", "12:30:15.254", "Exif.GPSInfo.GPSTimeStamp",
         "12/1 30/1 15254/1000", "", kImage, "12:30:15.25"},
        {"altitude as the pair it is stored as", "/Exif/Gps/Altitude", "156/1 m", "Exif.GPSInfo.GPSAltitude", "156/1",
         "", kImage, "156.00"},
        {"rational pair not reduced", "/Exif/Image/XResolution", "3000/10", "Exif.Image.XResolution", "3000/10", "",
         kImage, "300/1"},
        // The display form of older exports still reads.
        {"altitude as older exports wrote it", "/Exif/Gps/Altitude", "156.50 m", "Exif.GPSInfo.GPSAltitude",
         "15650/100", ""},
    };
    int n = 0;
    for (const NumberCase& c : cases) {
        for (const Road road : {Road::CommandLine, Road::CommandFile, Road::Csv, Road::Xml, Road::Excel}) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(road));
            RunCase(c, road, work + "/case" + std::to_string(n++));
        }
    }
}

// A photo's export imported into another photo gives it the same pairs, on
// each of the three roads: an altitude and a time stamp with more decimals
// than their displays show, and pairs that no decimal number gives back.
TEST_F(BatchNumberTruth, ExportsCarryExactPairsIntoAnotherPhoto)
{
    struct PairCase {
        const char* name;
        const char* altitude;  // as typed into the source photo
        const char* timeStamp; // as typed into the source photo
        const char* storedAltitude;
        const char* storedTimeStamp;
    };
    const PairCase cases[] = {
        {"decimals", "156.504", "12:30:15.254", "156504/1000", "12/1 30/1 15254/1000"},
        {"beyond single precision", "16777217", "0:0:59.996", "16777217/1", "0/1 0/1 59996/1000"},
        {"whole numbers", "156", "18:07:37", "156/1", "18/1 7/1 37/1"},
        {"pairs", "1565/10", "18:07:1/3", "1565/10", "18/1 7/1 1/3"},
    };
    const auto exiv2 = [this](const std::string& key, const std::string& image) {
        return RunCaptured("/usr/bin/exiv2", {"-q", "-Pv", "-K", key, image}, Environment(), root + "/run").out;
    };
    int n = 0;
    for (const PairCase& c : cases) {
        for (const ExchangeFormat& f : kExchangeFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + f.importVerb);
            const std::string prefix = "pairs" + std::to_string(n++);
            const std::string source = CopyImage(kImage, prefix + "_source.jpg");
            for (const auto& [path, value] :
                 {std::pair{"/Exif/Gps/Altitude", c.altitude}, std::pair{"/Exif/Gps/TimeStamp", c.timeStamp}}) {
                const Outcome set = Run({source, path, value});
                ASSERT_EQ(set.status, 0) << set.out << set.err;
            }
            ASSERT_EQ(exiv2("Exif.GPSInfo.GPSAltitude", source), std::string(c.storedAltitude) + "\n");
            const Outcome exported = Run({source, f.exportVerb});
            ASSERT_EQ(exported.status, 0) << exported.out << exported.err;
            const std::string target = CopyImage(kImage, prefix + "_target.jpg");
            const Outcome imported = Run({target, f.importVerb, source + f.extension});
            EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
            EXPECT_EQ(exiv2("Exif.GPSInfo.GPSAltitude", target), std::string(c.storedAltitude) + "\n");
            EXPECT_EQ(exiv2("Exif.GPSInfo.GPSTimeStamp", target), std::string(c.storedTimeStamp) + "\n");
            EXPECT_EQ(Tag(target, "GPSAltitude#"), Tag(source, "GPSAltitude#"));
            EXPECT_EQ(Tag(target, "GPSTimeStamp#"), Tag(source, "GPSTimeStamp#"));
        }
    }
}

// The binary numbers of the IIM, two bytes each: changed, and created where
// the file has none, on every road, as the exiv2 tool reads the bytes; a
// number beyond two bytes refused.
TEST_F(BatchNumberTruth, IptcNumbersAreWrittenOnEveryRoad)
{
    const std::string integer = S(ResId::IDS_VALUE_FORM_INTEGER, {"0", "65535"});
    const char* iptc = "iptc_icc_xmp_irb.jpg";
    const NumberCase cases[] = {
        {"record version", "/Iptc/Application/RecordVersion", "4", "Iptc.Application2.RecordVersion", "4", "", iptc},
        {"envelope version created", "/Iptc/Envelope/ModelVersion", "4", "Iptc.Envelope.ModelVersion", "4", "", iptc},
        {"file format created", "/Iptc/Envelope/FileFormat", "11", "Iptc.Envelope.FileFormat", "11", "", iptc},
        {"ARM identifier created", "/Iptc/Envelope/ARMIdentifier", "1", "Iptc.Envelope.ARMId", "1", "", iptc},
        {"preview version created", "/Iptc/Application/PreviewVersion", "258", "Iptc.Application2.PreviewVersion",
         "258", "", iptc},
        {"record version beyond two bytes", "/Iptc/Application/RecordVersion", "65536",
         "Iptc.Application2.RecordVersion", nullptr, integer, iptc},
    };
    int n = 0;
    for (const NumberCase& c : cases) {
        for (const Road road : {Road::CommandLine, Road::CommandFile, Road::Csv, Road::Xml, Road::Excel}) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(road));
            RunCase(c, road, work + "/iptc" + std::to_string(n++));
        }
    }
}

// An export of a photo whose Iptc holds numbers, imported into a photo
// without Iptc: the numbers are created as the export gave them.
TEST_F(BatchNumberTruth, IptcNumbersOfAnExportImportIntoAnotherPhoto)
{
    const std::string source = CopyFile(ImageFixture("iptc_icc_xmp_irb.jpg"), "source.jpg");
    ASSERT_EQ(Run({source, "/Iptc/Application/RecordVersion", "4"}).status, 0);
    ASSERT_EQ(Run({source, "/Iptc/Envelope/FileVersion", "3"}).status, 0);
    for (const ExchangeFormat& f : kExchangeFormats) {
        SCOPED_TRACE(f.importVerb);
        const Outcome exported = Run({source, f.exportVerb});
        ASSERT_EQ(exported.status, 0) << exported.err;
        const std::string target = CopyFile(ImageFixture(kImage), std::string("target_") + f.importVerb + ".jpg");
        const Outcome imported = Run({target, f.importVerb, source + f.extension});
        EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"Iptc.Application2.RecordVersion", "4"},
                                         {"Iptc.Envelope.FileVersion", "3"}}) {
            const Outcome read =
                RunCaptured("/usr/bin/exiv2", {"-q", "-Pv", "-K", key, target}, Environment(), root + "/run");
            EXPECT_EQ(read.out, value + "\n") << key;
        }
    }
}

// The program's own export of each test JPEG, imported back: nothing in it
// is refused and the file keeps every byte.
TEST_F(BatchNumberTruth, OwnExportsImportBackWithoutARewrite)
{
    std::vector<std::string> images;
    for (const auto& entry : std::filesystem::directory_iterator(Fixture("images/jpeg"))) {
        if (entry.path().extension() == ".jpg") {
            images.push_back(entry.path().filename().string());
        }
    }
    std::sort(images.begin(), images.end());
    ASSERT_FALSE(images.empty());
    for (const std::string& name : images) {
        for (const ExchangeFormat& f : kExchangeFormats) {
            SCOPED_TRACE(name + ", " + f.importVerb);
            const std::string image = CopyFile(Fixture("images/jpeg/" + name), std::string(f.exportVerb) + "_" + name);
            const Outcome exported = Run({image, f.exportVerb});
            ASSERT_EQ(exported.status, 0) << exported.err;
            const std::string before = ReadFile(image);
            const std::size_t trashed = TrashFiles().size();
            const Outcome imported = Run({image, f.importVerb, image + f.extension});
            EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
            EXPECT_TRUE(ReadFile(image) == before) << "the image was rewritten";
            EXPECT_EQ(TrashFiles().size(), trashed);
        }
    }
}

} // namespace

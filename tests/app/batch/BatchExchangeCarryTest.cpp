// Every value a photo holds goes through the program's exports into another
// photo as the same bytes, or is named by the export: texts with a NUL byte
// inside (an Iptc text, Exif's copyright of two parts), Iptc dates, times
// and numbers the program cannot read as such, and GPS coordinates whose
// decimal text would give other pairs. Read back with the exiv2 library, a
// byte read of the Iptc block and ExifTool. And a text file that is not
// UTF-8, or an XML value marked base64 that is not, is refused with its line
// and every image left as it was.
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"
#include "tests/support/Oracles.h"

#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <map>
#include <optional>

using namespace cmdtest;

namespace {

constexpr const char* kSource = "iptc_icc_xmp_irb.jpg";
constexpr const char* kTarget = "canon_eos_rebel_t4i.jpg";

std::string S(unsigned id, std::initializer_list<std::string_view> values = {})
{
    return FormatResString(id, values);
}

// The data of the first Iptc record (record, dataset) of the file's
// Photoshop block, as stored; nothing when the file has none.
std::optional<std::string> IptcRecordBytes(const std::string& file, int record, int dataset)
{
    const std::string bytes = ReadFile(file);
    const std::size_t block = bytes.find(std::string("Photoshop 3.0", 14));
    if (block == std::string::npos) {
        return std::nullopt;
    }
    const std::string marker{'\x1C', static_cast<char>(record), static_cast<char>(dataset)};
    const std::size_t at = bytes.find(marker, block);
    if (at == std::string::npos || at + 5 > bytes.size()) {
        return std::nullopt;
    }
    const std::size_t length =
        static_cast<unsigned char>(bytes[at + 3]) << 8 | static_cast<unsigned char>(bytes[at + 4]);
    return bytes.substr(at + 5, length);
}

// An Exif datum's bytes as the exiv2 library reads them (an Ascii text with
// its terminator); nothing when the file has none.
std::optional<std::string> ExifBytes(const std::string& file, const std::string& key)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
    if (it == image->exifData().end()) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(it->size()), '\0');
    it->copy(reinterpret_cast<Exiv2::byte*>(&bytes[0]), Exiv2::littleEndian);
    return bytes;
}

// One value of a photo, as the case sets it with the exiv2 library.
struct Held {
    const char* key; // exiv2's key
    std::string bytes;
    // The tag's path, which an export that cannot carry the value names.
    const char* path;
    // Whether the text file and the workbook carry it (the XML form carries
    // every value).
    bool inTextForms;
};

struct Photo {
    const char* name;
    std::vector<Held> values;
};

void SetValues(const std::string& file, const std::vector<Held>& values)
{
    testsupport::EditWithExiv2(file, [&](Exiv2::Image& image) {
        for (const Held& v : values) {
            const auto* data = reinterpret_cast<const Exiv2::byte*>(v.bytes.data());
            const long size = static_cast<long>(v.bytes.size());
            const std::string key = v.key;
            if (key.rfind("Iptc.", 0) == 0) {
                // The bytes as they are: exiv2 encodes a value of any type by
                // its bytes.
                Exiv2::DataValue value(Exiv2::undefined);
                value.read(data, size, Exiv2::bigEndian);
                image.iptcData()[key].setValue(&value);
            } else if (key == "Exif.Image.Copyright") {
                Exiv2::AsciiValue value;
                value.read(v.bytes);
                image.exifData()[key].setValue(&value);
            } else {
                Exiv2::URationalValue value;
                value.read(v.bytes);
                image.exifData()[key].setValue(&value);
            }
        }
    });
}

// The value as the file holds it: the Iptc record's data, the Exif datum's
// bytes (a rational as exiv2 prints its pairs).
std::optional<std::string> Stored(const std::string& file, const Held& v)
{
    const std::string key = v.key;
    if (key.rfind("Iptc.", 0) == 0) {
        const Exiv2::IptcKey iptc(key);
        return IptcRecordBytes(file, iptc.record(), iptc.tag());
    }
    if (key == "Exif.Image.Copyright") {
        return ExifBytes(file, key);
    }
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
    return it == image->exifData().end() ? std::nullopt : std::optional<std::string>(it->toString());
}

const std::string kCopyright("photographer\0editor", 19);

const Photo kPhotos[] = {
    {"texts with a NUL byte, numbers of one byte, coordinates",
     {{"Iptc.Application2.City", std::string("a\0b", 3), "/Iptc/Application/City", false},
      {"Exif.Image.Copyright", kCopyright, "/Exif/Image/Copyright", false},
      {"Iptc.Application2.DateCreated", "20240100", "/Iptc/Application/DateCreated", true},
      {"Iptc.Application2.TimeCreated", "1230", "/Iptc/Application/TimeCreated", true},
      {"Iptc.Application2.RecordVersion", std::string("\x04", 1), "/Iptc/Application/RecordVersion", true},
      {"Exif.GPSInfo.GPSLatitude", "55/1 45/1 2112/100", "/Exif/Gps/Latitude", true},
      {"Exif.GPSInfo.GPSLongitude", "56/1 9359705/1000000 0/1", "/Exif/Gps/Longitude", true}}},
    {"a date of seven bytes, an hour past the day, a number of three bytes",
     {{"Iptc.Application2.DateCreated", "2024013", "/Iptc/Application/DateCreated", true},
      {"Iptc.Application2.TimeCreated", "250000+0000", "/Iptc/Application/TimeCreated", true},
      {"Iptc.Application2.RecordVersion", std::string("\0\x04\0", 3), "/Iptc/Application/RecordVersion", true}}},
    {"letters for a date, a time without zone",
     {{"Iptc.Application2.DateCreated", "ABCDEFGH", "/Iptc/Application/DateCreated", true},
      {"Iptc.Application2.TimeCreated", "123015", "/Iptc/Application/TimeCreated", true}}},
    {"a date of zeros", {{"Iptc.Application2.DateCreated", "00000000", "/Iptc/Application/DateCreated", true}}},
};

struct ExchangeFormat {
    const char* exportVerb;
    const char* importVerb;
    const char* extension;
    bool textForm; // a text file or a workbook: no form for a NUL byte
};
constexpr ExchangeFormat kFormats[] = {{"ExportCSV", "ImportCSV", ".txt", true},
                                       {"ExportXML", "ImportXML", ".xml", false},
                                       {"ExportExcel", "ImportExcel", ".xls", true}};

class BatchExchangeCarry : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The values crafted here are ones exiv2 warns of when it reads them.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    }
};

TEST_F(BatchExchangeCarry, EveryValueArrivesAsItsBytesOrIsNamed)
{
    int n = 0;
    for (const Photo& photo : kPhotos) {
        for (const ExchangeFormat& f : kFormats) {
            SCOPED_TRACE(std::string(photo.name) + ", " + f.exportVerb);
            const std::string prefix = "carry" + std::to_string(n++);
            const std::string source = CopyImage(kSource, prefix + "_source.jpg");
            SetValues(source, photo.values);
            for (const Held& v : photo.values) {
                const std::optional<std::string> held = Stored(source, v);
                ASSERT_TRUE(held.has_value()) << v.key;
                if (std::string(v.key).rfind("Exif.GPSInfo", 0) != 0) {
                    ASSERT_EQ(held->substr(0, v.bytes.size()), v.bytes) << v.key;
                }
            }
            const std::string sourceBytes = ReadFile(source);

            // The export: a value its file cannot carry is named with why,
            // and the job does not succeed; the file holds the others.
            const Outcome exported = Run({source, f.exportVerb});
            std::size_t leftOut = 0;
            for (const Held& v : photo.values) {
                const bool named = Contains(exported.out + exported.err,
                                            std::string("  ") + v.path + ": " + S(ResId::IDS_EXPORT_NUL_IN_TEXT));
                const bool expected = f.textForm && !v.inTextForms;
                EXPECT_EQ(named, expected) << v.path << "\n" << exported.out << exported.err;
                leftOut += expected ? 1 : 0;
            }
            if (leftOut == 0) {
                EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
            } else {
                EXPECT_EQ(exported.status, 1);
                EXPECT_TRUE(
                    Contains(exported.out + exported.err, S(ResId::IDS_VALUES_NOT_WRITTEN, {std::to_string(leftOut)})))
                    << exported.out << exported.err;
            }
            EXPECT_EQ(ReadFile(source), sourceBytes);

            // Its own export read back into the photo changes nothing: no
            // rewrite, nothing in the Trash.
            const std::string exportFile = source + f.extension;
            const std::size_t trashed = TrashFiles().size();
            const Outcome again = Run({source, f.importVerb, exportFile});
            EXPECT_EQ(again.status, 0) << again.out << again.err;
            EXPECT_EQ(ReadFile(source), sourceBytes);
            EXPECT_EQ(TrashFiles().size(), trashed);

            // Into another photo: the same bytes, or (a value the export
            // named) the other photo's own.
            const std::string target = CopyImage(kTarget, prefix + "_target.jpg");
            std::map<std::string, std::optional<std::string>> before;
            for (const Held& v : photo.values) {
                before[v.key] = Stored(target, v);
            }
            const Outcome imported = Run({target, f.importVerb, exportFile});
            EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
            for (const Held& v : photo.values) {
                const bool carried = !f.textForm || v.inTextForms;
                EXPECT_EQ(Stored(target, v), carried ? Stored(source, v) : before[v.key]) << v.key;
            }
            // ExifTool reads the Iptc values of the two photos alike.
            if (f.textForm) {
                continue;
            }
            for (const char* tag : {"IPTC:City#", "IPTC:DateCreated#", "IPTC:TimeCreated#",
                                    "IPTC:ApplicationRecordVersion#", "GPSLatitude#", "GPSLongitude#"}) {
                EXPECT_EQ(Tag(target, tag), Tag(source, tag)) << tag;
            }
        }
    }
}

// A three-byte record version set to 4 through the command line is a
// change: the dataset becomes the two bytes of 4. Set again, it is none.
TEST_F(BatchExchangeCarry, NoChangeIsJudgedOnTheStoredBytes)
{
    const std::string image = CopyImage(kSource, "three_bytes.jpg");
    SetValues(image, {{"Iptc.Application2.RecordVersion", std::string("\0\x04\0", 3), "", true}});
    const Outcome set = Run({image, "/Iptc/Application/RecordVersion", "4"});
    EXPECT_EQ(set.status, 0) << set.out << set.err;
    EXPECT_EQ(IptcRecordBytes(image, 2, 0), std::string("\0\x04", 2));
    const std::string bytes = ReadFile(image);
    const Outcome again = Run({image, "/Iptc/Application/RecordVersion", "4"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(ReadFile(image), bytes);
    // The stored bytes given back as they are.
    const Outcome back = Run({image, "/Iptc/Application/RecordVersion", "<bytes 00 04 00>"});
    EXPECT_EQ(back.status, 0) << back.out << back.err;
    EXPECT_EQ(IptcRecordBytes(image, 2, 0), std::string("\0\x04\0", 3));
}

// A text file in the Windows code page (as a spreadsheet program on Windows
// saves one), a command file in it, UTF-16, and a value marked base64 that is
// not: refused with the line and why, every image byte for byte as it was.
TEST_F(BatchExchangeCarry, ATextInAnotherEncodingIsRefusedWithItsLine)
{
    const std::string image = CopyImage(kTarget, "image.jpg");
    const std::string bytes = ReadFile(image);
    // "Москва" and "Иван" in cp1251.
    const std::string moscow = "\xCC\xEE\xF1\xEA\xE2\xE0";
    const std::string ivan = "\xC8\xE2\xE0\xED";
    const std::string csv = work + "/cp1251.txt";
    WriteFile(csv, "\"/Exif/Image/Make\", \"Canon\"\r\n\"/Iptc/Application/City\", \"" + moscow
                       + "\"\r\n\"/Exif/Image/Artist\", \"" + ivan + "\"\r\n");
    const std::string commands = work + "/cp1251_commands.txt";
    WriteFile(commands, image + " /Exif/Image/Make Canon\n" + image + " /Exif/Image/Artist " + ivan + "\n");
    const std::string utf16 = work + "/utf16.txt";
    WriteFile(utf16, std::string("\xFF\xFE\"\0/\0", 6));
    const std::string xml = work + "/not_base64.xml";
    {
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Export>\r\n<ExifInfo>\r\n"
                                 "<Properties><tag>/Exif/Image/Artist</tag><type>ascii</type><count>3</count>"
                                 "<value encoding=\"base64\">!!!</value></Properties>\r\n</ExifInfo>\r\n</Export>\r\n";
        std::string utf16le = "\xFF\xFE";
        for (const char c : text) {
            utf16le += c;
            utf16le += '\0';
        }
        WriteFile(xml, utf16le);
    }
    struct Refusal {
        const char* name;
        std::vector<std::string> args;
        std::string why;
    };
    const Refusal cases[] = {
        {"cp1251 text import",
         {image, "ImportCSV", csv},
         S(ResId::IDS_TEXT_FILE_NOT_UTF8, {csv, "2", "CC EE F1 EA E2 E0"})},
        {"cp1251 command file", {commands}, S(ResId::IDS_TEXT_FILE_NOT_UTF8, {commands, "2", "C8 E2 E0 ED"})},
        {"UTF-16 text import", {image, "ImportCSV", utf16}, S(ResId::IDS_TEXT_FILE_UTF16, {utf16, "UTF-16LE"})},
        {"not base64", {image, "ImportXML", xml}, S(ResId::IDS_IMPORT_XML_NOT_BASE64, {xml, "4", "<value>"})},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = Run(c.args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out + r.err, c.why)) << r.out << r.err;
        EXPECT_EQ(ReadFile(image), bytes);
        EXPECT_TRUE(TrashFiles().empty());
    }
    // The same texts in UTF-8, with its byte-order mark or without, are taken.
    WriteFile(csv, "\xEF\xBB\xBF\"/Iptc/Application/City\", \"Москва\"\r\n");
    EXPECT_EQ(Run({image, "ImportCSV", csv}).status, 0);
    EXPECT_EQ(Tag(image, "IPTC:City"), "Москва");
    WriteFile(commands, image + " /Exif/Image/Artist Иван\n");
    EXPECT_EQ(Run({commands}).status, 0);
    EXPECT_EQ(Tag(image, "Artist"), "Иван");
}

} // namespace

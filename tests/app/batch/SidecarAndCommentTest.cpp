// XMP sidecars and comments in other scripts, through the real program: a
// sidecar takes its own exports back without a byte changed and shows its
// dates as the camera's file of the same shot does; a UserComment in Cyrillic
// (or any Unicode text) is written in the character code that holds it, in
// the byte order of the file, as ExifTool, the exiv2 library and our own
// reader read it back.
#include "BatchTestSupport.h"

#include <exiv2/exiv2.hpp>

#include <map>
#include <sstream>

using namespace cmdtest;

namespace {

class SidecarAndComment : public ProgramTest {
protected:
    // The (tag path → value) lines of the program's text export of `path`.
    std::map<std::string, std::string> TextExport(const std::string& path)
    {
        const Outcome r = Run({path, "ExportCSV"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> values;
        std::istringstream lines(ReadFile(path + ".txt"));
        for (std::string line; std::getline(lines, line);) {
            // "path", "value"\r
            const std::size_t comma = line.find("\", \"");
            if (line.size() > 2 && line.front() == '"' && comma != std::string::npos) {
                values[line.substr(1, comma - 1)] = line.substr(comma + 4, line.size() - comma - 6);
            }
        }
        return values;
    }

    std::string ExifToolTag(const std::string& path, const std::string& tag)
    {
        const Outcome r = RunCaptured("/usr/bin/exiftool", {"-s3", "-" + tag, path}, Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.empty() ? std::string() : r.out.substr(0, r.out.size() - 1);
    }
};

struct RoundTrip {
    const char* exportVerb;
    const char* importVerb;
    const char* extension;
};

// A sidecar's own export imported again, three times over: the sidecar keeps
// every byte, its packet wrapper (or its lack of one) included.
TEST_F(SidecarAndComment, SidecarTakesItsOwnExportsBackByteForByte)
{
    const RoundTrip trips[] = {
        {"ExportXML", "ImportXML", ".xml"},
        {"ExportCSV", "ImportCSV", ".txt"},
        {"ExportExcel", "ImportExcel", ".xls"},
    };
    for (const char* sidecar : {"sidecars/shot_exiftool.xmp", "sidecars/shot_adobe.xmp"}) {
        for (const RoundTrip& trip : trips) {
            SCOPED_TRACE(std::string(sidecar) + " " + trip.importVerb);
            const std::string path = Copy(sidecar, "IMG_0001.xmp");
            const std::string original = ReadFile(path);
            const Outcome exported = Run({path, trip.exportVerb});
            ASSERT_EQ(exported.status, 0) << exported.err;
            for (int round = 0; round < 3; ++round) {
                const Outcome imported = Run({path, trip.importVerb, path + trip.extension});
                EXPECT_EQ(imported.status, 0) << imported.err;
                EXPECT_EQ(ReadFile(path), original) << "round " << round;
            }
        }
    }
}

// exiv2 gives a sidecar's Exif dates in the reading machine's time zone and
// their fractions in nanoseconds; the export shows them as the XMP writes
// them, as the JPEG of the same shot holds them.
TEST_F(SidecarAndComment, SidecarDatesAreThoseOfTheCamerasFile)
{
    const std::map<std::string, std::string> jpeg = TextExport(Copy("sidecars/shot.jpg", "IMG_0002.jpg"));
    const std::map<std::string, std::string> sidecar = TextExport(Copy("sidecars/shot_adobe.xmp", "IMG_0002.xmp"));
    for (const char* tag : {"/Exif/Image/DateTime", "/Exif/Photo/DateTimeOriginal", "/Exif/Photo/DateTimeDigitized",
                            "/Exif/Photo/SubSecTimeOriginal", "/Exif/Photo/SubSecTimeDigitized"}) {
        SCOPED_TRACE(tag);
        ASSERT_EQ(sidecar.count(tag), 1u);
        EXPECT_EQ(sidecar.at(tag), jpeg.count(tag) ? jpeg.at(tag) : "(not in the JPEG)");
    }
    EXPECT_EQ(sidecar.at("/Exif/Image/DateTime"), "11/12/2015 19:31:21");
    EXPECT_EQ(sidecar.at("/Exif/Photo/SubSecTimeOriginal"), "52");
    // The same in another time zone: the shot's local time as written.
    const Outcome r = Run({work + "/IMG_0002.xmp", "ExportCSV"}, RunOptions{0, {"TZ=Asia/Tokyo"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(work + "/IMG_0002.xmp.txt").find("\"/Exif/Photo/DateTimeOriginal\", \"11/12/2015 19:31:21\""),
              std::string::npos);
}

struct CommentCase {
    const char* image; // a little-endian and a big-endian Exif
    const char* text;
    Exiv2::CommentValue::CharsetId charset;
};

// The comment is written in the character code that holds it, UCS-2 in the
// file's byte order for any text beyond ASCII.
TEST_F(SidecarAndComment, UserCommentTakesAnyText)
{
    const CommentCase cases[] = {
        {"canon_eos_rebel_t4i.jpg", "Тест", Exiv2::CommentValue::unicode},
        {"nikon_d70s_2099.jpg", "Тест", Exiv2::CommentValue::unicode},
        {"casio_ex_z70.jpg", "Привет мир: ünïcødé ✓", Exiv2::CommentValue::unicode},
        {"canon_eos_rebel_t4i.jpg", "plain words", Exiv2::CommentValue::ascii},
        {"nikon_d70s_2099.jpg", "plain words", Exiv2::CommentValue::ascii},
    };
    int number = 0;
    for (const CommentCase& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + c.text);
        const std::string path = CopyImage(c.image, "c" + std::to_string(++number) + ".jpg");
        const Outcome r = Run({path, "Exif/Photo/UserComment", c.text});
        ASSERT_EQ(r.status, 0) << r.err;
        // ExifTool.
        EXPECT_EQ(ExifToolTag(path, "UserComment"), c.text);
        // The exiv2 library, which reads UCS-2 in the file's byte order.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
        ASSERT_NE(it, image->exifData().end());
        const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&it->value());
        ASSERT_NE(comment, nullptr);
        EXPECT_EQ(comment->charsetId(), c.charset);
        EXPECT_EQ(comment->comment(), c.text);
        // Our own reader.
        EXPECT_EQ(TextExport(path)["/Exif/Photo/UserComment"], c.text);
    }
}

} // namespace

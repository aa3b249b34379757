// What the batch imports and the tag edit write, through the program with
// ExifTool reading the results: the rows of a repeatable Iptc dataset become
// its values (an image's own export brings nothing twice), the tag edit adds
// a value after the old ones, and the aperture computed from the f-number is
// never written unless it was changed.
#include "BatchTestSupport.h"

using namespace cmdtest;

namespace {

class ImportFidelity : public ProgramTest {
protected:
    // Exports `source` in a format and imports that file into `target`.
    void ExportImport(const std::string& format, const std::string& source, const std::string& target)
    {
        const std::string extension = format == "XML" ? ".xml" : format == "CSV" ? ".txt" : ".xls";
        Outcome r = Run({source, "Export" + format});
        ASSERT_EQ(r.status, 0) << format << r.err;
        r = Run({target, "Import" + format, source + extension});
        ASSERT_EQ(r.status, 0) << format << r.err;
    }
};

TEST_F(ImportFidelity, RowsOfARepeatableDatasetBecomeItsValues)
{
    // keywords.jpg holds the keywords alpha and beta; exif_iptc_xmp.jpg holds
    // alpha, beta and "gamma ray" and the By-line "Ann O'Neil".
    struct Case {
        const char* name;
        const char* source;
        const char* target;
        const char* keywords; // as ExifTool lists them
    };
    const Case cases[] = {
        {"own export", "commands/keywords.jpg", "commands/keywords.jpg", "[\"alpha\",\"beta\"]"},
        {"one more", "exchange/exif_iptc_xmp.jpg", "commands/keywords.jpg", "[\"alpha\",\"beta\",\"gamma ray\"]"},
        {"one less", "commands/keywords.jpg", "exchange/exif_iptc_xmp.jpg", "[\"alpha\",\"beta\"]"},
    };
    for (const char* format : {"XML", "CSV", "Excel"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format) + ", " + c.name);
            const std::string source = Copy(c.source, std::string(format) + "-source.jpg");
            const std::string target = Copy(c.target, std::string(format) + "-target.jpg");
            ExportImport(format, source, target);
            const std::string after = ExifTool(target);
            EXPECT_TRUE(Contains(after, "\"IPTC:Keywords\": " + std::string(c.keywords) + ",")) << after;
            const bool byLine = std::string(c.source) == "exchange/exif_iptc_xmp.jpg"
                                || std::string(c.target) == "exchange/exif_iptc_xmp.jpg";
            // A dataset the rows do not name stays as it was.
            EXPECT_EQ(Contains(after, "\"IPTC:By-line\": \"Ann O'Neil\""), byLine) << after;
        }
    }
}

TEST_F(ImportFidelity, TagEditAddsAKeywordAfterTheOldOnes)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    ASSERT_EQ(Run({image, "Iptc/Application/Keywords", "gamma,", "Iptc/Application/Keywords", "delta"}).status, 0);
    EXPECT_TRUE(Contains(ExifTool(image), "\"IPTC:Keywords\": [\"alpha\",\"beta\",\"gamma\",\"delta\"],"));
}

// samsung_uca501_no_mn.jpg has an FNumber (3.2) and no ApertureValue: the
// program shows and exports an aperture computed from the f-number.
TEST_F(ImportFidelity, ComputedApertureIsWrittenOnlyWhenChanged)
{
    const std::string fixture = "images/jpeg/samsung_uca501_no_mn.jpg";
    ASSERT_FALSE(Contains(ExifTool(Fixture(fixture)), "\"ExifIFD:ApertureValue\""));
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> jobs; // %s: the image
        bool written;
    };
    const Case cases[] = {
        {"XML round trip", {{"%s", "ExportXML"}, {"%s", "ImportXML", "%s.xml"}}, false},
        {"text round trip", {{"%s", "ExportCSV"}, {"%s", "ImportCSV", "%s.txt"}}, false},
        {"workbook round trip", {{"%s", "ExportExcel"}, {"%s", "ImportExcel", "%s.xls"}}, false},
        {"edit of another tag", {{"%s", "Exif/Image/Artist", "x"}}, false},
        {"edit to another aperture", {{"%s", "Exif/Photo/Aperture", "56/10"}}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = Copy(fixture, "aperture-" + std::to_string(n++) + ".jpg");
        for (std::vector<std::string> job : c.jobs) {
            for (std::string& arg : job) {
                if (arg.rfind("%s", 0) == 0) {
                    arg = image + arg.substr(2);
                }
            }
            const Outcome r = Run(job);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        const std::string after = ExifTool(image);
        EXPECT_EQ(Contains(after, "\"ExifIFD:ApertureValue\""), c.written) << after;
        if (c.written) {
            EXPECT_TRUE(Contains(after, "\"ExifIFD:ApertureValue\": 5.6")) << after;
        }
    }
}

} // namespace

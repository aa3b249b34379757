// Real images through the three formats: export, import and write leave every
// tag of the file as it was; an export edited on one tag changes exactly that
// tag. ExifTool reads the files before and after.
#include "tests/metadata/exchange/ExchangeTestSupport.h"
#include "tests/support/Oracles.h"

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiResults.h"
#include "metadata/odbc/Odbc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

using namespace ZEVUza;
using namespace ExchangeTest;

namespace {

using Tags = std::map<std::string, std::string>;

// `exiftool -j -G1 -a` of a file, one entry per "group:tag", without the
// file-system facts and ExifTool's own version.
Tags ExifToolTags(const std::string& path)
{
    // Reads exiftool's JSON output line by line, with no JSON parser: in a line such as
    // `"IPTC:Headline": "Test of printer",` the key is the text between the first quote and `": `,
    // and the value is the raw rest of the line, trailing comma included.
    Tags tags;
    const testsupport::ShellResult run =
        testsupport::RunShell("exiftool -j -G1 -a " + testsupport::ShellQuote(path) + " 2>&1");
    const std::string& output = run.out;
    // stderr is merged into the output, so a failing exiftool run shows its message here.
    EXPECT_EQ(run.status, 0) << output;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        if (end == std::string::npos) {
            end = output.size();
        }
        const std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t open = line.find('"');
        const std::size_t close = open == std::string::npos ? open : line.find("\": ", open + 1);
        if (close == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(open + 1, close - open - 1);
        // The file name, file-system dates and the ExifTool version differ between copies of one
        // image, so these keys would always show up as differences.
        if (key == "SourceFile" || key.rfind("System:", 0) == 0 || key.rfind("ExifTool:", 0) == 0) {
            continue;
        }
        tags[key] = line.substr(close + 3);
    }
    // More than five tags shows that exiftool actually read image metadata and not just an error.
    EXPECT_GT(tags.size(), 5u) << output;
    return tags;
}

// The entries that differ between two readings: "key: before -> after".
std::vector<std::string> Differences(const Tags& before, const Tags& after)
{
    // Both maps are sorted by key, so changed and removed keys come first in key order, then new
    // keys in key order.
    std::vector<std::string> out;
    for (const auto& [key, value] : before) {
        const auto it = after.find(key);
        if (it == after.end()) {
            out.push_back(key + ": " + value + " -> (gone)");
        } else if (it->second != value) {
            out.push_back(key + ": " + value + " -> " + it->second);
        }
    }
    for (const auto& [key, value] : after) {
        if (before.find(key) == before.end()) {
            out.push_back(key + ": (new) -> " + value);
        }
    }
    return out;
}

enum class Format { Xml, Text, ExcelTall, ExcelWide };

// The returned name is both the exchange file's extension and part of the folder and test names.
const char* FormatName(Format format)
{
    switch (format) {
    case Format::Xml:
        return "xml";
    case Format::Text:
        return "txt";
    case Format::ExcelTall:
        return "tall.xls";
    case Format::ExcelWide:
        return "wide.xls";
    }
    return "?";
}

// Each parameter is a format and a fixture path relative to ZANDREL_TEST_DATA.
class RoundTrip : public ::testing::TestWithParam<std::tuple<Format, const char*>> {
protected:
    CImiPtr<CImiImage> Open(const std::string& path)
    {
        // hr starts as E_FAIL, so an OpenImage that never sets it still fails the check.
        HRESULT hr = E_FAIL;
        CImiPtr<CImiImage> image = registry->OpenImage(path, &hr);
        EXPECT_EQ(hr, S_OK) << path;
        if (image) {
            // The metadata is read at once, so Export and Import act on the file's tags.
            EXPECT_EQ(image->ReadMetadata(), S_OK) << path;
        }
        return image;
    }
    HRESULT Export(CImiImage& image, Format format, const std::string& path)
    {
        switch (format) {
        case Format::Xml:
            return image.ExportXmlFile(path.c_str());
        case Format::Text:
            return image.ExportTextFile(path.c_str());
        case Format::ExcelTall:
            // The second argument picks the layout: false gives the tall sheet, true the wide one.
            return image.ExportExcelFile(path.c_str(), false);
        case Format::ExcelWide:
            return image.ExportExcelFile(path.c_str(), true);
        }
        return E_FAIL;
    }
    HRESULT Import(CImiImage& image, Format format, const std::string& path)
    {
        switch (format) {
        case Format::Xml:
            return image.ImportXmlFile(path.c_str());
        case Format::Text:
            return image.ImportTextFile(path.c_str());
        case Format::ExcelTall:
        // Both workbook layouts go through the one Excel import.
        case Format::ExcelWide:
            return image.ImportExcelFile(path.c_str());
        }
        return E_FAIL;
    }
    // Changes the value of one tag in an exported file.
    void Edit(Format format, const std::string& path, const std::string& tagPath, const std::string& from,
              const std::string& to)
    {
        // The XML export is UTF-16LE, so the ASCII needle and replacement are widened byte by
        // byte. Only the first matching value element is replaced, and tagPath plays no part here.
        if (format == Format::Xml) {
            // UTF-16LE: widen both texts.
            std::string bytes = ReadFile(path);
            auto wide = [](const std::string& text) {
                std::string out;
                for (char c : text) {
                    out += c;
                    out += '\0';
                }
                return out;
            };
            const std::string needle = wide("<value>" + from + "</value>");
            const std::size_t at = bytes.find(needle);
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, needle.size(), wide("<value>" + to + "</value>"));
            WriteFile(path, bytes);
            return;
        }
        if (format == Format::Text) {
            std::string text = ReadFile(path);
            // Text lines have the form `"path", "value"`, so this matches only the value on that
            // tag's line.
            const std::string needle = "\"" + tagPath + "\", \"" + from + "\"";
            const std::size_t at = text.find(needle);
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, needle.size(), "\"" + tagPath + "\", \"" + to + "\"");
            WriteFile(path, text);
            return;
        }
        // Workbooks: read every row and column, write the sheet anew with the one cell changed.
        COdbcSystem system;
        ASSERT_TRUE(system.Init());
        COdbcDatabase db(&system);
        ASSERT_TRUE(db.Open(nullptr, ExcelConnectString(path, false), "", "", 0));
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> rows;
        {
            COdbcRecordset rs(&db);
            // The sheet is named Zandrel; every column name and every cell is read as a string.
            ASSERT_TRUE(rs.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0));
            for (int i = 0; i < rs.GetFieldCount(); ++i) {
                std::string name;
                rs.GetFieldName(i, name);
                names.push_back(name);
            }
            for (; !rs.IsEOF(); rs.MoveNext()) {
                std::vector<std::string> row;
                for (int i = 0; i < rs.GetFieldCount(); ++i) {
                    std::string cell;
                    rs.GetFieldString(i, cell);
                    row.push_back(cell);
                }
                rows.push_back(row);
            }
        }
        bool edited = false;
        for (auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                // In the tall layout, column 0 holds the path and column 1 the value. In the wide
                // layout, the cell is whichever one sits under the column named by tagPath, in any
                // row.
                const bool tagCell =
                    format == Format::ExcelTall ? row[0] == tagPath && i == 1 : names[i] == tagPath && true;
                // Every matching cell gets the new value, not only the first.
                if (tagCell && row[i] == from) {
                    row[i] = to;
                    edited = true;
                }
            }
        }
        ASSERT_TRUE(edited);
        // The sheet is dropped and rebuilt with every column as TEXT, quoted through SqlName and
        // SqlText, and the rows go back in the order they were read.
        ASSERT_TRUE(db.Execute("DROP TABLE [Zandrel]", dbcForwardReadOnly, 0));
        std::string create = "CREATE TABLE Zandrel (";
        for (std::size_t i = 0; i < names.size(); ++i) {
            create += (i > 0 ? ", " : "") + SqlName(names[i]) + " TEXT";
        }
        ASSERT_TRUE(db.Execute(create + ")", dbcForwardReadOnly, 0));
        for (const auto& row : rows) {
            std::string insert = "INSERT INTO Zandrel VALUES (";
            for (std::size_t i = 0; i < row.size(); ++i) {
                insert += (i > 0 ? ", '" : "'") + SqlText(row[i]) + "'";
            }
            ASSERT_TRUE(db.Execute(insert + ")", dbcForwardReadOnly, 0));
        }
        db.Close();
    }

    // The registry is built with each test object, and OpenImage goes through it.
    CStandardRegistry registry;
};

TEST_P(RoundTrip, ExportImportWriteKeepsEveryTagAndOneEditChangesOneTag)
{
    const Format format = std::get<0>(GetParam());
    const std::string fixture = std::get<1>(GetParam());
    // One folder per format and fixture stem, for example roundtrip-xml-exif_iptc_xmp, so the
    // instances never share files.
    const std::string folder = NewFolder(std::string("roundtrip-") + FormatName(format) + "-"
                                         + std::filesystem::path(fixture).stem().string());
    const std::string original = folder + "/image.jpg";
    std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/" + fixture, original);
    // Write permission is added so the copy is writable even when the fixture file is not.
    std::filesystem::permissions(original, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    const Tags before = ExifToolTags(original);
    const std::string exchange = folder + "/image." + FormatName(format);

    // What a write changes by itself (exiv2 re-serialises XMP and moves the
    // thumbnail; GPS defaults join GPS data): the exchange must add nothing to it.
    {
        CImiPtr<CImiImage> image = Open(original);
        ASSERT_TRUE(image);
        // A save with no exchange gives the baseline that later checks compare against, so changes
        // a bare write makes are not counted against the exchange.
        ASSERT_EQ(image->SaveToFile((folder + "/plain.jpg").c_str()), S_OK);
    }
    const Tags written = ExifToolTags(folder + "/plain.jpg");
    // A bare write may change at most four entries.
    EXPECT_LE(Differences(before, written).size(), 4u) << ::testing::PrintToString(Differences(before, written));

    // Unchanged.
    {
        CImiPtr<CImiImage> image = Open(original);
        ASSERT_TRUE(image);
        ASSERT_EQ(Export(*image, format, exchange), S_OK) << image->GetExchangeMessage();
        ASSERT_EQ(Import(*image, format, exchange), S_OK) << image->GetExchangeMessage();
        // An export followed by an import of that same file must flag no entry.
        EXPECT_TRUE(Flagged(*image->GetMetadata()).empty()) << ::testing::PrintToString(Flagged(*image->GetMetadata()));
        ASSERT_EQ(image->SaveToFile((folder + "/same.jpg").c_str()), S_OK);
        // The comparison is with the plain save, not the original, so only what the exchange added
        // shows up.
        EXPECT_EQ(Differences(written, ExifToolTags(folder + "/same.jpg")), std::vector<std::string>{});
    }
    // One tag edited in the export: an Iptc keyword when the file has keywords, else the headline.
    {
        CImiPtr<CImiImage> image = Open(original);
        ASSERT_TRUE(image);
        const bool keywords = before.count("IPTC:Keywords") != 0;
        const std::string tagPath = keywords ? "/Iptc/Application/Keywords" : "/Iptc/Application/Headline";
        const std::string column = keywords ? "_Iptc_Application_Keywords" : "_Iptc_Application_Headline";
        // The literals depend on the fixtures' contents. The wide layout holds every keyword in
        // one cell joined by "; ", so the whole cell is edited, while the other formats keep one
        // row per keyword.
        const std::string from =
            keywords ? (format == Format::ExcelWide ? "alpha; beta; gamma ray" : "beta") : "Test of printer";
        const std::string to =
            keywords ? (format == Format::ExcelWide ? "alpha; delta; gamma ray" : "delta") : "Edited headline";
        ASSERT_EQ(Export(*image, format, exchange), S_OK) << image->GetExchangeMessage();
        // The wide sheet is found by column name, the other formats by tag path.
        Edit(format, exchange, format == Format::ExcelWide ? column : tagPath, from, to);
        ASSERT_EQ(Import(*image, format, exchange), S_OK) << image->GetExchangeMessage();
        // A changed repeatable dataset is rewritten whole: all its entries carry the flag.
        const std::vector<std::string> flagged =
            keywords ? std::vector<std::string>(3, tagPath) : std::vector<std::string>{tagPath};
        EXPECT_EQ(Flagged(*image->GetMetadata()), flagged);
        ASSERT_EQ(image->SaveToFile((folder + "/edited.jpg").c_str()), S_OK);
        const Tags after = ExifToolTags(folder + "/edited.jpg");
        std::vector<std::string> expected;
        if (keywords) {
            // Expected lines use ExifToolTags' raw values, trailing commas included.
            expected = {"IPTC:Keywords: [\"alpha\",\"beta\",\"gamma ray\"], -> [\"alpha\",\"delta\",\"gamma ray\"],"};
        } else {
            expected = {"IPTC:Headline: \"Test of printer\", -> \"Edited headline\","};
        }
        std::vector<std::string> differences = Differences(written, after);
        // The IPTC digests follow any change of the IPTC block.
        std::erase_if(differences, [](const std::string& d) {
            return d.rfind("File:CurrentIPTCDigest", 0) == 0 || d.rfind("Photoshop:IPTCDigest", 0) == 0;
        });
        EXPECT_EQ(differences, expected);
    }
}

// Four formats times two fixtures make eight instances.
INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    ::testing::Combine(::testing::Values(Format::Xml, Format::Text, Format::ExcelTall, Format::ExcelWide),
                       ::testing::Values("exchange/exif_iptc_xmp.jpg", "images/jpeg/iptc_icc_xmp_irb.jpg")),
    [](const auto& info) {
        // gtest names allow only letters, digits and underscores, so "tall.xls" with
        // iptc_icc_xmp_irb becomes tall_xls_iptc_icc_xmp_irb.
        std::string name = std::string(FormatName(std::get<0>(info.param))) + "_"
                           + std::filesystem::path(std::get<1>(info.param)).stem().string();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

} // namespace

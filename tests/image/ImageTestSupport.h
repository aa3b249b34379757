// Shared pieces of the image tests: a scratch folder with its own HOME and
// TMPDIR, the standard registry, fixture copies, files crafted with exiv2,
// and the two independent readers (ExifTool and the exiv2 tool).
#pragma once

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

inline std::string Fixture(const std::string& name)
{
    // ZANDREL_TEST_DATA comes from the build; the file is not checked for existence.
    return (fs::path(ZANDREL_TEST_DATA) / "images" / name).string();
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Standard output of a shell command.
inline std::string Capture(const std::string& command)
{
    std::string out;
    // Only standard output is read; an empty string comes back when popen fails, and the command's
    // exit status is discarded.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    ::pclose(pipe);
    return out;
}

inline std::string Quote(const std::string& text)
{
    // Each embedded quote closes the quoted run, adds an escaped quote and reopens: it's becomes
    // 'it'\''s', so the shell passes the name as one word.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// One line of `exiv2 -pa`: type, count and the value as printed.
struct ExivLine {
    std::string type;
    std::string count;
    std::string value;
    // Ordering by type, then count, then value lets lists of lines be sorted and compared
    // regardless of exiv2's output order.
    bool operator==(const ExivLine& o) const { return type == o.type && count == o.count && value == o.value; }
    bool operator<(const ExivLine& o) const
    {
        return type != o.type ? type < o.type : count != o.count ? count < o.count : value < o.value;
    }
};

// gtest finds this overload to print an ExivLine in failure messages; the value is cut to 80
// characters.
inline void PrintTo(const ExivLine& line, std::ostream* os)
{
    *os << "{" << line.type << " " << line.count << " \"" << line.value.substr(0, 80) << "\"}";
}
// key -> its lines (a key may repeat: Iptc keywords).
using ExivListing = std::map<std::string, std::vector<ExivLine>>;

// `exiv2 -pa` over several files at once; listings by file.
inline std::map<std::string, ExivListing> ExivToolListings(const std::vector<std::string>& files)
{
    std::string command = "exiv2 -q -pa";
    for (const std::string& f : files) {
        command += ' ';
        command += Quote(f);
    }
    // Standard error is dropped so warnings cannot appear among the parsed lines.
    command.append(" 2>/dev/null");
    const std::string out = Capture(command);
    std::map<std::string, ExivListing> result;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            end = out.size();
        }
        std::string line = out.substr(start, end - start);
        start = end + 1;
        std::string file;
        // With several files exiv2 starts each line with the file name; a line that starts with
        // none of them is skipped.
        if (files.size() > 1) {
            // "<file>  <key> ..." : the file name is followed by blanks.
            for (const std::string& f : files) {
                if (line.rfind(f, 0) == 0) {
                    file = f;
                    line = line.substr(f.size());
                    break;
                }
            }
            if (file.empty()) {
                continue;
            }
        } else if (!files.empty()) {
            file = files[0];
        }
        // Skips blanks, then takes characters up to the next blank, leaving pos just after the
        // token.
        auto token = [&line](std::size_t& pos) {
            while (pos < line.size() && line[pos] == ' ') {
                ++pos;
            }
            const std::size_t b = pos;
            while (pos < line.size() && line[pos] != ' ') {
                ++pos;
            }
            return line.substr(b, pos - b);
        };
        std::size_t pos = 0;
        const std::string key = token(pos);
        ExivLine entry;
        entry.type = token(pos);
        entry.count = token(pos);
        // The value is the rest of the line with its inner blanks kept: "Exif.Image.Artist  Ascii
        // 8  Ann Lee" gives type Ascii, count 8, value "Ann Lee".
        while (pos < line.size() && line[pos] == ' ') {
            ++pos;
        }
        entry.value = pos < line.size() ? line.substr(pos) : std::string();
        // Blank lines give an empty key and add nothing.
        if (!key.empty()) {
            // Appending keeps repeated keys, such as several Iptc keywords, in file order.
            result[file][key].push_back(entry);
        }
    }
    return result;
}

// A small reader of ExifTool's JSON: an array of flat objects whose values
// are strings, numbers or arrays of those. Values are kept as text (arrays
// joined with "|").
class ExifToolJson {
public:
    // Keeps only a reference, so the text must outlive the parser; ExifToolRead's local string
    // lasts through Parse.
    explicit ExifToolJson(const std::string& text) : m_text(text) {}

    // SourceFile -> (tag -> value).
    std::map<std::string, std::map<std::string, std::string>> Parse()
    {
        std::map<std::string, std::map<std::string, std::string>> out;
        Skip();
        // Text that does not start with '[' yields an empty map.
        if (!Eat('[')) {
            return out;
        }
        while (true) {
            Skip();
            if (Eat(']')) {
                break;
            }
            // Separating commas are eaten when present and not required.
            Eat(',');
            Skip();
            // Anything other than an object ends the parse instead of looping.
            if (!Eat('{')) {
                break;
            }
            std::map<std::string, std::string> object;
            while (true) {
                Skip();
                if (Eat('}')) {
                    break;
                }
                Eat(',');
                Skip();
                const std::string key = String();
                Skip();
                Eat(':');
                object[key] = Value();
            }
            // Objects are filed under their SourceFile value; one without it goes under "", and a
            // later object with the same name replaces the earlier.
            out[object["SourceFile"]] = object;
        }
        return out;
    }

private:
    void Skip()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) {
            ++m_pos;
        }
    }
    bool Eat(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::string String()
    {
        std::string out;
        if (!Eat('"')) {
            return out;
        }
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            char c = m_text[m_pos++];
            if (c == '\\' && m_pos < m_text.size()) {
                c = m_text[m_pos++];
                if (c == 'n') {
                    c = '\n';
                } else if (c == 'u') {
                    out += "\\u";
                    continue;
                }
            }
            out += c;
        }
        Eat('"');
        return out;
    }
    std::string Value()
    {
        Skip();
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            return String();
        }
        // Array items are read recursively and joined with "|": ["a",1] gives "a|1", and nested
        // arrays are flattened the same way.
        if (Eat('[')) {
            std::string out;
            bool first = true;
            while (true) {
                Skip();
                if (Eat(']')) {
                    break;
                }
                if (Eat(',')) {
                    continue;
                }
                if (!first) {
                    out += "|";
                }
                first = false;
                out += Value();
            }
            return out;
        }
        if (Eat('{')) { // nested objects do not occur with these options
            // The object is skipped by counting braces and stands as "{}".
            int depth = 1;
            while (m_pos < m_text.size() && depth > 0) {
                if (m_text[m_pos] == '{') {
                    ++depth;
                } else if (m_text[m_pos] == '}') {
                    --depth;
                }
                ++m_pos;
            }
            return "{}";
        }
        // Numbers and bare words are taken as text up to a separator or blank.
        const std::size_t b = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != ',' && m_text[m_pos] != '}' && m_text[m_pos] != ']'
               && !std::isspace(static_cast<unsigned char>(m_text[m_pos]))) {
            ++m_pos;
        }
        return m_text.substr(b, m_pos - b);
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

inline std::map<std::string, std::map<std::string, std::string>> ExifToolRead(const std::vector<std::string>& files)
{
    // -j asks for JSON, -G1 prefixes each tag with its group and -a keeps duplicate tags, so keys
    // look like "IFD0:Artist".
    std::string command = "exiftool -j -G1 -a";
    for (const std::string& f : files) {
        command += ' ';
        command += Quote(f);
    }
    command.append(" 2>/dev/null");
    const std::string out = Capture(command);
    return ExifToolJson(out).Parse();
}

// Changes a file with the exiv2 library (to craft inputs).
inline void EditWithExiv2(const std::string& path, const std::function<void(Exiv2::Image&)>& edit)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    // The existing metadata is read before editing, so writeMetadata saves it back with the
    // changes rather than only what the edit set.
    image->readMetadata();
    edit(*image);
    image->writeMetadata();
}

// The test's own folder, HOME and TMPDIR, and the standard registry.
class ImageTest : public ::testing::Test {
protected:
    // One registry serves every test of the suite; Registry() is valid only between these two
    // calls.
    static void SetUpTestSuite() { s_registry = new ZEVUza::CStandardRegistry; }
    static void TearDownTestSuite()
    {
        delete s_registry;
        s_registry = nullptr;
    }

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterized names contain '/', which is replaced so the name stays a single path
        // component.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        // Static so the base is taken once: SetUp points TMPDIR into the scratch folder, and
        // temp_directory_path reads TMPDIR, so later tests would otherwise nest inside an earlier
        // test's deleted folder.
        static const fs::path base = fs::temp_directory_path();
        // The process id keeps test binaries running side by side apart.
        scratch = base / ("zandrel_image_" + std::to_string(::getpid()) + "_" + name);
        // Clears anything left by an earlier run with the same name.
        fs::remove_all(scratch);
        fs::create_directories(scratch / "home");
        fs::create_directories(scratch / "tmp");
        ::setenv("HOME", (scratch / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (scratch / "home/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (scratch / "home/.local/share").c_str(), 1);
        ::setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Errors are ignored; the environment variables are not restored.
        fs::remove_all(scratch, ec);
    }

    ZEVUza::CTagsRegistryServer& Registry() { return **s_registry; }
    ZEVUza::TagKey Key(const char* path) { return Registry().GetTagKey(path); }

    // A copy of a fixture in the scratch folder.
    std::string CopyFixture(const std::string& name, const std::string& as = {})
    {
        const fs::path to = scratch / (as.empty() ? fs::path(name).filename().string() : as);
        fs::copy_file(Fixture(name), to, fs::copy_options::overwrite_existing);
        // The copy gets owner read and write only, so a read-only fixture can still be written.
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
        return to.string();
    }

    // Opens and reads; fails the test when either fails.
    ZEVUza::CImiPtr<ZEVUza::CImiImage> OpenRead(const std::string& path)
    {
        // hr starts as E_FAIL so the failure message shows a failure code even if OpenImage leaves
        // it untouched.
        HRESULT hr = E_FAIL;
        ZEVUza::CImiPtr<ZEVUza::CImiImage> image = Registry().OpenImage(path, &hr);
        EXPECT_TRUE(image) << path << " " << std::hex << hr;
        if (image) {
            // A failed read fails the test without stopping it, and the image is returned anyway.
            EXPECT_EQ(image->ReadMetadata(), S_OK) << path;
        }
        return image;
    }

    fs::path scratch;
    static ZEVUza::CStandardRegistry* s_registry;
};

// An inline variable, so every translation unit that includes the header shares one definition.
inline ZEVUza::CStandardRegistry* ImageTest::s_registry = nullptr;

} // namespace imagetest

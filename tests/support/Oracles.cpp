/*
 * Runs exiftool and exiv2 through the shell as independent oracles, turns their output into maps
 * keyed by file, and edits images in place through the Exiv2 library. Joined and ShellQuote build
 * a quoted command line, and RunShell captures its standard output and exit status. For exiftool,
 * ExifToolJsonReader walks the JSON with one cursor into a SourceFile, tag, value map. For exiv2,
 * ExivToolListings splits the -pa listing into lines and columns itself. The tools' standard error
 * is discarded, so a tool that cannot run shows up only as empty output.
 */
#include "tests/support/Oracles.h"

#include <exiv2/exiv2.hpp>

#include <cctype>
#include <cstdio>
#include <sys/wait.h>

namespace testsupport {
namespace {

// A lenient reader for the array of flat objects that exiftool prints. It reports no errors and
// returns whatever it has read once the text stops matching.
class ExifToolJsonReader {
public:
    explicit ExifToolJsonReader(const std::string& text) : m_text(text) {}

    // SourceFile -> (tag -> value).
    std::map<std::string, std::map<std::string, std::string>> Parse()
    {
        std::map<std::string, std::map<std::string, std::string>> out;
        Skip();
        // Text that is not an array, such as empty output, gives an empty map.
        if (!Eat('[')) {
            return out;
        }
        while (true) {
            Skip();
            if (Eat(']')) {
                break;
            }
            // One comma is eaten optionally before each object and each key, so separators are not
            // checked strictly.
            Eat(',');
            Skip();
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
            // Objects are filed under their SourceFile tag. A later object with the same
            // SourceFile replaces the earlier one, and an object without that tag is filed under
            // an empty name.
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
        // An array is flattened into one text joined by '|'; for example, ["a", 2] gives "a|2".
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
            // The object is skipped by counting brace depth up to its matching brace, and it
            // stands as "{}".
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
        // Numbers, true, false and null come back as their literal text, ending at a separator or
        // a blank.
        const std::size_t b = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != ',' && m_text[m_pos] != '}' && m_text[m_pos] != ']'
               && !std::isspace(static_cast<unsigned char>(m_text[m_pos]))) {
            ++m_pos;
        }
        return m_text.substr(b, m_pos - b);
    }

    // The reader holds a reference, so the text given to the constructor must outlive it.
    // ParseExifToolJson builds and uses the reader within one expression.
    const std::string& m_text;
    std::size_t m_pos = 0;
};

// For example, Joined("exiv2 -q -pa", {"a b.jpg"}) gives: exiv2 -q -pa 'a b.jpg' 2>/dev/null
std::string Joined(const std::string& command, const std::vector<std::string>& words)
{
    std::string line = command;
    for (const std::string& word : words) {
        line += ' ';
        line += ShellQuote(word);
    }
    return line + " 2>/dev/null";
}

} // namespace

std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // Inside single quotes only the quote itself is special, so each quote closes the
            // quoting, adds an escaped quote and reopens it. For example, it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

ShellResult RunShell(const std::string& command)
{
    ShellResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // If popen fails, the result is returned as default-constructed, with empty output.
        return result;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // A command ended by a signal rather than by exit reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Capture(const std::string& command)
{
    return RunShell(command).out;
}

std::string ExifToolJson(const std::vector<std::string>& files, const std::vector<std::string>& options)
{
    std::vector<std::string> words = options;
    words.insert(words.end(), files.begin(), files.end());
    // The options go before the files. -j asks for JSON, -G1 prefixes each tag with its group, and
    // -a keeps duplicate tags.
    return Capture(Joined("exiftool -j -G1 -a", words));
}

std::map<std::string, ExifToolTags> ParseExifToolJson(const std::string& json)
{
    return ExifToolJsonReader(json).Parse();
}

std::map<std::string, ExifToolTags> ExifToolRead(const std::vector<std::string>& files)
{
    return ParseExifToolJson(ExifToolJson(files));
}

// gtest uses this overload in failure messages, and long values are cut to 80 characters.
void PrintTo(const ExivLine& line, std::ostream* os)
{
    *os << "{" << line.type << " " << line.count << " \"" << line.value.substr(0, 80) << "\"}";
}

std::map<std::string, ExivListing> ExivToolListings(const std::vector<std::string>& files)
{
    const std::string out = Capture(Joined("exiv2 -q -pa", files));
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
        // With several files, exiv2 starts each line with the file name. The first entry of files
        // that the line starts with is taken and cut off, and lines matching none are dropped.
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
            // With one file, the lines carry no name and all belong to it. With no files, they are
            // filed under an empty name.
            file = files[0];
        }
        // Splits off the next run of non-blanks after skipping blanks. The first three runs are
        // the key, type and count columns.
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
        while (pos < line.size() && line[pos] == ' ') {
            ++pos;
        }
        // The value is everything after the count column, with its inner blanks kept.
        entry.value = pos < line.size() ? line.substr(pos) : std::string();
        if (!key.empty()) {
            // A key that appears on several lines keeps all of its entries, in listing order.
            result[file][key].push_back(entry);
        }
    }
    return result;
}

void EditWithExiv2(const std::string& path, const std::function<void(Exiv2::Image&)>& edit)
{
    // The edit runs between readMetadata and writeMetadata, so it sees the file's metadata and its
    // changes are written back to the same path.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    edit(*image);
    image->writeMetadata();
}

} // namespace testsupport

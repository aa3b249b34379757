// The independent readers of what the program writes: ExifTool and the exiv2
// command-line tool, run through the shell with every path quoted, and the
// exiv2 library for crafting inputs.
#pragma once

#include <exiv2/exiv2.hpp>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// `text` as one word of the shell: in single quotes, a single quote as '\''.
std::string ShellQuote(const std::string& text);

// What a shell command wrote on its standard output, and its exit status
// (-1 when it could not be run).
struct ShellResult {
    int status = -1;
    std::string out;
};
ShellResult RunShell(const std::string& command);

// The standard output of a shell command.
std::string Capture(const std::string& command);

// ExifTool's JSON listing (-j -G1 -a, then `options`) of the files.
std::string ExifToolJson(const std::vector<std::string>& files, const std::vector<std::string>& options = {});

// A small reader of ExifTool's JSON: an array of flat objects whose values
// are strings, numbers or arrays of those. Values are kept as text (arrays
// joined with "|").
using ExifToolTags = std::map<std::string, std::string>;
// SourceFile -> (tag -> value).
std::map<std::string, ExifToolTags> ParseExifToolJson(const std::string& json);

// ExifTool's listing of the files, parsed.
std::map<std::string, ExifToolTags> ExifToolRead(const std::vector<std::string>& files);

// One line of `exiv2 -pa`: type, count and the value as printed.
struct ExivLine {
    std::string type;
    std::string count;
    std::string value;
    bool operator==(const ExivLine& o) const { return type == o.type && count == o.count && value == o.value; }
    bool operator<(const ExivLine& o) const
    {
        return type != o.type ? type < o.type : count != o.count ? count < o.count : value < o.value;
    }
};
void PrintTo(const ExivLine& line, std::ostream* os);

// key -> its lines (a key may repeat: Iptc keywords).
using ExivListing = std::map<std::string, std::vector<ExivLine>>;

// `exiv2 -pa` over several files at once; listings by file.
std::map<std::string, ExivListing> ExivToolListings(const std::vector<std::string>& files);

// Changes a file with the exiv2 library (to craft inputs).
void EditWithExiv2(const std::string& path, const std::function<void(Exiv2::Image&)>& edit);

} // namespace testsupport

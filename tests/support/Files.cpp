/*
 * Gives tests whole-file reads and writes, sorted listings, and paths built from the
 * ZANDREL_TEST_DATA, ZANDREL_SOURCE_DIR and ZANDREL_BIN_DIR macros. ImageFixture and CorpusImages
 * both walk tests/data/images through ListDir and Exists. CorpusImages reads MANIFEST.txt line by
 * line, expands each brace choice with ExpandChoice, and then matches each name as a glob against
 * the files of its folder. Problems are reported as gtest failures rather than thrown, so callers
 * go on with an empty or best-guess result.
 */
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace testsupport {
namespace {

// A MANIFEST name with one choice ("*_syn.{nef,dng}") as the names it stands
// for ("*_syn.nef", "*_syn.dng"); a name without one as itself.
std::vector<std::string> ExpandChoice(const std::string& name)
{
    const std::size_t open = name.find('{');
    // When there is no '{', find starts past the end and also gives npos, so both "no choice"
    // cases return the name unchanged. Only the first brace pair is expanded.
    const std::size_t close = name.find('}', open);
    if (open == std::string::npos || close == std::string::npos) {
        return {name};
    }
    const std::string choices = name.substr(open + 1, close - open - 1);
    std::vector<std::string> names;
    // Worked example: for "*_syn.{nef,dng}", open is 6 and close is 14, so choices is "nef,dng".
    // The first pass finds a comma at 3 and gives "*_syn.nef". The second pass finds no comma and
    // gives "*_syn.dng", then returns.
    for (std::size_t start = 0;;) {
        const std::size_t comma = choices.find(',', start);
        // When comma is npos, comma - start wraps to a huge count, which substr clips to the rest
        // of choices.
        names.push_back(name.substr(0, open) + choices.substr(start, comma - start) + name.substr(close + 1));
        if (comma == std::string::npos) {
            return names;
        }
        start = comma + 1;
    }
}

} // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // If the file did not open, nothing is streamed and the result is empty.
    out << in.rdbuf();
    return out.str();
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator reads unformatted, so whitespace and newlines are kept as they are.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes before good() is checked, so a write that fails only on flush is still
    // reported.
    out.close();
    if (!out.good()) {
        ADD_FAILURE() << "cannot write " << path;
        return false;
    }
    return true;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    // readdir returns names in no set order, and sorting makes every listing reproducible.
    std::sort(names.begin(), names.end());
    return names;
}

std::string FixturePath(const std::string& relative)
{
    return std::string(ZANDREL_TEST_DATA) + "/" + relative;
}

std::string ImageFixture(const std::string& name)
{
    const std::string images = FixturePath("images");
    // A bare name is tried in each kind folder in sorted order, so when two folders hold the same
    // name, the first alphabetically wins.
    if (name.find('/') == std::string::npos) {
        for (const std::string& kind : ListDir(images)) {
            const std::string path = images + "/" + kind + "/" + name;
            if (Exists(path)) {
                return path;
            }
        }
        ADD_FAILURE() << "no image fixture named " << name;
    }
    // After a failed search, the path directly under images/ is still returned, so the caller goes
    // on and fails on the missing file.
    return images + "/" + name;
}

std::vector<std::string> CorpusImages(const std::string& data)
{
    const std::string root = data.empty() ? std::string(ZANDREL_TEST_DATA) : data;
    std::ifstream manifest(root + "/MANIFEST.txt");
    if (!manifest) {
        ADD_FAILURE() << "cannot read " << root << "/MANIFEST.txt";
        return {};
    }
    // A file line ("files | package | source | licence") names its files in
    // its first column: "images/<kind>/<name>, <name>, ...", a name without a
    // folder lying in the folder of the name before it.
    std::set<std::string> images;
    std::string line;
    for (int number = 1; std::getline(manifest, line); ++number) {
        // Only lines that start with "images/" and have a column separator are file lines. Headers
        // and prose are skipped.
        if (line.rfind("images/", 0) != 0 || line.find(" | ") == std::string::npos) {
            continue;
        }
        const std::string names = line.substr(0, line.find(" | "));
        std::string folder;
        for (std::size_t start = 0; start < names.size();) {
            // min turns npos into the end of the column, so the last name takes the rest. For
            // example, in "images/jpeg/a.jpg, b.jpg", b.jpg reuses the folder images/jpeg.
            const std::size_t end = std::min(names.find(", ", start), names.size());
            std::string name = names.substr(start, end - start);
            // Skips the ", " separator. After the last name, start passes the size and the loop
            // ends.
            start = end + 2;
            const std::size_t slash = name.rfind('/');
            if (slash != std::string::npos) {
                folder = name.substr(0, slash);
                name = name.substr(slash + 1);
            }
            if (folder == "images/bad") {
                continue;
            }
            bool matched = false;
            for (const std::string& pattern : ExpandChoice(name)) {
                for (const std::string& file : ListDir(root + "/" + folder)) {
                    struct stat st {};
                    // FNM_PERIOD stops a wildcard from matching a leading dot, so hidden files are
                    // never taken. stat follows links, and S_ISREG keeps only regular files.
                    if (::fnmatch(pattern.c_str(), file.c_str(), FNM_PERIOD) == 0
                        && ::stat((root + "/" + folder + "/" + file).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                        // The "images/" prefix is cut off, and the set both sorts the paths and
                        // merges a file matched by two patterns.
                        images.insert(folder.substr(std::string("images/").size()) + "/" + file);
                        matched = true;
                    }
                }
            }
            // A name is a failure only when none of its expanded patterns matched any file.
            if (!matched) {
                ADD_FAILURE() << root << "/MANIFEST.txt:" << number << ": no file matches " << folder << "/" << name;
            }
        }
    }
    return {images.begin(), images.end()};
}

std::string SourcePath(const std::string& relative)
{
    return std::string(ZANDREL_SOURCE_DIR) + "/" + relative;
}

std::string BinPath(const std::string& name)
{
    return std::string(ZANDREL_BIN_DIR) + "/" + name;
}

std::string ReadmeUsage()
{
    // If the README cannot be read, the answer is just the heading line.
    std::ifstream readme(SourcePath("README.md"));
    std::string usage = "использование:\n";
    bool inBatch = false;
    bool inBlock = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "## Batch mode") {
            inBatch = true;
        } else if (inBatch && line.rfind("```", 0) == 0) {
            if (inBlock) {
                break;
            }
            inBlock = true;
        } else if (inBlock) {
            usage += "  " + line + "\n";
        }
    }
    return usage;
}

} // namespace testsupport

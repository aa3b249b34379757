// Files in tests: whole-file reading and writing, listings, and the paths of
// the fixtures under tests/data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// Replaces the file with `bytes`. False, with a test failure naming the
// path, when it cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);

// Whether anything (a dangling link too) has this name.
bool Exists(const std::string& path);

// The names in a folder but "." and "..", sorted; empty when it does not exist.
std::vector<std::string> ListDir(const std::string& dir);

// A fixture: tests/data/<relative>.
std::string FixturePath(const std::string& relative);

// An image of tests/data/images by its file name ("orientation_1.jpg"),
// whichever kind folder (jpeg, png, tiff, raw, other, bad) holds it; a name
// with a folder ("bad/huge_tag_exif.jpg") is taken as it is.
std::string ImageFixture(const std::string& name);

// The images of the corpus: the files of <data>/images that <data>/MANIFEST.txt
// lists, but those of bad/, as paths below images/ ("jpeg/orientation_1.jpg"),
// sorted. `data` is tests/data unless given. Whatever else lies beside them
// (an export a user wrote next to an image, a file another test left) is
// not one of them. A MANIFEST name that matches no file is a test failure.
std::vector<std::string> CorpusImages(const std::string& data = {});

// A file of the source tree: <source root>/<relative>.
std::string SourcePath(const std::string& relative);

// A program or library of the build: <build>/bin/<name>.
std::string BinPath(const std::string& name);

// The usage lines the program shows after a syntax error: the lines of the
// README's block under "## Batch mode", each indented by two blanks under
// "usage:".
std::string ReadmeUsage();

} // namespace testsupport

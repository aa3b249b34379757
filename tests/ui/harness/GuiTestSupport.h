// Helpers of the window-mode tests. The shared main (GuiTestMain.cpp) has
// already pointed HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and
// TMPDIR into a private folder, made the QApplication (offscreen unless
// QT_QPA_PLATFORM says otherwise) and set LC_NUMERIC back to "C".
#pragma once

#include "tests/support/Files.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace guitest {

// Whether `part` stands anywhere in `text`.
bool Contains(const std::string& text, const std::string& part);

// The private folder of this test process; HOME and the XDG folders lie in it.
std::string TestRoot();

// A new empty folder under TestRoot (any earlier one of that name is removed).
std::string ScratchDir(const std::string& name);

// exiv2 keys with their values as exiv2 reads them from text, such as
// {"Exif.Image.Make", "Canon"}, {"Exif.Photo.FocalLength", "50/1"},
// {"Iptc.Application2.City", "Minsk"}, {"Xmp.dc.title", "lang=x-default Sea"}.
using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes a JPEG of width x height pixels (a colour gradient) with the given
// metadata to `path`, through the picture layer and the exiv2 library
// directly (not the program's write path). False, with `error` set, on failure.
bool MakeJpeg(const std::string& path, int width, int height, const Entries& exif = {}, const Entries& iptc = {},
              const Entries& xmp = {}, std::string* error = nullptr);

// Saves widget->grab() as <name>.png in $ZANDREL_SCREENS_DIR (default:
// screens/ in the build folder), a picture for review. The file's path, or
// an empty text when it could not be written.
std::string SaveScreenshot(QWidget* widget, const std::string& name);

} // namespace guitest

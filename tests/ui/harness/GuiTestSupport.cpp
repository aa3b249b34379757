/*
 * Helpers for the window-mode tests: folders under the per-process root, synthetic JPEGs with
 * optional metadata, and PNG pictures of widgets. g_testRoot is defined and filled by the shared
 * main before the tests run; TestRoot and ScratchDir only read it, so before main sets it they
 * would work from an empty root.
 */
#include "GuiTestSupport.h"

#include "platform/picture/Picture.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace guitest {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

extern std::string g_testRoot;

std::string TestRoot()
{
    return g_testRoot;
}

std::string ScratchDir(const std::string& name)
{
    // Any earlier folder of that name is removed first; filesystem errors land in ec and are not
    // checked, so the path is returned even if it could not be made.
    const std::string path = g_testRoot + "/scratch/" + name;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path, ec);
    return path;
}

bool MakeJpeg(const std::string& path, int width, int height, const Entries& exif, const Entries& iptc,
              const Entries& xmp, std::string* error)
{
    // Each failure records its reason, when the caller passed an error string, and returns false.
    auto fail = [error](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    CPicture picture;
    // Sizes are checked before the casts to uint32, where a negative width would wrap to a huge
    // value; the loop below writes 3 bytes per pixel.
    if (width <= 0 || height <= 0
        || !picture.Create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 3)) {
        return fail("cannot make a picture of that size");
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.GetBits() + static_cast<std::size_t>(y) * picture.GetStride();
        for (int x = 0; x < width; ++x) {
            // For width 64, x = 0 gives 0 and x = 63 gives 255 * 63 / 63 = 255; std::max keeps a
            // width of 1 from dividing by zero, and that single column gets 0.
            row[3 * x] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));
            row[3 * x + 1] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
            row[3 * x + 2] = 128;
        }
    }
    std::vector<std::uint8_t> jpeg;
    if (!picture.EncodeJpeg(jpeg, 90)) {
        return fail("the picture layer cannot encode the JPEG");
    }
    if (!testsupport::WriteFile(path, std::string(jpeg.begin(), jpeg.end()))) {
        return fail("cannot write " + path);
    }
    // Without metadata, exiv2 is never opened and the file stays exactly as the encoder wrote it.
    if (exif.empty() && iptc.empty() && xmp.empty()) {
        return true;
    }
    // exiv2 reports errors by throwing; each key is set from text through operator[], which adds
    // the key if absent, and writeMetadata rewrites the file at path.
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        for (const auto& [key, value] : exif) {
            image->exifData()[key] = value;
        }
        for (const auto& [key, value] : iptc) {
            image->iptcData()[key] = value;
        }
        for (const auto& [key, value] : xmp) {
            image->xmpData()[key] = value;
        }
        image->writeMetadata();
    } catch (const std::exception& e) {
        return fail(std::string("exiv2: ") + e.what());
    }
    return true;
}

std::string SaveScreenshot(QWidget* widget, const std::string& name)
{
    // A null widget, a folder that cannot be made or a failed save all give an empty text, which
    // the callers check; a set but empty ZANDREL_SCREENS_DIR falls back to the build-time default.
    if (widget == nullptr) {
        return {};
    }
    const char* configured = std::getenv("ZANDREL_SCREENS_DIR");
    const QString folder =
        QString::fromStdString(configured != nullptr && configured[0] != '\0' ? std::string(configured)
                                                                              : std::string(ZANDREL_SCREENS_DEFAULT));
    if (!QDir().mkpath(folder)) {
        return {};
    }
    const QString path = folder + "/" + QString::fromStdString(name) + ".png";
    if (!widget->grab().save(path, "PNG")) {
        return {};
    }
    return path.toStdString();
}

} // namespace guitest

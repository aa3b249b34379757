// PNG decoding over libpng's simplified reading interface, which catches
// libpng's errors itself and prints nothing.
#include "platform/picture/PictureCodecs.h"

#include <cstring>

#include <png.h>

namespace picture_detail {
namespace {

// Walks the chunks up to the first image data: a chunk that declares more bytes
// than the data hold is refused here, because libpng takes memory for some
// chunks (eXIf) at their declared length before it finds the data missing.
bool ChunksFit(const std::uint8_t* data, std::size_t size)
{
    std::size_t position = 8; // signature
    while (position + 8 <= size) {
        const std::uint64_t length = std::uint64_t{data[position]} << 24 | std::uint64_t{data[position + 1]} << 16
                                     | std::uint64_t{data[position + 2]} << 8 | data[position + 3];
        const bool imageData = std::memcmp(data + position + 4, "IDAT", 4) == 0;
        if (length > 0x7FFFFFFFu || length + 12 > size - position) {
            return false;
        }
        if (imageData) {
            return true;
        }
        position += static_cast<std::size_t>(length) + 12;
    }
    return false; // no image data at all
}

} // namespace

bool DecodePng(const DecodeRequest& request, DecodeResult& result)
{
    if (!ChunksFit(request.data, request.size)) {
        return result.Fail(PictureError::Corrupt, "PNG data that end inside a chunk or hold no picture");
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, request.data, request.size) == 0) {
        const std::string text = image.message;
        png_image_free(&image);
        return result.Fail(PictureError::Corrupt, text);
    }
    result.sourceWidth = image.width;
    result.sourceHeight = image.height;
    if (!CheckDimensions(image.width, image.height, request.maxPixels, result)) {
        png_image_free(&image);
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const std::uint32_t channels = alpha ? 4 : 3;
    if (!AllocatePixels(image.width, image.height, channels, result)) {
        png_image_free(&image);
        return false;
    }
    const auto stride = static_cast<png_int_32>(image.width * channels);
    if (png_image_finish_read(&image, nullptr, result.pixels.data(), stride, nullptr) == 0) {
        const std::string text = image.message;
        png_image_free(&image);
        return result.Fail(PictureError::Corrupt, text);
    }
    png_image_free(&image);
    return true;
}

} // namespace picture_detail

// TIFF decoding over libtiff, reading from memory through TIFFClientOpenExt.
// libtiff's errors and warnings go to handlers of ours (the first error text is
// kept, nothing is printed), and its single allocations are bounded.
#include "platform/picture/PictureCodecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <tiffio.h>

namespace picture_detail {
namespace {

struct MemoryTiff {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    std::string error;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* mem = static_cast<MemoryTiff*>(handle);
    if (count <= 0 || mem->position >= mem->size) {
        return 0;
    }
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), mem->size - mem->position);
    std::memcpy(buffer, mem->data + mem->position, n);
    mem->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return -1; // read only
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* mem = static_cast<MemoryTiff*>(handle);
    std::uint64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = mem->position;
        break;
    case SEEK_END:
        base = mem->size;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    // Offsets are unsigned; a position past the end is allowed (reads give 0 bytes).
    if (offset > UINT64_MAX - base) {
        return static_cast<toff_t>(-1);
    }
    mem->position = base + offset;
    return mem->position;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<MemoryTiff*>(handle)->size;
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    auto* mem = static_cast<MemoryTiff*>(userData);
    if (mem != nullptr && mem->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        mem->error = module != nullptr ? std::string(module) + ": " + text : std::string(text);
    }
    return 1; // handled: libtiff prints nothing
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// libtiff reports some problems before a handle exists through its process-wide
// handlers; those print to standard error by default.
void SilenceGlobalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

} // namespace

bool DecodeTiff(const DecodeRequest& request, DecodeResult& result)
{
    SilenceGlobalHandlers();
    MemoryTiff mem;
    mem.data = request.data;
    mem.size = request.size;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return result.Fail(PictureError::OutOfMemory, "not enough memory for the TIFF reader");
    }
    // The raster below is ours; libtiff's own buffers (strips, tiles) stay
    // within what a picture of the allowed size needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(MemoryBound(request.maxPixels)));
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &mem);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &mem);
    // "m": never map the "file"; it is already in memory.
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &mem, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                  UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        return result.Fail(PictureError::Corrupt, mem.error.empty() ? "not a readable TIFF" : mem.error);
    }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1) {
        TIFFClose(tif);
        return result.Fail(PictureError::Corrupt, "TIFF without picture size");
    }
    result.sourceWidth = width;
    result.sourceHeight = height;
    if (!CheckDimensions(width, height, request.maxPixels, result)) {
        TIFFClose(tif);
        return false;
    }
    char message[1024] = "";
    if (TIFFRGBAImageOK(tif, message) != 1) {
        TIFFClose(tif);
        return result.Fail(PictureError::Corrupt, message);
    }
    bool alpha = false;
    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0
        && extraTypes != nullptr) {
        alpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
    }
    // libtiff gives 32-bit RGBA pixels; they are made into rows of 3 or 4
    // bytes in the same buffer.
    if (!AllocatePixels(width, height, 4, result)) {
        TIFFClose(tif);
        return false;
    }
    // Damaged strips or tiles are skipped (stop_on_error 0): a partial picture
    // is better than none for a preview.
    const int ok = TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<std::uint32_t*>(result.pixels.data()),
                                             ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    if (ok != 1) {
        return result.Fail(PictureError::Corrupt, mem.error.empty() ? "TIFF picture data unreadable" : mem.error);
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::uint8_t* out = result.pixels.data();
    const std::uint8_t* in = result.pixels.data();
    for (std::size_t i = 0; i < count; ++i, in += 4) {
        std::uint32_t pixel;
        std::memcpy(&pixel, in, 4);
        *out++ = static_cast<std::uint8_t>(TIFFGetR(pixel));
        *out++ = static_cast<std::uint8_t>(TIFFGetG(pixel));
        *out++ = static_cast<std::uint8_t>(TIFFGetB(pixel));
        if (alpha) {
            // libtiff premultiplies colours by alpha; the picture keeps them straight.
            const unsigned a = TIFFGetA(pixel);
            if (a != 0 && a != 255) {
                for (int c = 1; c <= 3; ++c) {
                    out[-c] = static_cast<std::uint8_t>(std::min(255u, (out[-c] * 255u + a / 2) / a));
                }
            }
            *out++ = static_cast<std::uint8_t>(a);
        }
    }
    result.channels = alpha ? 4 : 3;
    result.pixels.resize(count * result.channels);
    return true;
}

} // namespace picture_detail

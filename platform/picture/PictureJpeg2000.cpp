// JPEG 2000 decoding (JP2 files and bare code streams) over OpenJPEG, reading
// from memory through a stream of ours; OpenJPEG's messages are dropped except
// the first error text.
#include "platform/picture/PictureCodecs.h"

#include <algorithm>
#include <cstring>

#include <openjpeg.h>

namespace picture_detail {
namespace {

// The read position over the caller's bytes. ReadProc, SkipProc and SeekProc receive the same
// object as user data, so all three move one shared position.
struct MemoryStream {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
};

// Copies up to count bytes from the current position and advances past them. Once the position
// reaches the end it returns (OPJ_SIZE_T)-1, which OpenJPEG reads as end of stream rather than as
// a read of zero bytes.
OPJ_SIZE_T ReadProc(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* mem = static_cast<MemoryStream*>(user);
    if (mem->position >= mem->size) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const std::uint64_t n = std::min<std::uint64_t>(count, mem->size - mem->position);
    std::memcpy(buffer, mem->data + mem->position, n);
    mem->position += n;
    return static_cast<OPJ_SIZE_T>(n);
}

OPJ_OFF_T SkipProc(OPJ_OFF_T count, void* user)
{
    auto* mem = static_cast<MemoryStream*>(user);
    // A negative count moves backwards. Going back past the start returns -1 and leaves the
    // position unchanged.
    if (count < 0) {
        const auto back = static_cast<std::uint64_t>(-count);
        if (back > mem->position) {
            return -1;
        }
        mem->position -= back;
        return count;
    }
    // Forward skips stop at the end of the data. With size 100 and position 90, a skip of 30 moves
    // 10 and reports 10. The inner min keeps the subtraction from wrapping if the position ever
    // lies beyond size.
    const std::uint64_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), mem->size - std::min(mem->position, mem->size));
    mem->position += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekProc(OPJ_OFF_T offset, void* user)
{
    auto* mem = static_cast<MemoryStream*>(user);
    // Seeking to exactly size is allowed. The next read then reports end of stream.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > mem->size) {
        return OPJ_FALSE;
    }
    mem->position = static_cast<std::uint64_t>(offset);
    return OPJ_TRUE;
}

// Installed for OpenJPEG's info and warning messages, so nothing is printed.
void OnQuiet(const char*, void*) {}

// Keeps only the first error message, with trailing line breaks removed, so the text reported by
// DecodeJpeg2000 is the earliest error.
void OnError(const char* message, void* user)
{
    auto* text = static_cast<std::string*>(user);
    if (text->empty() && message != nullptr) {
        *text = message;
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
            text->pop_back();
        }
    }
}

// One component's sample at picture position (x, y), scaled to 8 bits.
struct ComponentReader {
    // Not owned: it points into the opj_image_t, which must outlive the reader.
    const opj_image_comp_t* comp = nullptr;
    std::uint32_t dx = 1;
    std::uint32_t dy = 1;
    std::int64_t offset = 0; // added to signed samples
    std::int64_t maxValue = 255;

    // dx and dy are raised to at least 1 so the divisions in At never divide by zero. The
    // precision is clamped to 1..31 so both shifts stay inside 64 bits.
    explicit ComponentReader(const opj_image_comp_t& c) : comp(&c)
    {
        dx = std::max<OPJ_UINT32>(c.dx, 1);
        dy = std::max<OPJ_UINT32>(c.dy, 1);
        const OPJ_UINT32 precision = std::clamp<OPJ_UINT32>(c.prec, 1, 31);
        maxValue = (std::int64_t{1} << precision) - 1;
        // Signed samples are shifted up by half their range. At 8 bits, -128..127 becomes 0..255.
        offset = c.sgnd != 0 ? (std::int64_t{1} << (precision - 1)) : 0;
    }

    // Finds the subsampled sample (x / dx, y / dy) and clamps it to the component's last column
    // and row. It then clamps the value to 0..maxValue and rescales it to 0..255 with rounding.
    // For example, at 12 bits unsigned, sample 2048 gives (2048*255 + 2047) / 4095 = 128.
    int At(std::uint32_t x, std::uint32_t y) const
    {
        const std::uint32_t cx = std::min<std::uint32_t>(x / dx, comp->w - 1);
        const std::uint32_t cy = std::min<std::uint32_t>(y / dy, comp->h - 1);
        std::int64_t v = comp->data[static_cast<std::size_t>(cy) * comp->w + cx] + offset;
        v = std::clamp<std::int64_t>(v, 0, maxValue);
        return static_cast<int>((v * 255 + maxValue / 2) / maxValue);
    }
};

std::uint8_t Clamp8(double v)
{
    // Adding 0.5 before the truncating cast rounds to nearest. The clamp keeps YCC results that
    // overshoot inside 0..255.
    return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

bool ConvertImage(const opj_image_t& image, std::uint32_t width, std::uint32_t height, DecodeResult& result)
{
    const std::uint32_t numComps = image.numcomps;
    // Only the first four components are checked, since ConvertImage reads no others.
    for (std::uint32_t c = 0; c < numComps && c < 4; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (comp.data == nullptr || comp.w == 0 || comp.h == 0) {
            return result.Fail(PictureError::Corrupt, "JPEG 2000 component without data");
        }
    }
    // 1 component gives grey, 2 give grey and alpha, 3 give RGB, and 4 or more give RGBA from
    // components 0 to 3. The output has 3 channels without alpha and 4 with it.
    const bool colour = numComps >= 3;
    const bool alpha = numComps == 2 || numComps >= 4;
    const std::uint32_t channels = alpha ? 4 : 3;
    if (!AllocatePixels(width, height, channels, result)) {
        return false;
    }
    const ComponentReader c0(image.comps[0]);
    // A reader that is not needed points at component 0, so it is always valid. c1 and c2 are read
    // only for colour, ca only with alpha.
    const ComponentReader c1(image.comps[colour ? 1 : 0]);
    const ComponentReader c2(image.comps[colour ? 2 : 0]);
    const ComponentReader ca(image.comps[alpha ? (colour ? 3 : 1) : 0]);
    // Only colour pictures marked sYCC or e-YCC are converted from luma and chroma. Every other
    // three-component picture is taken as RGB unchanged.
    const bool ycc = colour && (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC);
    std::uint8_t* out = result.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const int v0 = c0.At(x, y);
            if (!colour) {
                out[0] = out[1] = out[2] = static_cast<std::uint8_t>(v0);
            } else if (ycc) {
                // Chroma is centred on 128. For example, Y = 128 with cb = cr = 128 gives the grey
                // 128,128,128.
                const double cb = c1.At(x, y) - 128.0;
                const double cr = c2.At(x, y) - 128.0;
                out[0] = Clamp8(v0 + 1.402 * cr);
                out[1] = Clamp8(v0 - 0.344136 * cb - 0.714136 * cr);
                out[2] = Clamp8(v0 + 1.772 * cb);
            } else {
                out[0] = static_cast<std::uint8_t>(v0);
                out[1] = static_cast<std::uint8_t>(c1.At(x, y));
                out[2] = static_cast<std::uint8_t>(c2.At(x, y));
            }
            if (alpha) {
                out[3] = static_cast<std::uint8_t>(ca.At(x, y));
            }
            out += channels;
        }
    }
    return true;
}

} // namespace

bool DecodeJpeg2000(const DecodeRequest& request, DecodeResult& result, bool codestream)
{
    MemoryStream mem;
    mem.data = request.data;
    mem.size = request.size;
    std::string errorText;

    // OPJ_TRUE makes this an input stream. Its reads all go through the MemoryStream callbacks set
    // below.
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (stream == nullptr) {
        return result.Fail(PictureError::OutOfMemory, "not enough memory for the JPEG 2000 reader");
    }
    opj_stream_set_user_data(stream, &mem, nullptr);
    opj_stream_set_user_data_length(stream, mem.size);
    opj_stream_set_read_function(stream, ReadProc);
    opj_stream_set_skip_function(stream, SkipProc);
    opj_stream_set_seek_function(stream, SeekProc);

    opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (codec == nullptr) {
        opj_stream_destroy(stream);
        return result.Fail(PictureError::OutOfMemory, "not enough memory for the JPEG 2000 reader");
    }
    opj_set_info_handler(codec, OnQuiet, nullptr);
    opj_set_warning_handler(codec, OnQuiet, nullptr);
    // errorText is declared before the codec and outlives it, because opj_destroy_codec runs
    // before the function returns.
    opj_set_error_handler(codec, OnError, &errorText);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* image = nullptr;
    // Short-circuiting runs opj_read_header only after opj_setup_decoder succeeds. image may stay
    // null on failure, which the cleanup at the end allows for.
    bool ok =
        opj_setup_decoder(codec, &parameters) != 0 && opj_read_header(stream, codec, &image) != 0 && image != nullptr;
    if (!ok) {
        result.Fail(PictureError::Corrupt, errorText.empty() ? "not a readable JPEG 2000 picture" : errorText);
    } else {
        // The picture size is the canvas extent x1 - x0 by y1 - y0. An inverted extent becomes 0.
        const std::uint64_t width = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
        const std::uint64_t height = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
        // The source size is recorded before any of the checks below, so it is reported even when
        // the picture is refused.
        result.sourceWidth = static_cast<std::uint32_t>(width);
        result.sourceHeight = static_cast<std::uint32_t>(height);
        if (image->numcomps == 0) {
            ok = result.Fail(PictureError::Corrupt, "JPEG 2000 picture without components");
        } else if (!CheckDimensions(width, height, request.maxPixels, result)) {
            ok = false;
        } else if (width * height * image->numcomps * 4 > MemoryBound(request.maxPixels)) {
            // OpenJPEG holds every sample of every component as 32 bits.
            ok = result.Fail(PictureError::TooLarge, "JPEG 2000 picture too large for its components");
        } else if (opj_decode(codec, stream, image) == 0 || opj_end_decompress(codec, stream) == 0) {
            ok = result.Fail(PictureError::Corrupt, errorText.empty() ? "JPEG 2000 data unreadable" : errorText);
        } else {
            ok = ConvertImage(*image, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), result);
        }
    }
    // The image, codec and stream are released on every path that reaches here, whether the decode
    // succeeded or failed.
    if (image != nullptr) {
        opj_image_destroy(image);
    }
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

} // namespace picture_detail

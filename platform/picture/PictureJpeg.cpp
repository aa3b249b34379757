// JPEG decoding and encoding over libjpeg(-turbo). libjpeg reports a fatal error
// through error_exit, which by default ends the process: ours jumps back to the
// call with longjmp. Only C frames of libjpeg lie between the setjmp and the
// longjmp, and the functions that call setjmp keep all their state in a context
// object outside their own frame.
#include "platform/picture/PictureCodecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

namespace picture_detail {
namespace {

// A corrupt stream can make libjpeg warn once per block; past this many
// warnings the picture is given up.
constexpr long kMaxWarnings = 1000;
// A progressive JPEG with a huge number of scans takes very long to decode;
// real encoders write at most a few dozen.
constexpr int kMaxScans = 1000;

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpBack(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    JumpBack(cinfo);
}

void OnEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) {
        // A warning: corrupt data that libjpeg works around. Keep the first text.
        auto* err = reinterpret_cast<JpegError*>(cinfo->err);
        if (cinfo->err->num_warnings == 0) {
            (*cinfo->err->format_message)(cinfo, err->message);
        }
        if (++cinfo->err->num_warnings > kMaxWarnings) {
            std::snprintf(err->message, sizeof err->message, "too many errors in the JPEG data");
            JumpBack(cinfo);
        }
    }
}

void OnOutputMessage(j_common_ptr) {}

void InitError(JpegError& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnErrorExit;
    err.pub.emit_message = OnEmitMessage;
    err.pub.output_message = OnOutputMessage;
    err.message[0] = '\0';
}

struct JpegProgress {
    jpeg_progress_mgr pub;
    JpegError* err;
};

void OnProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (dinfo->input_scan_number > kMaxScans) {
            std::snprintf(reinterpret_cast<JpegProgress*>(cinfo->progress)->err->message, JMSG_LENGTH_MAX,
                          "too many scans in the JPEG data");
            JumpBack(cinfo);
        }
    }
}

struct DecodeContext {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    JpegProgress progress{};
    const DecodeRequest* request = nullptr;
    DecodeResult* result = nullptr;
    std::vector<std::uint8_t> row; // CMYK rows before conversion
    bool tooLarge = false;
    bool outOfMemory = false;
};

// Smallest scale n/8 (n = 1..8) whose output is at least min x min.
unsigned ChooseScale(std::uint32_t width, std::uint32_t height, std::uint32_t minWidth, std::uint32_t minHeight)
{
    for (unsigned n = 1; n < 8; ++n) {
        // libjpeg rounds scaled sizes up.
        const std::uint64_t w = (static_cast<std::uint64_t>(width) * n + 7) / 8;
        const std::uint64_t h = (static_cast<std::uint64_t>(height) * n + 7) / 8;
        if (w >= minWidth && h >= minHeight) {
            return n;
        }
    }
    return 8;
}

// CMYK as Adobe writes it (inverted) or plain, to RGB.
void CmykToRgb(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool inverted)
{
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
}

// Runs the decode; false after a libjpeg error (the caller destroys cinfo).
bool RunDecode(DecodeContext& ctx)
{
    if (setjmp(ctx.err.jump) != 0) {
        return false;
    }
    j_decompress_ptr cinfo = &ctx.cinfo;
    jpeg_create_decompress(cinfo);
    // Memory for a progressive picture's coefficients grows with its full size;
    // beyond this bound libjpeg stops with an error instead of allocating.
    cinfo->mem->max_memory_to_use = static_cast<long>(MemoryBound(ctx.request->maxPixels));
    cinfo->progress = &ctx.progress.pub;
    jpeg_mem_src(cinfo, ctx.request->data, static_cast<unsigned long>(ctx.request->size));
    jpeg_read_header(cinfo, TRUE);

    ctx.result->sourceWidth = cinfo->image_width;
    ctx.result->sourceHeight = cinfo->image_height;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (ctx.request->minWidth != 0 || ctx.request->minHeight != 0) {
        cinfo->scale_num =
            ChooseScale(cinfo->image_width, cinfo->image_height, ctx.request->minWidth, ctx.request->minHeight);
        cinfo->scale_denom = 8;
    }
    jpeg_calc_output_dimensions(cinfo);
    if (!CheckDimensions(cinfo->output_width, cinfo->output_height, ctx.request->maxPixels, *ctx.result)) {
        ctx.tooLarge = true;
        return false;
    }
    const JDIMENSION width = cinfo->output_width;
    const JDIMENSION height = cinfo->output_height;
    // Start first: a progressive picture too large for the memory bound is
    // refused here, before the output buffer is taken.
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != width || cinfo->output_height != height || cinfo->output_components != (cmyk ? 4 : 3)) {
        std::snprintf(ctx.err.message, sizeof ctx.err.message, "unexpected JPEG output layout");
        return false;
    }
    DecodeResult& result = *ctx.result;
    if (!AllocatePixels(width, height, 3, result)) {
        ctx.outOfMemory = true;
        return false;
    }
    if (cmyk) {
        try {
            ctx.row.resize(static_cast<std::size_t>(width) * 4);
        } catch (const std::bad_alloc&) {
            ctx.outOfMemory = true;
            return false;
        }
    }
    const std::size_t stride = static_cast<std::size_t>(result.width) * 3;
    while (cinfo->output_scanline < cinfo->output_height) {
        std::uint8_t* target = result.pixels.data() + stride * cinfo->output_scanline;
        JSAMPROW rowPointer = cmyk ? ctx.row.data() : target;
        if (jpeg_read_scanlines(cinfo, &rowPointer, 1) != 1) {
            std::snprintf(ctx.err.message, sizeof ctx.err.message, "JPEG decoder returned no row");
            return false;
        }
        if (cmyk) {
            CmykToRgb(ctx.row.data(), target, result.width, cinfo->saw_Adobe_marker != 0);
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

struct EncodeContext {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    int quality = 75;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> row; // RGB row made from an RGBA one
};

bool RunEncode(EncodeContext& ctx)
{
    if (setjmp(ctx.err.jump) != 0) {
        return false;
    }
    j_compress_ptr cinfo = &ctx.cinfo;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &ctx.buffer, &ctx.size);
    cinfo->image_width = ctx.width;
    cinfo->image_height = ctx.height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, ctx.quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(ctx.width) * ctx.channels;
    while (cinfo->next_scanline < cinfo->image_height) {
        const std::uint8_t* source = ctx.pixels + stride * cinfo->next_scanline;
        JSAMPROW rowPointer;
        if (ctx.channels == 4) {
            std::uint8_t* out = ctx.row.data();
            for (std::uint32_t x = 0; x < ctx.width; ++x, source += 4, out += 3) {
                const unsigned a = source[3];
                for (int c = 0; c < 3; ++c) {
                    out[c] = static_cast<std::uint8_t>((source[c] * a + 255 * (255 - a) + 127) / 255);
                }
            }
            rowPointer = ctx.row.data();
        } else {
            rowPointer = const_cast<JSAMPROW>(source);
        }
        jpeg_write_scanlines(cinfo, &rowPointer, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

} // namespace

bool DecodeJpeg(const DecodeRequest& request, DecodeResult& result)
{
    DecodeContext ctx;
    ctx.request = &request;
    ctx.result = &result;
    InitError(ctx.err);
    ctx.cinfo.err = &ctx.err.pub;
    ctx.progress.pub.progress_monitor = OnProgress;
    ctx.progress.err = &ctx.err;
    bool ok = false;
    try {
        ok = RunDecode(ctx);
    } catch (const std::bad_alloc&) {
        ctx.outOfMemory = true;
    }
    jpeg_destroy_decompress(&ctx.cinfo);
    if (ok) {
        return true;
    }
    if (ctx.tooLarge) {
        return false; // CheckDimensions filled the error
    }
    if (ctx.outOfMemory) {
        return result.Fail(PictureError::OutOfMemory, "not enough memory for the picture");
    }
    return result.Fail(PictureError::Corrupt, ctx.err.message);
}

bool EncodeJpeg(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                int quality, std::vector<std::uint8_t>& out, std::string& errorText)
{
    if (pixels == nullptr || width == 0 || height == 0 || (channels != 3 && channels != 4) || width > JPEG_MAX_DIMENSION
        || height > JPEG_MAX_DIMENSION) {
        errorText = "picture cannot be stored as JPEG";
        return false;
    }
    EncodeContext ctx;
    InitError(ctx.err);
    ctx.cinfo.err = &ctx.err.pub;
    ctx.pixels = pixels;
    ctx.width = width;
    ctx.height = height;
    ctx.channels = channels;
    ctx.quality = std::clamp(quality, 1, 100);
    bool ok = false;
    try {
        if (channels == 4) {
            ctx.row.resize(static_cast<std::size_t>(width) * 3);
        }
        ok = RunEncode(ctx);
        if (ok) {
            out.assign(ctx.buffer, ctx.buffer + ctx.size);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        std::snprintf(ctx.err.message, sizeof ctx.err.message, "not enough memory for the JPEG data");
    }
    jpeg_destroy_compress(&ctx.cinfo);
    std::free(ctx.buffer); // the memory destination allocates with malloc
    if (!ok) {
        errorText = ctx.err.message;
    }
    return ok;
}

} // namespace picture_detail

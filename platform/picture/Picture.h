// The picture layer: decodes pictures from memory (JPEG, PNG, TIFF and JPEG 2000,
// with format detection), answers validity and size, resamples bicubically into
// another picture and encodes JPEG at a given quality.
//
// Pictures come from files that nobody has checked: every decoder runs with its
// library's errors caught (no library may end the process or print), and a
// picture whose declared size is beyond the decode limit is refused before any
// pixel memory is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PictureFormat {
    Unknown = 0, // nothing decoded yet
    Detect,      // decode: find the format from the bytes
    Jpeg,
    Png,
    Tiff,
    Jpeg2000, // JP2 file or bare JPEG 2000 code stream
};

// Why the last operation of a picture failed.
enum class PictureError {
    None = 0,
    NoData,        // no bytes, or fewer than any picture needs
    UnknownFormat, // the bytes are of no format this layer decodes
    Corrupt,       // the decoder refused the bytes
    TooLarge,      // the declared size is beyond the decode limit
    OutOfMemory,
    InvalidArgument,
    NotValid, // the operation needs a picture and there is none
};

// A picture of 8-bit samples, stored top-down, rows packed without padding:
// 3 channels (R, G, B) or 4 (R, G, B, A, not premultiplied) when the source had
// transparency. The rows suit a QImage of Format_RGB888 or Format_RGBA8888
// directly (bytes per line = GetStride()), which is how the window mode paints
// a picture.
class CPicture {
public:
    // Largest picture a decode or a resample produces, in pixels (200 million,
    // larger than any camera's picture); and the largest width or height.
    static constexpr std::uint64_t kDefaultMaxPixels = 200'000'000;
    static constexpr std::uint32_t kMaxSide = 1u << 18;
    static constexpr int kDefaultJpegQuality = 75;

    CPicture() = default;
    CPicture(const CPicture&) = default;
    CPicture(CPicture&&) noexcept = default;
    CPicture& operator=(const CPicture&) = default;
    CPicture& operator=(CPicture&&) noexcept = default;
    ~CPicture() = default;

    // Format of the bytes from their first bytes; Unknown when none matches.
    static PictureFormat DetectFormat(const std::uint8_t* data, std::size_t size);

    // Decodes the bytes (which stay the caller's) into this picture. With
    // PictureFormat::Detect the format is found from the bytes. On failure the
    // picture is empty and GetLastError tells why.
    bool Decode(const std::uint8_t* data, std::size_t size, PictureFormat format = PictureFormat::Detect);
    // Decode for a small picture: a JPEG is decoded at the smallest of the
    // scales 1/8 .. 8/8 whose result is still at least minWidth x minHeight
    // (or the full size); other formats are decoded at full size.
    bool DecodeScaled(const std::uint8_t* data, std::size_t size, PictureFormat format, std::uint32_t minWidth,
                      std::uint32_t minHeight);

    bool IsValid() const { return m_width != 0 && m_height != 0; }
    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }
    // 3 (RGB) or 4 (RGBA); 0 when not valid.
    std::uint32_t GetChannels() const { return m_channels; }
    std::size_t GetStride() const { return static_cast<std::size_t>(m_width) * m_channels; }
    const std::uint8_t* GetBits() const { return m_pixels.data(); }
    std::uint8_t* GetBits() { return m_pixels.data(); }
    // Format the picture was decoded from (Unknown for a made or resampled one).
    PictureFormat GetSourceFormat() const { return m_format; }
    // For a JPEG decoded at a reduced scale: the full size it has in its file.
    std::uint32_t GetSourceWidth() const { return m_sourceWidth; }
    std::uint32_t GetSourceHeight() const { return m_sourceHeight; }

    // A new picture of the given size (every sample 0); false beyond the limit.
    bool Create(std::uint32_t width, std::uint32_t height, std::uint32_t channels);
    void Clear();

    // Resizes this picture into `destination` (width x height) with bicubic
    // spline interpolation; this picture is unchanged. Shrinking averages over
    // the covered source pixels, so small pictures of large ones do not alias.
    bool Resample(std::uint32_t width, std::uint32_t height, CPicture& destination) const;

    // JPEG quality for EncodeJpeg, 1 to 100 (values outside are clamped).
    void SetJpegQuality(int quality);
    int GetJpegQuality() const { return m_jpegQuality; }
    // Encodes the picture as a baseline JPEG (4:2:0) at the set quality;
    // the bytes replace `out`. An alpha channel is dropped.
    bool EncodeJpeg(std::vector<std::uint8_t>& out) const;
    bool EncodeJpeg(std::vector<std::uint8_t>& out, int quality) const;

    // Decode limit of this picture object, in pixels.
    void SetMaxPixels(std::uint64_t maxPixels) { m_maxPixels = maxPixels; }
    std::uint64_t GetMaxPixels() const { return m_maxPixels; }

    PictureError GetLastError() const { return m_lastError; }
    // The decoder's own text for the last failure (may be empty).
    const std::string& GetLastErrorText() const { return m_lastErrorText; }

private:
    bool DecodeImpl(const std::uint8_t* data, std::size_t size, PictureFormat format, std::uint32_t minWidth,
                    std::uint32_t minHeight);
    bool Fail(PictureError error, std::string text = {});

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_sourceWidth = 0;
    std::uint32_t m_sourceHeight = 0;
    std::vector<std::uint8_t> m_pixels;
    PictureFormat m_format = PictureFormat::Unknown;
    int m_jpegQuality = kDefaultJpegQuality;
    std::uint64_t m_maxPixels = kDefaultMaxPixels;
    // What the last operation found; const operations record it too.
    mutable PictureError m_lastError = PictureError::None;
    mutable std::string m_lastErrorText;
};

// A memory file over a caller's buffer, not owning it; it is in error while it
// has no buffer.
class CPictureMemFile {
public:
    CPictureMemFile() = default;
    CPictureMemFile(const std::uint8_t* data, std::size_t size) { Attach(data, size); }
    void Attach(const std::uint8_t* data, std::size_t size)
    {
        m_data = data;
        m_size = data != nullptr ? size : 0;
    }
    void Detach() { Attach(nullptr, 0); }
    bool IsError() const { return m_data == nullptr; }
    const std::uint8_t* GetData() const { return m_data; }
    std::size_t GetSize() const { return m_size; }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

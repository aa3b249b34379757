/*
 * Builds UTF-8 and UTF-16 conversion, checking, repair and cutting on one strict decoder,
 * DecodeAt, which every reader here calls. Any byte it refuses is taken alone as the code point of
 * its own value. Because of that, conversion, repair and character counting all agree on where
 * each character starts. No state is shared between the functions.
 */
#include "platform/Utf.h"

namespace Utf {

namespace {

// Decodes the sequence at pos; answers its length (0 when the byte at pos does
// not start a valid sequence) and its code point.
std::size_t DecodeAt(std::string_view text, std::size_t pos, char32_t& cp)
{
    const std::size_t n = text.size();
    const unsigned char b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    // C0 and C1 are refused as lead bytes because they could only start overlong two-byte forms.
    // F5 to FF are refused because they would go above U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        min = 0x80;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        min = 0x800;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        min = 0x10000;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid, so a lone trailing E2 counts as one
    // invalid byte.
    if (n - pos < len) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, and values past
    // U+10FFFF (F4 90 80 80 gives 0x110000).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// Callers here pass at most 0x10FFFF, so the four-byte branch always writes a lead byte from F0 to
// F4.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // A UTF-8 text never needs more UTF-16 units than it has bytes, so this reserve is enough.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        std::size_t len = DecodeAt(text, pos, cp);
        if (len == 0) {
            // Bytes below 0x80 always decode, so a refused byte gives U+0080..U+00FF here.
            cp = static_cast<unsigned char>(text[pos]);
            len = 1;
        }
        // For example, U+1F600 becomes 0xF600 after the subtraction, then D83D (0xD800 + 0x3D) and
        // DE00 (0xDC00 + 0x200).
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        pos += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit
        // is skipped.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::size_t FirstInvalidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        const std::size_t len = DecodeAt(text, pos, cp);
        if (len == 0) {
            return pos;
        }
        pos += len;
    }
    return std::string_view::npos;
}

bool IsValidUtf8(std::string_view text)
{
    return FirstInvalidUtf8(text) == std::string_view::npos;
}

const char* Utf16Name(std::string_view text)
{
    if (text.substr(0, 2) == "\xFF\xFE") {
        return "UTF-16LE";
    }
    if (text.substr(0, 2) == "\xFE\xFF") {
        return "UTF-16BE";
    }
    return nullptr;
}

bool IsAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string ToValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        const std::size_t len = DecodeAt(text, pos, cp);
        if (len == 0) {
            // An invalid byte such as a Latin-1 E9 comes out as C3 A9.
            AppendUtf8(out, static_cast<unsigned char>(text[pos]));
            ++pos;
        } else {
            out.append(text.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

std::size_t CharLength(std::string_view text, std::size_t pos)
{
    if (pos >= text.size()) {
        return 0;
    }
    char32_t cp;
    const std::size_t len = DecodeAt(text, pos, cp);
    // An invalid byte counts as one byte, so every walk over the text always advances.
    return len == 0 ? 1 : len;
}

std::size_t CutPoint(std::string_view text, std::size_t maxBytes)
{
    // For "aé" (61 C3 A9) with maxBytes 2, the walk takes 'a' to reach pos 1. The next character
    // needs bytes 1 to 3, so the answer is 1.
    if (maxBytes >= text.size()) {
        return text.size();
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t len = CharLength(text, pos);
        if (len == 0 || pos + len > maxBytes) {
            return pos;
        }
        pos += len;
    }
}

bool IsBoundary(std::string_view text, std::size_t pos)
{
    // Position 0 and the end are always boundaries; any position past the end is not.
    if (pos == 0 || pos >= text.size()) {
        return pos <= text.size();
    }
    // The walk runs from the start of the text, so the cost grows with pos.
    return CutPoint(text, pos) == pos;
}

} // namespace Utf

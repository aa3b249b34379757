// UTF-8 <-> UTF-16 conversion. Narrow texts are UTF-8, but texts read from
// image files may hold bytes of an older code page (Latin-1, CP1251): every
// byte that is not part of a valid UTF-8 sequence is taken as the character
// U+0080..U+00FF of the same number (bytes below 0x80 are always ASCII), so no
// byte is ever dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Utf {

// The UTF-16 form of a UTF-8 text; invalid bytes become U+0080..U+00FF.
std::u16string Utf8ToUtf16(std::string_view text);
// The UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// True when the whole text is valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);
// The position of the first byte that is not part of a valid UTF-8
// character; npos when the whole text is valid.
std::size_t FirstInvalidUtf8(std::string_view text);
// "UTF-16LE" or "UTF-16BE" when the text begins with that encoding's
// byte-order mark; else null.
const char* Utf16Name(std::string_view text);
// True when every byte is below 0x80.
bool IsAscii(std::string_view text);
// The text with every invalid byte replaced by the UTF-8 form of
// U+0080..U+00FF; valid texts come back unchanged.
std::string ToValidUtf8(std::string_view text);

// The UTF-8 byte-order mark, and the number of bytes it takes at the start
// of `text` (3 when the text starts with it, else 0).
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline std::size_t SkipUtf8Bom(std::string_view text)
{
    return text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
}

// Length in bytes of the character that starts at `pos`: 1 to 4 for a valid
// sequence, 1 for an invalid byte; 0 at or past the end.
std::size_t CharLength(std::string_view text, std::size_t pos);
// The largest byte count not above maxBytes at which the text may be cut
// without splitting a character (an invalid byte counts as one character).
std::size_t CutPoint(std::string_view text, std::size_t maxBytes);
// True when `pos` is a character boundary (0, the end, or the start of a
// character in a walk from the beginning).
bool IsBoundary(std::string_view text, std::size_t pos);

} // namespace Utf

/*
 * Implements the header's C-locale white space test and trims with plain set lookups, so no locale
 * is consulted.
 */
#include "platform/CText.h"

namespace CText {

bool IsWhiteSpace(char c)
{
    // NUL is searched for as a character, and kWhiteSpace holds none, so it gives false.
    return kWhiteSpace.find(c) != std::string_view::npos;
}

std::string_view TrimLeft(std::string_view text, std::string_view set)
{
    const std::size_t start = text.find_first_not_of(set);
    // When every character is in the set, an empty view at the text's end keeps the result
    // pointing into `text`.
    return start == std::string_view::npos ? text.substr(text.size()) : text.substr(start);
}

std::string_view TrimRight(std::string_view text, std::string_view set)
{
    const std::size_t last = text.find_last_not_of(set);
    return last == std::string_view::npos ? text.substr(0, 0) : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text, std::string_view set)
{
    return TrimRight(TrimLeft(text, set), set);
}

std::string HexBytes(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!text.empty()) {
            text += ' ';
        }
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

} // namespace CText

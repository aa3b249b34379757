// Texts in the C locale, whatever LC_CTYPE says: the white space class and
// trimming. A trim names the set of characters it takes off, so that every
// caller keeps exactly the characters it has always taken off.
#pragma once

#include <string>
#include <string_view>

namespace CText {

// isspace() of the C locale: blank, tab, line feed, vertical tab, form feed
// and carriage return.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// The double quote alone.
inline constexpr std::string_view kDoubleQuotes = "\"";
// White space and double quotes, taken off together in any mix.
inline constexpr std::string_view kWhiteSpaceOrQuotes = " \t\n\v\f\r\"";

// True for a character of kWhiteSpace (never for NUL).
bool IsWhiteSpace(char c);

// The text without the characters of `set` at its start, at its end, or at
// both ends. The result points into `text`.
std::string_view TrimLeft(std::string_view text, std::string_view set);
std::string_view TrimRight(std::string_view text, std::string_view set);
std::string_view Trim(std::string_view text, std::string_view set);
// The bytes as two upper-case hexadecimal digits each, one blank between
// them ("CC EE F1").
std::string HexBytes(std::string_view bytes);

} // namespace CText

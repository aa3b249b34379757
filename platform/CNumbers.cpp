/*
 * Formats and reads numbers by C-locale rules whatever the process locale says. Formatting goes
 * through std::to_chars, which never looks at a locale. ParseDouble goes through strtod_l with one
 * "C" locale object made on first use. ParseDoubleExact builds on ParseDouble and refuses anything
 * but white space after the number. The two Read functions scan the text by hand and accept only
 * the strict forms the header describes.
 */
#include "platform/CNumbers.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>

namespace CNumbers {

namespace {

locale_t CLocale()
{
    // Made once, on first use (a function-local static is initialised once, even across threads),
    // and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::string FromChars(const char* first, const char* last)
{
    return std::string(first, last);
}

// The value in the C locale's form; a negative precision means 6. Empty when
// it does not fit.
std::string ToChars(double value, std::chars_format format, int precision)
{
    if (precision < 0) {
        precision = 6;
    }
    // 400 bytes hold any double in fixed notation at the default precision: the largest has 309
    // integer digits, plus a sign, the point and 6 decimals. A larger precision can overflow the
    // buffer, and to_chars's error then gives the empty text.
    std::array<char, 400> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    if (result.ec != std::errc()) {
        return std::string();
    }
    return FromChars(buffer.data(), result.ptr);
}

} // namespace

std::string FormatFixed(double value, int decimals)
{
    return ToChars(value, std::chars_format::fixed, decimals);
}

std::string FormatGeneral(double value, int precision)
{
    return ToChars(value, std::chars_format::general, precision);
}

std::string FormatShortest(double value)
{
    std::array<char, 64> buffer;
    // Without a format or precision, to_chars gives the shortest form that reads back as the same
    // value: at most 24 characters, well within 64.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (result.ec != std::errc()) {
        return std::string();
    }
    return FromChars(buffer.data(), result.ptr);
}

std::string FormatInt(long long value)
{
    // At most 20 characters (a sign and 19 digits, or 20 digits unsigned), so 32 bytes always
    // suffice and the result's error is not checked; the same holds in FormatUnsigned.
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return FromChars(buffer.data(), result.ptr);
}

std::string FormatUnsigned(unsigned long long value)
{
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return FromChars(buffer.data(), result.ptr);
}

bool ParseDouble(std::string_view text, double& out, std::size_t* used)
{
    // strtod_l reads a NUL-terminated text, so the view is copied; a NUL inside the text ends the
    // number there.
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, CLocale());
    // With no number at all, `end` stays at the start: the result is false, and `out` and `used`
    // are left untouched.
    if (end == copy.c_str()) {
        return false;
    }
    out = value;
    if (used != nullptr) {
        *used = static_cast<std::size_t>(end - copy.c_str());
    }
    return true;
}

bool ParseDoubleExact(std::string_view text, double& out)
{
    std::size_t used = 0;
    double value = 0;
    if (!ParseDouble(text, value, &used)) {
        return false;
    }
    // Example: "  1.5 \n" uses 5 bytes (the leading blanks included) and leaves only white space,
    // so it is accepted; "1.5x" is refused.
    for (std::size_t i = used; i < text.size(); ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
            return false;
        }
    }
    out = value;
    return true;
}

bool ReadWholeInteger(std::string_view text, long long low, long long high, long long& out)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        ++i;
    }
    // The empty text and a sign alone have no digit.
    if (i == text.size()) {
        return false;
    }
    // Beyond 19 significant digits no 64-bit bound is met anyway.
    unsigned long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        // Checked before each digit is added: a magnitude of 10^18 or more already has 19
        // significant digits, so at most 19 are taken and the unsigned value, below 10^19, cannot
        // wrap. Leading zeros keep it at 0 and are not counted.
        if (magnitude > 999999999999999999ull) {
            return false;
        }
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    // Only magnitudes up to the largest long long pass, for either sign.
    if (magnitude > 9223372036854775807ull) {
        return false;
    }
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool ReadPlainDecimal(std::string_view text, PlainDecimal& out)
{
    PlainDecimal number;
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        number.negative = text[0] == '-';
        ++i;
    }
    bool separator = false;
    bool anyDigit = false;
    int significant = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' || c == ',') {
            if (separator) {
                return false;
            }
            separator = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return false;
        }
        anyDigit = true;
        // Leading zeros, before or after the separator, are not counted: "0.0005" has one
        // significant digit, which keeps `digits` below 10^18.
        if (number.digits != 0 || c != '0') {
            if (++significant > 18) {
                return false;
            }
        }
        number.digits = number.digits * 10 + static_cast<unsigned>(c - '0');
        // Example: "-0,050" gives negative, digits 50 and decimals 3.
        if (separator) {
            ++number.decimals;
        }
    }
    // A sign or separator with no digit, such as "+" or ".", is refused.
    if (!anyDigit) {
        return false;
    }
    out = number;
    return true;
}

} // namespace CNumbers

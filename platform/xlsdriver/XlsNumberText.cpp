/*
 * Formats a double as the text a spreadsheet's General format shows. Whole numbers below 2^53 are
 * printed exactly through an int64_t conversion. Any other value is printed in scientific form
 * with 15 significant digits, then split into a bare digit string and a decimal exponent. Those
 * two parts are laid out either as plain decimal or as a mantissa with an exponent of at least two
 * digits.
 */
#include "XlsNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace xlsdriver {

namespace {

constexpr double kExactWhole = 9007199254740992.0; // 2^53
constexpr int kSignificant = 15;
constexpr double kPlainBelow = 1e15;
constexpr int kLowestPlainExponent = -14;

} // namespace

std::string NumberToText(double value)
{
    if (!std::isfinite(value)) {
        return "#NUM!";
    }
    // The size bound keeps the int64_t cast in range. -0.0 converts to 0 and so prints as "0".
    if (value == std::trunc(value) && std::fabs(value) < kExactWhole) {
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, int64_t(value));
        return std::string(buf, res.ptr);
    }

    // "-d.dddddddddddddde±x": the digits correctly rounded to 15 places, the
    // exponent that of the rounded number (9.9999999999999999e14 gives e+15).
    // to_chars, unlike printf, never writes the locale's decimal comma.
    char sci[40];
    // One leading digit plus 14 after the point makes the 15 significant digits.
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, kSignificant - 1);
    const std::string_view text(sci, size_t(res.ptr - sci));
    const bool negative = text.front() == '-';
    const size_t e = text.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] != '.') {
            digits.push_back(text[i]);
        }
    }
    int exponent = 0;
    const char* exponentAt = text.data() + e + 1;
    if (*exponentAt == '+') {
        ++exponentAt;
    }
    std::from_chars(exponentAt, text.data() + text.size(), exponent);
    // Strips trailing zeros from the digit string, so 1.50000000000000e+00 leaves "15".
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    std::string out = negative ? "-" : "";
    if (std::fabs(value) < kPlainBelow && exponent >= kLowestPlainExponent) {
        if (exponent < 0) {
            out += "0.";
            // For example, 0.0001 gives digits "1" and exponent -4, which becomes "0." + "000" +
            // "1".
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        } else if (digits.size() <= size_t(exponent) + 1) {
            out += digits;
            out.append(size_t(exponent) + 1 - digits.size(), '0');
        } else {
            // For example, 123456.789012346 has exponent 5, so its first six digits go before the
            // dot.
            out.append(digits, 0, size_t(exponent) + 1);
            out += '.';
            out.append(digits, size_t(exponent) + 1, std::string::npos);
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1, std::string::npos);
    }
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) {
        out += '0';
    }
    out += std::to_string(magnitude);
    return out;
}

} // namespace xlsdriver

/*
 * Builds the number texts of the dialogs. Formatting goes through CNumbers. Reading uses
 * hand-written scanners that check the whole trimmed text before any conversion. RangeMessage
 * fills the string table's templates placeholder by placeholder. ReadUnsigned and ReadReal assign
 * out only on success, so a caller keeps its previous value when a text is refused.
 */
#include "ui/model/ExchangeText.h"

#include "platform/CNumbers.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <cmath>

namespace ExchangeText {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text without the blanks and tabs around it.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Replaces the first "%i" or "%f" of `format` by `value`.
void Fill(std::string& format, const std::string& value)
{
    // Scans left to right and replaces only the first match, so three successive calls fill a
    // template's three placeholders in order: value, low, high.
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] == '%' && (format[i + 1] == 'i' || format[i + 1] == 'f')) {
            format.replace(i, 2, value);
            return;
        }
    }
}

} // namespace

std::string FormatReal(double value)
{
    return CNumbers::FormatGeneral(value, 15);
}

std::string FormatUnsigned(std::uint32_t value)
{
    return CNumbers::FormatUnsigned(value);
}

bool ReadUnsigned(std::string_view text, std::uint32_t& out)
{
    const std::string_view digits = Trim(text);
    if (digits.empty()) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit in 64 bits, so "4294967296" fails at its last digit before
        // anything can wrap; leading zeros are accepted.
        if (value > 0xFFFFFFFFull) {
            return false;
        }
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool ReadReal(std::string_view text, double& out)
{
    const std::string_view number = Trim(text);
    // The syntax first: [sign] digits [. digits] [e [sign] digits], with at
    // least one digit before or after the point.
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
        ++i;
    }
    std::size_t mantissaDigits = 0;
    while (i < number.size() && IsDigit(number[i])) {
        ++i;
        ++mantissaDigits;
    }
    // The decimal point, or the comma that Russian and many other users type.
    const std::size_t separator = i;
    if (i < number.size() && (number[i] == '.' || number[i] == ',')) {
        ++i;
        while (i < number.size() && IsDigit(number[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    // Digits are counted on both sides of the separator, so "5." and ".5" pass while "." alone or
    // a bare sign fails.
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < number.size() && IsDigit(number[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    // Anything left after the number, such as "1.5x" or "1.5.2", rejects the whole text.
    if (i != number.size()) {
        return false;
    }
    std::string pointed(number);
    // Only the separator found above is rewritten; a comma anywhere else has already failed the
    // syntax check.
    if (separator < pointed.size() && pointed[separator] == ',') {
        pointed[separator] = '.';
    }
    double value = 0;
    if (!CNumbers::ParseDoubleExact(pointed, value) || !std::isfinite(value)) {
        return false;
    }
    // A zero result from text that does not start with the digit 0, such as "-0" or ".0", is
    // refused.
    if (value == 0 && number.front() != '0') {
        return false;
    }
    out = value;
    return true;
}

std::string RangeMessage(const RangeError& error)
{
    switch (error.kind) {
    case RangeError::Kind::NoData:
        return LoadResString(ResId::IDS_VALIDATE_NULL);
    case RangeError::Kind::Integer: {
        std::string text = LoadResString(ResId::IDS_VALIDATE_INTEGER);
        Fill(text, CNumbers::FormatInt(error.value));
        Fill(text, CNumbers::FormatInt(error.low));
        Fill(text, CNumbers::FormatInt(error.high));
        return text;
    }
    case RangeError::Kind::Real: {
        std::string text = LoadResString(ResId::IDS_VALIDATE_REAL);
        // Reals are printed with six decimals to fill the template's %f.
        Fill(text, CNumbers::FormatFixed(error.realValue, 6));
        Fill(text, CNumbers::FormatFixed(error.realLow, 6));
        Fill(text, CNumbers::FormatFixed(error.realHigh, 6));
        return text;
    }
    }
    return {};
}

} // namespace ExchangeText

// The texts of the dialogs' data exchange: how a field shows a number, how
// its text is read back, and the range message that a refused number gets.
// Every dialog of the window mode reads its fields through these, so one
// rule holds for all of them. Numbers are shown in the C locale, whatever
// LC_NUMERIC says, and read with a decimal point or comma.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ExchangeText {

// "%.*g" at precision 15: the text a real field shows.
std::string FormatReal(double value);
std::string FormatUnsigned(std::uint32_t value);

// An unsigned 32-bit field: blanks and tabs around, decimal digits only (no
// sign), at most 4294967295. False, `out` untouched, for anything else.
bool ReadUnsigned(std::string_view text, std::uint32_t& out);

// A real field: blanks and tabs, an optional sign, decimal digits with an
// optional decimal point or comma ("55.7558" and "55,7558" alike) and an
// optional exponent, blanks and tabs, nothing else.
// A number that is 0 is taken only when the text after the blanks begins
// with the digit 0 ("0.0" is read, "-0" and ".0" are not). Hexadecimal
// numbers, "inf" and "nan" are refused, and so is a number too large for a
// double. False, `out` untouched, when the text is refused.
bool ReadReal(std::string_view text, double& out);

// The range message of the value dialogs. A null datum gives the text
// "Данные NULL "; an integer range the integer text with the value and the
// limits printed as the numbers they are (unsigned ones as unsigned); a real
// range the real text with "%f".
struct RangeError {
    enum class Kind { NoData, Integer, Real };
    Kind kind = Kind::NoData;
    long long value = 0;
    long long low = 0;
    long long high = 0;
    double realValue = 0;
    double realLow = 0;
    double realHigh = 0;

    static RangeError Integer(long long value, long long low, long long high)
    {
        RangeError e;
        e.kind = Kind::Integer;
        e.value = value;
        e.low = low;
        e.high = high;
        return e;
    }
    static RangeError Real(double value, double low, double high)
    {
        RangeError e;
        e.kind = Kind::Real;
        e.realValue = value;
        e.realLow = low;
        e.realHigh = high;
        return e;
    }
};

// The message text (UTF-8) for a range error, from the string table.
std::string RangeMessage(const RangeError& error);

} // namespace ExchangeText

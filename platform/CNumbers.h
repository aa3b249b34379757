// Numbers in texts and files, always in the C locale (decimal point, no
// grouping), whatever LC_NUMERIC says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace CNumbers {

// As printf("%.*f"): fixed notation with `decimals` digits after the point.
std::string FormatFixed(double value, int decimals = 6);
// As printf("%.*g").
std::string FormatGeneral(double value, int precision = 6);
// The shortest text that reads back as the same double.
std::string FormatShortest(double value);
std::string FormatInt(long long value);
std::string FormatUnsigned(unsigned long long value);

// As sscanf("%lf"): skips leading white space and reads the longest prefix
// that is a number (decimal or hexadecimal, inf, nan). False when there is
// none. `used` receives the bytes consumed, white space included.
bool ParseDouble(std::string_view text, double& out, std::size_t* used = nullptr);
// The whole text, apart from white space around it, must be one number.
bool ParseDoubleExact(std::string_view text, double& out);

// The readers of a value typed or imported: the whole text is one number or
// it is refused, nothing is cut to its leading digits.

// A whole number in decimal digits between `low` and `high`: an optional
// sign and digits, nothing else (no blanks, no point, no exponent, no "0x";
// leading zeros are decimal, "010" is 10). False, `out` untouched, for
// anything else.
bool ReadWholeInteger(std::string_view text, long long low, long long high, long long& out);

// A number in plain decimal notation, kept exact: an optional sign, digits
// and at most one decimal point or comma ("156.5" and "156,5" alike), at
// least one digit, nothing else (no blanks, no exponent, no "inf").
struct PlainDecimal {
    bool negative = false;
    std::uint64_t digits = 0; // every digit, the separator left out
    int decimals = 0;         // how many of them follow the separator
};
// False, `out` untouched, when the text is not such a number or has more
// than 18 digits after its leading zeros.
bool ReadPlainDecimal(std::string_view text, PlainDecimal& out);

} // namespace CNumbers

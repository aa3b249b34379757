// Conversion helpers shared by the value classes and their users: byte order
// of raw fields, decimal numbers as rationals, path separators and text
// conversions between UTF-16 and the narrow (UTF-8) texts.
#pragma once

#include "metadata/ImiVar.h"
#include "platform/CNumbers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZEVUza {

// ln x / ln base.
double LogBase(double base, double x);

// Position of the last byte of `text` that is one of the bytes of `set`,
// looking from the end down to position 1 (position 0 is never examined);
// -1 when there is none or the text is shorter than 2 bytes.
int FindLastOneOf(const char* text, const char* set);

// 16-bit and 32-bit fields: swapped when byteOrder is 2 (big endian), copied
// unchanged for any other value (the host's little-endian order).
std::uint16_t GetUShort(const void* field, int byteOrder);
std::uint32_t GetULong(const void* field, int byteOrder);
void PutUShort(void* field, std::uint16_t value, int byteOrder);
void PutULong(void* field, std::uint32_t value, int byteOrder);

// An unsigned rational with the denominator 10^decimals (1 for decimals 0 or
// less): the numerator is x * 10^decimals rounded down, or up when the
// fraction is above one half. False, `out` unchanged, when x is negative or
// not finite, or numerator or denominator would not fit 32 unsigned bits.
bool DoubleToRational(CImiRational& out, double x, int decimals);

// A decimal number as an unsigned rational, exactly: the denominator is
// 10^decimals when the number has no more decimals than that ("156,5" with 2
// gives 15650/100, as DoubleToRational would), else 10^(its own decimals)
// ("0.125" gives 125/1000); a numerator too large for that denominator
// takes the smallest one that keeps the number exact. False, `out`
// unchanged, for a negative number or one no 32-bit pair holds exactly.
bool DecimalToRational(CImiRational& out, const CNumbers::PlainDecimal& number, int decimals);

// A decimal number as an exact fraction in lowest terms ("43.56320718" gives
// 2178160359/50000000, "0,5" 1/2, "3" 3/1). False, the outputs untouched,
// for a negative number or one whose denominator in lowest terms does not
// fit 64 bits.
bool DecimalToFraction(const CNumbers::PlainDecimal& number, std::uint64_t& numerator, std::uint64_t& denominator);

// A decimal number as typed (CNumbers::ReadPlainDecimal: "21.3456",
// "21,3456", "+7") as its exact unsigned pair in lowest terms ("21.3456"
// gives 13341/625, "30" 30/1). False, `out` untouched, for any other text,
// a negative number, and a number no pair of 32-bit numbers holds exactly
// ("0.1234567891" is refused, never rounded).
bool ReadDecimalPair(std::string_view text, CImiRational& out);

// The exact decimal text of an unsigned pair, with at least `minDigits`
// decimals and at most nine ("15650/100" with 2 gives "156.50", "1/8"
// "0.125", "156/1" with 0 "156"). False, `out` untouched, for a pair with a
// zero denominator or no such text ("1/3").
bool ExactDecimal(CImiRational r, unsigned minDigits, std::string& out);

// The UTF-8 bytes of the text (up to its first zero character) and one
// terminating zero byte.
bool WideToUtf8(const std::u16string& text, std::vector<std::uint8_t>& out);
// The text as a narrow (UTF-8) text, up to its first zero character.
bool WideToAnsi(const std::u16string& text, std::string& out);
// The narrow text, up to its first zero character, as UTF-16; bytes that are
// not valid UTF-8 become U+0080..U+00FF.
bool AnsiToWide(const std::string& text, std::u16string& out);
// AnsiToWide, then WideToUtf8: valid UTF-8 with a terminating zero byte.
bool AnsiToUtf8(const std::string& text, std::vector<std::uint8_t>& out);

} // namespace ZEVUza

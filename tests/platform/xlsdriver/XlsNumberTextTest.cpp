// The text of a number cell: the digits a spreadsheet shows in General format.
#include "platform/xlsdriver/XlsNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// name labels a failure, value is converted and text is the exact output expected.
struct NumberCase {
    const char* name;
    double value;
    const char* text;
};

// Whole numbers keep all their digits below 2^53, as 9007199254740991 shows; 2^53, 1E+16 and
// larger take 15 significant digits and an exponent. Fractions round to 15 significant digits, so
// 0.1 + 0.2 prints 0.3 and 99999999999999.99 rounds to a whole. Plain decimals reach down to
// 10^-14, while 10^-15 takes the exponent. Negative zero prints 0, and infinities and NaN give
// #NUM!.
const NumberCase kCases[] = {
    // Whole numbers: their digits, never an exponent.
    {"hundred thousand", 100000, "100000"},
    {"four million", 4000000, "4000000"},
    {"seven digits", 1234567, "1234567"},
    {"zero", 0.0, "0"},
    {"negative zero", -0.0, "0"},
    {"negative whole", -42, "-42"},
    {"fifteen digits", 999999999999999, "999999999999999"},
    {"sixteen digits, exact", 1234567890123457, "1234567890123457"},
    {"just below 2^53", 9007199254740991, "9007199254740991"},
    {"2^53 is past the gapless range", 9007199254740992, "9.00719925474099E+15"},
    {"ten to the 16", 1e16, "1E+16"},
    {"twenty digits", 12345678901234567890.0, "1.23456789012346E+19"},
    {"huge", 1e300, "1E+300"},
    {"huge negative", -2.5e100, "-2.5E+100"},
    // Fractions: 15 significant digits, no binary noise.
    {"a tenth", 0.1, "0.1"},
    {"a tenth plus two tenths", 0.1 + 0.2, "0.3"},
    {"five point six", 5.6, "5.6"},
    {"negative quarter", -0.25, "-0.25"},
    {"two point six seven five", 2.675, "2.675"},
    {"a third", 1.0 / 3, "0.333333333333333"},
    {"rounded at the fifteenth digit", 123456.7890123456789, "123456.789012346"},
    {"rounds up to a whole", 99999999999999.99, "100000000000000"},
    {"rounds up to ten to the 15", 999999999999999.9, "1000000000000000"},
    {"fraction past ten to the 15", 1234567890123456.5, "1.23456789012346E+15"},
    {"one ten-thousandth", 0.0001, "0.0001"},
    {"one millionth, negative", -0.000001, "-0.000001"},
    {"small with many digits", 1.2345678901234567e-5, "0.0000123456789012346"},
    {"ten to the -14", 1e-14, "0.00000000000001"},
    {"one and a half times ten to the -14", 1.5e-14, "0.000000000000015"},
    {"ten to the -15", 1e-15, "1E-15"},
    {"one and a half times ten to the -15", 1.5e-15, "1.5E-15"},
    {"tiny", 1e-300, "1E-300"},
    {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    // No spreadsheet holds these as numbers.
    {"infinity", std::numeric_limits<double>::infinity(), "#NUM!"},
    {"negative infinity", -std::numeric_limits<double>::infinity(), "#NUM!"},
    {"not a number", std::nan(""), "#NUM!"},
};

// One test loops over every case; EXPECT_EQ keeps going after a mismatch and prints the case name.
TEST(XlsNumberText, TheDigitsASpreadsheetShows)
{
    for (const auto& c : kCases) {
        EXPECT_EQ(xlsdriver::NumberToText(c.value), c.text) << c.name;
    }
}

} // namespace

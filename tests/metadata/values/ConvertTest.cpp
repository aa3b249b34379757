/*
 * Checks the standalone conversion helpers against fixed tables of inputs and expected outputs.
 * The helpers cover finding the last separator in a path, reading and writing 16- and 32-bit
 * fields in either byte order, turning doubles and typed decimals into numerator/denominator
 * pairs, and converting between 16-bit wide, single-byte and UTF-8 text. Each failing conversion
 * is checked to leave its output exactly as it was before the call.
 */
#include "metadata/ImiConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ZEVUza {
namespace {

TEST(Convert, LogBase)
{
    EXPECT_DOUBLE_EQ(LogBase(2, 8), 3.0);
    // A quotient of logarithms need not land exactly on 3 in floating point, so this case is
    // compared within a tolerance.
    EXPECT_NEAR(LogBase(10, 1000), 3.0, 1e-12);
}

TEST(Convert, FindLastOneOf)
{
    struct Case {
        const char* text;
        const char* set;
        int want;
    };
    // A match at position 0 (".", "/abc") gives -1 just as no match does, and with two separators
    // in the set ("a\\b/c") the later one, at 3, wins.
    for (const Case c : {Case{"/home/user/photo.jpg", "/", 10}, Case{"/home/user/photo.jpg", ".", 16},
                         Case{"a\\b/c", "\\/", 3}, Case{".", ".", -1}, Case{"/abc", "/", -1}, Case{"", "/", -1},
                         Case{"ab/", "/", 2}, Case{"abc", "/", -1}, Case{"a.b.c", ".", 3}}) {
        EXPECT_EQ(FindLastOneOf(c.text, c.set), c.want) << c.text;
    }
    EXPECT_EQ(FindLastOneOf(nullptr, "/"), -1);
}

TEST(Convert, FieldsInBothByteOrders)
{
    const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(GetULong(bytes, boLittleEndian), 0x04030201u);
    EXPECT_EQ(GetULong(bytes, boBigEndian), 0x01020304u);
    // A byte order of 0 is read as little-endian.
    EXPECT_EQ(GetULong(bytes, 0), 0x04030201u);
    EXPECT_EQ(GetUShort(bytes, boLittleEndian), 0x0201u);
    EXPECT_EQ(GetUShort(bytes, boBigEndian), 0x0102u);

    std::uint8_t out[4] = {};
    PutUShort(out, 0x0102, boBigEndian);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x02);
    PutUShort(out, 0x0102, boLittleEndian);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(out[1], 0x01);
    // PutULong writes all four bytes, so reading them back in the same order restores the value.
    PutULong(out, 0x01020304u, boBigEndian);
    EXPECT_EQ(GetULong(out, boBigEndian), 0x01020304u);
    EXPECT_EQ(out[0], 0x01);
    PutULong(out, 0x01020304u, boLittleEndian);
    EXPECT_EQ(out[0], 0x04);
    EXPECT_EQ(GetULong(out, boLittleEndian), 0x01020304u);
}

TEST(Convert, DoubleToRational)
{
    struct Case {
        double x;
        int decimals;
        std::uint32_t num, den;
    };
    // The double is scaled by 10^decimals into a denominator that is not reduced (55.25 gives
    // 55250/1000). 0.5 at 0 decimals gives 0 while 0.51 gives 1, so an exact half does not round
    // up. Negative decimals act as 0, and 4294967.295 fills the largest 32-bit numerator.
    for (const Case c : {Case{0.5, 0, 0, 1}, Case{0.51, 0, 1, 1}, Case{55.25, 3, 55250, 1000},
                         Case{21.1234, 3, 21123, 1000}, Case{0.0, 3, 0, 1000}, Case{7.0, -2, 7, 1},
                         Case{180.0, 3, 180000, 1000}, Case{4294967.295, 3, 4294967295u, 1000}}) {
        CImiRational r;
        ASSERT_TRUE(DoubleToRational(r, c.x, c.decimals)) << c.x;
        EXPECT_EQ(r.numerator, c.num) << c.x;
        EXPECT_EQ(r.denominator, c.den) << c.x;
    }
}

// A negative number wrapped into a huge unsigned numerator (-1.5 with three
// decimals gave 4294965796/1000): refused, as are numbers the 32 bits cannot hold.
TEST(Convert, DoubleToRationalRefusesWhatAnUnsignedPairCannotHold)
{
    const CImiRational before(9, 7);
    for (const double x :
         {-1.5, -0.001, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 5e6}) {
        CImiRational r = before;
        EXPECT_FALSE(DoubleToRational(r, x, 3)) << x;
        EXPECT_EQ(r, before) << x;
    }
    CImiRational r = before;
    EXPECT_FALSE(DoubleToRational(r, 1.0, 10)); // 10^10 is no 32-bit denominator
    EXPECT_EQ(r, before);
}

TEST(Convert, DecimalToFractionIsExactInLowestTerms)
{
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t numerator;
        std::uint64_t denominator;
    };
    // Results are reduced: "156.50" is 15650/100, which becomes 313/2. "43.56320718" is
    // 4356320718/100000000, halved. A comma also marks the decimals, "-0" is accepted as zero, and
    // the 2^-25 case gives 1/33554432.
    for (const Case c : {Case{"43.56320718", true, 2178160359u, 50000000}, Case{"0,5", true, 1, 2},
                         Case{"+3", true, 3, 1}, Case{"156.50", true, 313, 2}, Case{"0.000", true, 0, 1},
                         Case{"-0", true, 0, 1}, Case{"0.0000000298023223876953125", true, 1, 33554432},
                         Case{"123456789012345678", true, 123456789012345678u, 1}, Case{"-0.5", false, 0, 0},
                         // 10^-30: no 64-bit denominator.
                         Case{"0.000000000000000000000000000001", false, 0, 0}}) {
        CNumbers::PlainDecimal number;
        // ReadPlainDecimal accepts every text here, including the refused ones, so each refusal
        // comes from DecimalToFraction itself.
        ASSERT_TRUE(CNumbers::ReadPlainDecimal(c.text, number)) << c.text;
        std::uint64_t n = 7;
        std::uint64_t d = 9;
        EXPECT_EQ(DecimalToFraction(number, n, d), c.ok) << c.text;
        // n and d start at 7 and 9 so that a refusal can be seen to leave them untouched.
        EXPECT_EQ(n, c.ok ? c.numerator : 7u) << c.text;
        EXPECT_EQ(d, c.ok ? c.denominator : 9u) << c.text;
    }
}

// A typed decimal as one 32-bit pair: exact or refused, never rounded.
TEST(Convert, ReadDecimalPairIsExactOrRefused)
{
    // "21.3456" is 213456/10000 reduced by 16 to 13341/625. Eleven decimals need a denominator of
    // 10^11, more than 32 bits hold. Fractions, exponents, signs on negatives, leading blanks and
    // empty text are all refused.
    const struct {
        const char* text;
        bool ok;
        std::uint32_t numerator;
        std::uint32_t denominator;
    } cases[] = {
        {"21.3456", true, 13341, 625},
        {"21,3457", true, 213457, 10000},
        {"+30", true, 30, 1},
        {"0.000", true, 0, 1},
        {"4294967295", true, 4294967295u, 1},
        {"4294967296", false, 0, 0},
        {"21.12345678901", false, 0, 0},
        {"-0.5", false, 0, 0},
        {"1/3", false, 0, 0},
        {"5e1", false, 0, 0},
        {" 21.3", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CImiRational pair(7, 9);
        EXPECT_EQ(ReadDecimalPair(c.text, pair), c.ok);
        EXPECT_EQ(pair.numerator, c.ok ? c.numerator : 7u);
        EXPECT_EQ(pair.denominator, c.ok ? c.denominator : 9u);
    }
}

TEST(Convert, TextConversions)
{
    std::vector<std::uint8_t> bytes;
    // Each of the three letters becomes two UTF-8 bytes, and a terminating zero byte is appended.
    ASSERT_TRUE(WideToUtf8(u"\u041F\u0440\u0438", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8, 0x00}));

    // Up to the first zero character.
    std::string narrow = "old";
    // Conversion stops at the first zero character, and the earlier "old" contents are replaced
    // rather than appended to.
    ASSERT_TRUE(WideToAnsi(std::u16string(u"ab\0cd", 5), narrow));
    EXPECT_EQ(narrow, "ab");
    ASSERT_TRUE(WideToUtf8(std::u16string(u"ab\0cd", 5), bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b', 0}));

    std::u16string wide;
    ASSERT_TRUE(AnsiToWide("caf\xE9", wide));
    EXPECT_EQ(wide, u"caf\u00E9");
    ASSERT_TRUE(AnsiToWide(std::string("x\0y", 3), wide));
    EXPECT_EQ(wide, u"x");

    // Old single-byte text comes out as valid UTF-8.
    ASSERT_TRUE(AnsiToUtf8("caf\xE9", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'c', 'a', 'f', 0xC3, 0xA9, 0}));
    // Bytes that already form valid UTF-8 pass through unchanged instead of being converted byte
    // by byte.
    ASSERT_TRUE(AnsiToUtf8("\xC2\xB0", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xC2, 0xB0, 0}));
}

} // namespace
} // namespace ZEVUza

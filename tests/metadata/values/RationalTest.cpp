/*
 * Checks CImiRational, a numerator/denominator pair stored as unsigned 32-bit fields that can also
 * be read as signed. The tests cover the default state, reduction under both readings, conversion
 * from float with range checks, and conversion back to floating point. Each test builds its values
 * directly and checks the fields or the signed accessors, so the tests share no state and need no
 * call order.
 */
#include "metadata/ImiVar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ZEVUza {
namespace {

TEST(Rational, NewElementIsZeroOverOne)
{
    const CImiRational r;
    EXPECT_EQ(r.numerator, 0u);
    EXPECT_EQ(r.denominator, 1u);
}

TEST(Rational, ReduceKeepsSigns)
{
    struct Case {
        std::int32_t num, den, wantNum, wantDen;
    };
    // Reduction divides out the common divisor and leaves each sign where it was, so 6/-4 becomes
    // 3/-2, not -3/2. A zero numerator sets the denominator to 1 (0/5 gives 0/1). A zero
    // denominator keeps the numerator as it is (7/0 stays 7/0, and 0/0 stays 0/0). The most
    // negative numerator, -2147483648/2, reduces to -1073741824/1.
    for (const Case c : {Case{10, 4, 5, 2}, Case{-6, 4, -3, 2}, Case{6, -4, 3, -2}, Case{0, 5, 0, 1}, Case{7, 0, 7, 0},
                         Case{0, 0, 0, 0}, Case{-2147483647 - 1, 2, -1073741824, 1}, Case{13, 7, 13, 7}}) {
        CImiRational r = CImiRational::FromSigned(c.num, c.den);
        r.Reduce();
        EXPECT_EQ(r.SignedNumerator(), c.wantNum) << c.num << "/" << c.den;
        EXPECT_EQ(r.SignedDenominator(), c.wantDen) << c.num << "/" << c.den;
    }
}

TEST(Rational, ReduceUnsignedUsesTheWholeRange)
{
    // Read as signed, 3000000000 is negative and the signed reduction gives a
    // pair of another value.
    CImiRational r(3000000000u, 1000u);
    // 3000000000 and 1000 share the divisor 1000, which gives 3000000/1.
    r.ReduceUnsigned();
    EXPECT_EQ(r, CImiRational(3000000u, 1u));
    // A zero denominator gives nothing to divide by, so 5/0 comes back unchanged.
    CImiRational infinite(5u, 0u);
    infinite.ReduceUnsigned();
    EXPECT_EQ(infinite, CImiRational(5u, 0u));
}

TEST(Rational, FromFloatGivesShortDecimalPairs)
{
    struct Case {
        float x;
        std::int32_t num, den;
    };
    // Each float becomes its shortest decimal fraction, then reduced. 123.456 is 123456/1000,
    // which divides by 8 to give 15432/125. 0.1 gives 1/10, not a pair for the exact binary value.
    for (const Case c : {Case{0.5f, 1, 2}, Case{2.0f, 2, 1}, Case{-0.25f, -1, 4}, Case{0.0f, 0, 1},
                         Case{123.456f, 15432, 125}, Case{-7.0f, -7, 1}, Case{0.1f, 1, 10}}) {
        CImiRational r;
        ASSERT_TRUE(r.FromFloat(c.x)) << c.x;
        EXPECT_EQ(r.SignedNumerator(), c.num) << c.x;
        EXPECT_EQ(r.SignedDenominator(), c.den) << c.x;
    }
}

// The plain loop multiplied the denominator by ten until the number had no
// fraction: 1.2345678e-6 ended as 12345678/-2147483648, 3e9 and NaN as
// -2147483648/1.
TEST(Rational, FromFloatKeepsBothPartsInRangeAndRefusesTheRest)
{
    CImiRational small;
    ASSERT_TRUE(small.FromFloat(1.2345678e-6f));
    EXPECT_GT(small.SignedNumerator(), 0);
    EXPECT_GT(small.SignedDenominator(), 0);
    // Neither part may turn negative, and the denominator must stay at or below 10^9. The value is
    // checked only to within 1e-9.
    EXPECT_LE(small.denominator, 1000000000u);
    EXPECT_NEAR(small.ToSignedDouble(), 1.2345678e-6, 1e-9);

    CImiRational third;
    ASSERT_TRUE(third.FromFloat(1.0f / 3.0f));
    EXPECT_GT(third.SignedDenominator(), 0);
    EXPECT_NEAR(third.ToSignedDouble(), 1.0 / 3.0, 1e-7);

    // Every refused input must leave the object as it was, so each try starts from the known pair
    // 11/3 and compares against it afterwards.
    const CImiRational before(11u, 3u);
    for (float bad : {3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        CImiRational r = before;
        EXPECT_FALSE(r.FromFloat(bad)) << bad;
        EXPECT_EQ(r, before) << bad;
    }

    // The unsigned pair takes up to 4294967295 and refuses negatives.
    CImiRational big;
    // The second argument false selects the unsigned reading, where 3e9 fits and gives
    // 3000000000/1.
    ASSERT_TRUE(big.FromFloat(3e9f, false));
    EXPECT_EQ(big, CImiRational(3000000000u, 1u));
    CImiRational negative = before;
    EXPECT_FALSE(negative.FromFloat(-0.5f, false));
    EXPECT_EQ(negative, before);
    // 5e9 is above the unsigned limit of 4294967295, so it is refused too.
    EXPECT_FALSE(negative.FromFloat(5e9f, false));

    // Large numbers with a fraction keep what fits.
    CImiRational large;
    ASSERT_TRUE(large.FromFloat(2000000.5f));
    EXPECT_GT(large.SignedDenominator(), 0);
    EXPECT_NEAR(large.ToSignedDouble(), 2000000.5, 1e-6);
}

TEST(Rational, ToDoubleAndToFloat)
{
    EXPECT_DOUBLE_EQ(CImiRational(1, 4).ToDouble(), 0.25);
    EXPECT_FLOAT_EQ(CImiRational(1, 4).ToFloat(), 0.25f);
    // A zero denominator converts to 0, not to infinity or NaN.
    EXPECT_DOUBLE_EQ(CImiRational(0, 0).ToDouble(), 0.0);
    EXPECT_FLOAT_EQ(CImiRational(0, 0).ToFloat(), 0.0f);
    // Unsigned reading: all 32 bits are magnitude.
    EXPECT_DOUBLE_EQ(CImiRational(0xFFFFFFFFu, 1).ToDouble(), 4294967295.0);
    EXPECT_DOUBLE_EQ(CImiRational::FromSigned(-3, 2).ToSignedDouble(), -1.5);
    // 111/2 reads as 55.5 both ways, because neither field has its top bit set.
    EXPECT_DOUBLE_EQ(CImiRational(111, 2).ToDouble(), 55.5);
}

} // namespace
} // namespace ZEVUza

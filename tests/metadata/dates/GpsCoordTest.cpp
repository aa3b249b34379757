// The EXIF GPS coordinate value.
#include "tests/support/LocaleEnv.h"
#include "metadata/ImiVarDate.h"
#include "platform/HResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

namespace ZEVUza {
namespace {

const std::string kDeg = "\xC2\xB0";

std::vector<CImiRational> Pairs(const CImiVarExifGpsCoord& v)
{
    return v.GetRationals();
}

CImiVarExifGpsCoord FromPairs(std::vector<CImiRational> pairs)
{
    std::vector<std::uint8_t> raw(pairs.size() * 8);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::uint32_t n = pairs[i].numerator, d = pairs[i].denominator;
        for (int b = 0; b < 4; ++b) {
            raw[i * 8 + b] = static_cast<std::uint8_t>(n >> (8 * b));
            raw[i * 8 + 4 + b] = static_cast<std::uint8_t>(d >> (8 * b));
        }
    }
    CImiVarExifGpsCoord v;
    EXPECT_TRUE(v.FromRaw(raw.data(), static_cast<int>(raw.size()), static_cast<int>(pairs.size()), boLittleEndian));
    return v;
}

TEST(GpsCoord, SettersBuildThreePairs)
{
    CImiVarExifGpsCoord v;
    EXPECT_FALSE(v.IsValid());
    ASSERT_TRUE(v.SetDegMinSec(55, 45, 21.1234));
    EXPECT_EQ(Pairs(v), (std::vector<CImiRational>{{55, 1}, {45, 1}, {21123, 1000}}));
    EXPECT_EQ(v.ToStringValue(), "55" + kDeg + " 45' 21.123000\"");
    ASSERT_TRUE(v.SetDegrees(55.5));
    EXPECT_EQ(Pairs(v), (std::vector<CImiRational>{{55, 1}, {30000, 1000}, {0, 1}}));
    EXPECT_EQ(v.ToStringValue(), "55" + kDeg + " 30.000000'");
    EXPECT_DOUBLE_EQ(v.GetDegrees(), 55.5);
    ASSERT_TRUE(v.SetDegMin(180, 60.0));
    ASSERT_TRUE(v.SetDegMinSec(0, 0, 0.0));
    EXPECT_TRUE(v.IsValid());
}

// Out-of-range parts are refused and change nothing; negative seconds used
// to wrap into a huge unsigned numerator.
TEST(GpsCoord, OutOfRangeAndNegativePartsAreRefused)
{
    CImiVarExifGpsCoord v;
    ASSERT_TRUE(v.SetDegMinSec(10, 20, 30.0));
    const auto before = Pairs(v);
    EXPECT_FALSE(v.SetDegMinSec(181, 0, 0.0));
    EXPECT_FALSE(v.SetDegMinSec(10, 61, 0.0));
    EXPECT_FALSE(v.SetDegMinSec(10, 20, 60.5));
    EXPECT_FALSE(v.SetDegMinSec(10, 20, -1.0));
    EXPECT_FALSE(v.SetDegMinSec(10, 20, -0.0001));
    EXPECT_FALSE(v.SetDegMinSec(10, 20, std::nan("")));
    EXPECT_FALSE(v.SetDegMinSec(static_cast<unsigned>(-5), 20, 1.0));
    EXPECT_FALSE(v.SetDegMin(10, -1.0));
    EXPECT_FALSE(v.SetDegMin(181, 1.0));
    EXPECT_FALSE(v.SetDegrees(-0.5));
    EXPECT_FALSE(v.SetDegrees(180.01));
    EXPECT_FALSE(v.SetDegrees(std::nan("")));
    for (const char* text : {"-10.5", "10 -20", "10 20 -5",
                             "10"
                             "\xC2\xB0"
                             " 20' -0.5\"",
                             "181", "10 61 0", "180.5 0", "", "abc", "inf", "nan 1 2",
                             // Text after a number, other notations and a
                             // fourth part are refused, never cut.
                             "10 20 30abc", "10 20abc", "10 20 30 40", "1e1", "0x10 20", "10,5,5"}) {
        EXPECT_FALSE(v.FromString(text, 0)) << text;
    }
    EXPECT_EQ(Pairs(v), before);
}

TEST(GpsCoord, RawPairsAreReduced)
{
    for (int order : {boLittleEndian, boBigEndian}) {
        std::uint8_t raw[24];
        const std::uint32_t parts[6] = {110, 2, 30, 1, 0, 1};
        for (int i = 0; i < 6; ++i) {
            for (int b = 0; b < 4; ++b) {
                const int shift = order == boBigEndian ? 8 * (3 - b) : 8 * b;
                raw[i * 4 + b] = static_cast<std::uint8_t>(parts[i] >> shift);
            }
        }
        CImiVarExifGpsCoord v;
        ASSERT_TRUE(v.FromRaw(raw, 24, 3, order));
        EXPECT_EQ(Pairs(v), (std::vector<CImiRational>{{55, 1}, {30, 1}, {0, 1}}));
        std::uint8_t back[24];
        ASSERT_TRUE(v.ToRaw(back, 24, order));
        CImiVarExifGpsCoord again;
        ASSERT_TRUE(again.FromRaw(back, 24, 3, order));
        EXPECT_EQ(Pairs(again), Pairs(v));
    }
    // A pair with denominator 0 stays as it is.
    EXPECT_EQ(Pairs(FromPairs({{5, 0}, {4, 2}, {0, 0}})), (std::vector<CImiRational>{{5, 0}, {2, 1}, {0, 0}}));
}

// Degrees (and minutes in the seconds form) used to be printed as bare
// numerators: 111/2 degrees came out as "111°", which the import then refused
// as beyond 180.
TEST(GpsCoord, PartsArePrintedAsTheirValueAndReadBack)
{
    struct Case {
        std::vector<CImiRational> pairs;
        std::string text;
    };
    const Case cases[] = {
        {{{111, 2}, {30, 1}, {0, 1}}, "55.5" + kDeg + " 30.000000'"},
        {{{111, 2}, {61, 2}, {3, 1}}, "55.5" + kDeg + " 30.5' 3.000000\""},
        {{{1800, 10}, {0, 1}, {0, 1}}, "180" + kDeg + " 0.000000'"},
        {{{55, 1}, {45, 1}, {211234, 10000}}, "55" + kDeg + " 45' 21.123400\""},
        // Parts without an exact decimal, or x/0, are written as the pairs.
        {{{0, 0}, {0, 0}, {0, 0}}, "0/0 0/0 0/0"},
        {{{5, 0}, {0, 1}, {0, 1}}, "5/0 0/1 0/1"},
        {{{56, 1}, {1234, 3600}, {0, 1}}, "56/1 617/1800 0/1"},
        // Every decimal the minutes have (up to nine) is printed and read back.
        {{{56, 1}, {9359705, 1000000}, {0, 1}}, "56" + kDeg + " 9.359705'"},
        {{{56, 1}, {123456789, 1000000000}, {0, 1}}, "56" + kDeg + " 0.123456789'"},
        {{{56, 1}, {9, 1}, {2158237, 100000}}, "56" + kDeg + " 9' 21.582370\""},
    };
    for (const Case& c : cases) {
        const CImiVarExifGpsCoord v = FromPairs(c.pairs);
        std::string text;
        ASSERT_TRUE(v.ToString(text, 0));
        EXPECT_EQ(text, c.text);
        std::string shortText;
        ASSERT_TRUE(v.ToShortString(shortText));
        EXPECT_EQ(shortText, text);
        CImiVarExifGpsCoord back;
        ASSERT_TRUE(back.FromString(text, 0)) << text;
        EXPECT_EQ(Pairs(back), Pairs(v)) << text;
    }
    // Fewer than three parts have no text.
    std::string kept = "kept";
    EXPECT_FALSE(FromPairs({{5, 1}, {0, 1}}).ToString(kept, 0));
    EXPECT_EQ(kept, "kept");
    // The pair form is read as the pairs; it needs exactly three.
    CImiVarExifGpsCoord raw;
    ASSERT_TRUE(raw.FromString("56/1 9359705/1000000 0/1", 0));
    EXPECT_EQ(Pairs(raw), (std::vector<CImiRational>{{56, 1}, {1871941, 200000}, {0, 1}}));
    ASSERT_TRUE(raw.FromString("50/1 <infinite> 0/0", 0));
    EXPECT_EQ(Pairs(raw), (std::vector<CImiRational>{{50, 1}, {0, 0}, {0, 0}}));
    for (const char* bad : {"56/1 9/1", "56/1 9/1 0/1 0/1", "56/1 -9/1 0/1", "56/1 9.5/1 0/1", "56 9/1 0"}) {
        EXPECT_FALSE(raw.FromString(bad, 0)) << bad;
    }
    EXPECT_EQ(Pairs(raw), (std::vector<CImiRational>{{50, 1}, {0, 0}, {0, 0}}));
}

// The three notations of the coordinate dialog, in every locale (numbers are
// always written and read with a decimal point).
class GpsInLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(GpsInLocale, ThreeNotationsReadAndRoundTrip)
{
    testsupport::ScopedLocale locale(GetParam());
    ASSERT_TRUE(locale.Ok()) << locale.Error();
    // The whole C library follows the user's locale here, as in the program.
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    if (std::string(GetParam()).rfind("ru", 0) == 0) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5"); // the C library's numbers do follow the locale
    }
    struct Case {
        std::string text;
        std::vector<CImiRational> pairs;
        std::string printed;
    };
    const Case cases[] = {
        // decimal degrees (the minutes exact)
        {"55.755", {{55, 1}, {453, 10}, {0, 1}}, "55" + kDeg + " 45.300000'"},
        {"37", {{37, 1}, {0, 1}, {0, 1}}, "37" + kDeg + " 0.000000'"},
        // degrees and decimal minutes, every decimal kept
        {"55" + kDeg + " 45.3'", {{55, 1}, {453, 10}, {0, 1}}, "55" + kDeg + " 45.300000'"},
        {"55 45.3", {{55, 1}, {453, 10}, {0, 1}}, "55" + kDeg + " 45.300000'"},
        {"56" + kDeg + " 9.359705'", {{56, 1}, {1871941, 200000}, {0, 1}}, "56" + kDeg + " 9.359705'"},
        // degrees, minutes and seconds
        {"55" + kDeg + " 45' 21.1234\"", {{55, 1}, {45, 1}, {105617, 5000}}, "55" + kDeg + " 45' 21.123400\""},
        {"55" + kDeg + "45'21.5\"", {{55, 1}, {45, 1}, {43, 2}}, "55" + kDeg + " 45' 21.500000\""},
        {"55\xB0 45' 21.5\"", {{55, 1}, {45, 1}, {43, 2}}, "55" + kDeg + " 45' 21.500000\""},
        {"  55 45 21.5  ", {{55, 1}, {45, 1}, {43, 2}}, "55" + kDeg + " 45' 21.500000\""},
        // the decimal comma reads as the point does
        {"55,755", {{55, 1}, {453, 10}, {0, 1}}, "55" + kDeg + " 45.300000'"},
        {"55 45 21,5", {{55, 1}, {45, 1}, {43, 2}}, "55" + kDeg + " 45' 21.500000\""},
    };
    for (const Case& c : cases) {
        CImiVarExifGpsCoord v;
        ASSERT_TRUE(v.FromString(c.text, 0)) << c.text;
        EXPECT_EQ(Pairs(v), c.pairs) << c.text;
        EXPECT_EQ(v.ToStringValue(), c.printed) << c.text;
        CImiVarExifGpsCoord back;
        ASSERT_TRUE(back.FromString(v.ToStringValue(), 0));
        EXPECT_EQ(Pairs(back), Pairs(v)) << c.text;
    }
    // Minutes no pair holds exactly are refused, never rounded.
    CImiVarExifGpsCoord kept;
    EXPECT_FALSE(kept.FromString("55,12345678901", 0));
    EXPECT_FALSE(kept.IsValid());
    std::setlocale(LC_ALL, oldLocale.c_str());
}

INSTANTIATE_TEST_SUITE_P(Locales, GpsInLocale, ::testing::ValuesIn(testsupport::kLocales),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).rfind("C.", 0) == 0 ? std::string("C_UTF8")
                                                                                : std::string("ru_RU");
                         });

// Every part is stored as typed: a decimal becomes its fraction in lowest
// terms when a 32-bit pair holds it, or the text is refused; a pair beyond
// 32 bits is refused, never wrapped. (A "+" was taken for no number and the
// text rounded to three decimals; "4294967351/1" became 55/1.)
TEST(GpsCoord, PartsAreStoredExactlyOrRefused)
{
    struct Case {
        std::string text;
        std::vector<CImiRational> pairs; // empty: refused
    };
    const Case cases[] = {
        {"+55.123456", {{55, 1}, {23148, 3125}, {0, 1}}},
        {"55.12345678", {{55, 1}, {18518517, 2500000}, {0, 1}}},
        {"0.1234567891", {{0, 1}, {3703703673u, 500000000}, {0, 1}}},
        // The program's own text of 0/1 2178160359/50000000 0/1.
        {"0" + kDeg + " 43.56320718'", {{0, 1}, {2178160359u, 50000000}, {0, 1}}},
        {"0 43.56320718", {{0, 1}, {2178160359u, 50000000}, {0, 1}}},
        {"55 45 21.12345678", {{55, 1}, {45, 1}, {1056172839, 50000000}}},
        {"+55 +45 +21", {{55, 1}, {45, 1}, {21, 1}}},
        // Decimal degrees whose minutes no pair holds: the degrees as one
        // fraction.
        {"0.8192000008192", {{1000000001, 1220703125}, {0, 1}, {0, 1}}},
        {"180", {{180, 1}, {0, 1}, {0, 1}}},
        {"55/1 45/1 30/1", {{55, 1}, {45, 1}, {30, 1}}},
        {"+55/1 45/1 30/1", {{55, 1}, {45, 1}, {30, 1}}},
        {"4294967295/1 0/1 0/1", {{4294967295u, 1}, {0, 1}, {0, 1}}},
        // Refused.
        {"55 45 21.123456789", {}},
        {"55.12345678901", {}},
        {"0.00000000000000000001", {}},
        {"4294967351/1 45/1 30/1", {}},
        {"99999999999999999999/1 45/1 30/1", {}},
        {"55/1 45/4294967296 30/1", {}},
        {"180.5", {}},
        {"", {}},
        {"  ", {}},
        {"+", {}},
        {"55 ++45", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CImiVarExifGpsCoord v = FromPairs({{1, 1}, {2, 1}, {3, 1}});
        const bool ok = v.FromString(c.text, 0);
        EXPECT_EQ(ok, !c.pairs.empty());
        if (!ok) {
            EXPECT_EQ(Pairs(v), (std::vector<CImiRational>{{1, 1}, {2, 1}, {3, 1}})) << "a refusal changes nothing";
            continue;
        }
        EXPECT_EQ(Pairs(v), c.pairs);
        // Its own text reads back as the same pairs.
        std::string text;
        ASSERT_TRUE(v.ToString(text, 0));
        CImiVarExifGpsCoord back;
        ASSERT_TRUE(back.FromString(text, 0)) << text;
        EXPECT_EQ(Pairs(back), c.pairs) << text;
    }
}

// Pairs taken as they are, reduced, when they are a position.
TEST(GpsCoord, SetPartsTakesPositionsOnly)
{
    const struct {
        const char* name;
        std::vector<CImiRational> parts;
        std::vector<CImiRational> stored; // empty: refused
    } cases[] = {
        {"ThirdOfASecond", {{18, 1}, {7, 1}, {1, 3}}, {{18, 1}, {7, 1}, {1, 3}}},
        {"Reduced", {{37, 1}, {30000, 1000}, {0, 1}}, {{37, 1}, {30, 1}, {0, 1}}},
        {"HalfCircle", {{180, 1}, {0, 1}, {0, 1}}, {{180, 1}, {0, 1}, {0, 1}}},
        {"BeyondHalfCircleInAll", {{180, 1}, {30, 1}, {0, 1}}, {}},
        {"MinutesAboveSixty", {{10, 1}, {121, 2}, {0, 1}}, {}},
        {"DivisionByZero", {{10, 0}, {0, 1}, {0, 1}}, {}},
        {"TwoParts", {{10, 1}, {0, 1}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImiVarExifGpsCoord v = FromPairs({{1, 1}, {2, 1}, {3, 1}});
        EXPECT_EQ(v.SetParts(c.parts), !c.stored.empty());
        const std::vector<CImiRational> untouched = {{1, 1}, {2, 1}, {3, 1}};
        EXPECT_EQ(Pairs(v), c.stored.empty() ? untouched : c.stored);
    }
}

// A coordinate needs three elements to be read; sorting a list of values
// with an empty or short coordinate in it used to throw.
TEST(GpsCoord, ShortCoordinatesSortFirstAndNeverThrowInCompare)
{
    CImiVarExifGpsCoord empty;
    const CImiVarExifGpsCoord shortOne = FromPairs({{10, 1}, {20, 1}});
    CImiVarExifGpsCoord north;
    north.SetDegrees(55.5);
    CImiVarExifGpsCoord south;
    south.SetDegrees(10.25);
    try {
        (void)shortOne.GetDegrees();
        ADD_FAILURE() << "GetDegrees of two elements answered";
    } catch (const HResultException& e) {
        EXPECT_EQ(e.Code(), E_INVALIDARG);
    }
    EXPECT_THROW((void)empty.GetDegrees(), HResultException);
    double degrees = 0;
    EXPECT_FALSE(shortOne.TryGetDegrees(degrees));
    std::string text = "kept";
    EXPECT_FALSE(shortOne.ToString(text, 0));
    EXPECT_EQ(text, "kept");

    EXPECT_NO_THROW({
        EXPECT_LT(empty.Compare(&north), 0);
        EXPECT_GT(north.Compare(&empty), 0);
        EXPECT_EQ(empty.Compare(&shortOne), 0);
        EXPECT_LT(shortOne.Compare(&south), 0);
    });
    EXPECT_GT(north.Compare(&south), 0);
    EXPECT_LT(south.Compare(&north), 0);
    EXPECT_EQ(north.Compare(&north), 0);
    CImiVarRational plain(3, 1, 1);
    EXPECT_EQ(north.Compare(&plain), 1);

    std::vector<const CImiVar*> rows = {&north, &empty, &south, &shortOne};
    EXPECT_NO_THROW(std::stable_sort(rows.begin(), rows.end(),
                                     [](const CImiVar* a, const CImiVar* b) { return a->Compare(b) < 0; }));
    EXPECT_EQ(rows[2], &south);
    EXPECT_EQ(rows[3], &north);
}

TEST(GpsCoord, ClassAndCopies)
{
    CImiVarExifGpsCoord v;
    v.SetDegMinSec(1, 2, 3.0);
    EXPECT_EQ(v.GetTypeId(), itURational);
    EXPECT_EQ(v.GetSize(), 24);
    EXPECT_FALSE(IsExactClass<CImiVarRational>(&v));
    EXPECT_EQ(CImiVarExifGpsCoord::s_classInfo.base, &CImiVar::s_classInfo);
    int n = 0;
    EXPECT_FALSE(v.GetAt(&n, 0));
    EXPECT_FALSE(v.SetAt(1, 0));
    CImiRational r;
    v.GetRationalAt(r, 2);
    EXPECT_EQ(r, CImiRational(3000, 1000));

    CImiVarPtr plain(new CImiVarRational(3, 0, 1));
    v.CopyTo(plain);
    ASSERT_TRUE(IsExactClass<CImiVarExifGpsCoord>(plain.Get()));
    auto* target = new CImiVarExifGpsCoord;
    CImiVarPtr same(target);
    v.CopyTo(same);
    EXPECT_EQ(same.Get(), target);
    EXPECT_EQ(target->GetRationals(), v.GetRationals());
    CImiVarPtr clone = v.Clone();
    ASSERT_TRUE(IsExactClass<CImiVarExifGpsCoord>(clone.Get()));
    EXPECT_EQ(clone->ToStringValue(), v.ToStringValue());
}

} // namespace
} // namespace ZEVUza

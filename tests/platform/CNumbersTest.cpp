/*
 * Checks CNumbers, the number formatting and parsing helpers, for output and input that use a
 * decimal point whatever the process locale is. It also checks the strict whole-number and
 * plain-decimal readers. The fixture builds a test locale with a decimal comma once per suite,
 * then runs each check under the C locale and again under that locale. Afterwards it restores
 * LC_ALL and LOCPATH, so later tests run under the C locale.
 */
#include "platform/CNumbers.h"
#include "tests/support/LocaleEnv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Runs the checks under the C locale and again with LC_NUMERIC of
// ru_RU.UTF-8 (decimal comma), the test locale built with localedef into the
// build folder, so no system locale has to be installed.
class CNumbersLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        // An empty folder means the locale could not be built.
        s_folder = testsupport::EnsureTestLocale("ru_RU.UTF-8", error);
        s_haveRussian = !s_folder.empty();
    }

    // Calls check() under every locale available.
    template <class F>
    void UnderEveryLocale(F check)
    {
        check("C");
        if (!s_haveRussian) {
            ADD_FAILURE() << "localedef could not build ru_RU.UTF-8";
            return;
        }
        // LOCPATH is saved first so that after the check it can be restored, or removed if it was
        // not set.
        const char* oldPath = std::getenv("LOCPATH");
        const std::string saved = oldPath != nullptr ? oldPath : "";
        ::setenv("LOCPATH", s_folder.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
        // Confirms the locale really uses a decimal comma, since otherwise the second run would
        // test nothing new.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        check("ru_RU.UTF-8");
        std::setlocale(LC_ALL, "C");
        if (oldPath != nullptr) {
            ::setenv("LOCPATH", saved.c_str(), 1);
        } else {
            ::unsetenv("LOCPATH");
        }
    }

    static std::string s_folder;
    static bool s_haveRussian;
};

std::string CNumbersLocale::s_folder;
bool CNumbersLocale::s_haveRussian = false;

TEST_F(CNumbersLocale, FormatsWithADecimalPoint)
{
    UnderEveryLocale([](const char* locale) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(CNumbers::FormatFixed(21.123, 6), "21.123000");
        EXPECT_EQ(CNumbers::FormatFixed(-0.5, 1), "-0.5");
        // 2.5 with no decimals gives 2: the halfway case goes to the even neighbour.
        EXPECT_EQ(CNumbers::FormatFixed(2.5, 0), "2");
        EXPECT_EQ(CNumbers::FormatFixed(1234567.0, 2), "1234567.00");
        // General format with 3 significant digits gives 0.000123, and 1e20 switches to exponent
        // form.
        EXPECT_EQ(CNumbers::FormatGeneral(0.0001234, 3), "0.000123");
        EXPECT_EQ(CNumbers::FormatGeneral(1e20, 6), "1e+20");
        EXPECT_EQ(CNumbers::FormatShortest(0.1), "0.1");
        EXPECT_EQ(CNumbers::FormatInt(-42), "-42");
        EXPECT_EQ(CNumbers::FormatUnsigned(4294967295u), "4294967295");
    });
}

TEST_F(CNumbersLocale, ParsesWithADecimalPoint)
{
    UnderEveryLocale([](const char* locale) {
        SCOPED_TRACE(locale);
        double value = 0;
        std::size_t used = 0;
        // Leading spaces are skipped and reading stops at the quote. used counts the 2 spaces and
        // the 5 characters, 7 in all.
        ASSERT_TRUE(CNumbers::ParseDouble("  55.25\"", value, &used));
        EXPECT_DOUBLE_EQ(value, 55.25);
        EXPECT_EQ(used, 7u);
        // A comma is no decimal separator, in any locale.
        ASSERT_TRUE(CNumbers::ParseDouble("55,25", value, &used));
        EXPECT_DOUBLE_EQ(value, 55.0);
        EXPECT_EQ(used, 2u);
        EXPECT_TRUE(CNumbers::ParseDouble("-1e3", value));
        EXPECT_DOUBLE_EQ(value, -1000.0);
        EXPECT_FALSE(CNumbers::ParseDouble("abc", value));
        EXPECT_FALSE(CNumbers::ParseDouble("", value));
        // The exact form allows surrounding spaces but refuses any other trailing character.
        EXPECT_TRUE(CNumbers::ParseDoubleExact(" 3.5 ", value));
        EXPECT_DOUBLE_EQ(value, 3.5);
        EXPECT_FALSE(CNumbers::ParseDoubleExact("3,5", value));
        EXPECT_FALSE(CNumbers::ParseDoubleExact("3.5x", value));
    });
}

} // namespace

TEST(CNumbers, ReadsAWholeNumberOrNothing)
{
    struct Case {
        const char* text;
        long long low;
        long long high;
        bool ok;
        long long value;
    };
    // Only an optional sign followed by decimal digits is accepted: no spaces, fraction, exponent
    // or hex prefix. Leading zeros still read as decimal. Values outside [low, high], or too large
    // for long long, are refused.
    const Case cases[] = {
        {"42", 0, 65535, true, 42},       {"+42", 0, 65535, true, 42},
        {"010", 0, 65535, true, 10},      {"-5", -10, 10, true, -5},
        {"65535", 0, 65535, true, 65535}, {"65536", 0, 65535, false, 0},
        {"-1", 0, 65535, false, 0},       {"3.9", 0, 65535, false, 0},
        {"12abc", 0, 65535, false, 0},    {"4e+06", 0, 4294967295LL, false, 0},
        {"0x10", 0, 65535, false, 0},     {" 7", 0, 65535, false, 0},
        {"7 ", 0, 65535, false, 0},       {"", 0, 65535, false, 0},
        {"-", -10, 10, false, 0},         {"99999999999999999999999", 0, 4294967295LL, false, 0},
    };
    for (const Case& c : cases) {
        // 77 is a marker: any failure must leave value unchanged.
        long long value = 77;
        EXPECT_EQ(CNumbers::ReadWholeInteger(c.text, c.low, c.high, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77) << c.text;
    }
}

TEST(CNumbers, ReadsAPlainDecimalExactly)
{
    struct Case {
        const char* text;
        bool ok;
        bool negative;
        std::uint64_t digits;
        int decimals;
    };
    // Either a comma or a point can serve as the single decimal separator. digits holds the number
    // without it, and decimals counts the digits after it: -0.25 gives 25 with 2 decimals, and
    // "5." gives 5 with 0. Leading zeros do not count toward the digit limit, but a 19-digit
    // number is refused even though it fits in 64 bits.
    const Case cases[] = {
        {"156,5", true, false, 1565, 1},
        {"156.5", true, false, 1565, 1},
        {"-0.25", true, true, 25, 2},
        {"7", true, false, 7, 0},
        {"5.", true, false, 5, 0},
        {".5", true, false, 5, 1},
        {"000000000000000000000001.5", true, false, 15, 1},
        {"1,5.5", false, false, 0, 0},
        {"12abc", false, false, 0, 0},
        {"4e+06", false, false, 0, 0},
        {"0x10", false, false, 0, 0},
        {"inf", false, false, 0, 0},
        {" 1", false, false, 0, 0},
        {",", false, false, 0, 0},
        {"1234567890123456789", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        CNumbers::PlainDecimal number;
        number.digits = 99;
        EXPECT_EQ(CNumbers::ReadPlainDecimal(c.text, number), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(number.negative, c.negative) << c.text;
            EXPECT_EQ(number.digits, c.digits) << c.text;
            EXPECT_EQ(number.decimals, c.decimals) << c.text;
        } else {
            // A refused text leaves digits at its marker value of 99.
            EXPECT_EQ(number.digits, 99u) << c.text;
        }
    }
}

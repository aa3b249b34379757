// Date and time texts in the user's locale, under C.UTF-8 and ru_RU.UTF-8.
#include "tests/support/LocaleEnv.h"
#include "metadata/ImiDateConvert.h"
#include "platform/LocaleText.h"
#include "platform/OleDateTime.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ScopedLocale;

// Checks how COleDateTime and LocaleText write and read date and time texts under the locale that
// a ScopedLocale sets. Each Expected row gives one locale's texts for the same moment. The
// parameterized InLocale suite runs every test once per row, setting the locale in SetUp and
// dropping it in TearDown. The tests cover formatting, round trips through Format and
// ParseDateTime and through the ZEVUza helpers, the fixed EXIF and ISO forms, two-digit years and
// refused texts. Separate tests set en_US, fi_FI or an unknown locale themselves, for twelve-hour
// clocks, dot-separated times and the fallback to the C forms.
struct Expected {
    const char* locale;
    const char* date1950;     // 11 October 1950
    const char* dateTime1950; // 11 October 1950 14:05:09
    const char* twoDigitYear; // a typed short date that means 11 October 1950
};

// One row per locale: the C row orders dates month/day/year and the ru_RU row day.month.year, both
// with a four-digit year and a 24-hour time.
const Expected kExpected[] = {
    {"C.UTF-8", "10/11/1950", "10/11/1950 14:05:09", "10/11/50"},
    {"ru_RU.UTF-8", "11.10.1950", "11.10.1950 14:05:09", "11.10.50"},
};

// googletest finds this through argument lookup, so failure messages name the parameter by its
// locale instead of dumping its bytes.
void PrintTo(const Expected& e, std::ostream* os)
{
    *os << e.locale;
}

class InLocale : public ::testing::TestWithParam<Expected> {
protected:
    void SetUp() override
    {
        // The locale must be in force before the test body runs. A fatal failure in SetUp makes
        // googletest skip the body, so a missing locale shows up as a setup failure carrying
        // ScopedLocale's error text.
        m_locale = std::make_unique<ScopedLocale>(GetParam().locale);
        ASSERT_TRUE(m_locale->Ok()) << m_locale->Error();
    }
    // Ends the scoped locale before the next parameter's SetUp makes a new one.
    void TearDown() override { m_locale.reset(); }

    std::unique_ptr<ScopedLocale> m_locale;
};

TEST_P(InLocale, TextsHaveTheLocaleOrderAndAFourDigitYear)
{
    const Expected& e = GetParam();
    EXPECT_EQ(LocaleText::FormatDate(1950, 10, 11), e.date1950);
    EXPECT_EQ(COleDateTime(1950, 10, 11, 14, 5, 9).Format(), e.dateTime1950);
    // VAR_DATEVALUEONLY drops the time and VAR_TIMEVALUEONLY drops the date, even though this
    // moment has both.
    EXPECT_EQ(COleDateTime(1950, 10, 11, 14, 5, 9).Format(VAR_DATEVALUEONLY), e.date1950);
    EXPECT_EQ(COleDateTime(1950, 10, 11, 14, 5, 9).Format(VAR_TIMEVALUEONLY), "14:05:09");
    // A date alone (midnight) shows no time, a time alone (day zero) no date.
    EXPECT_EQ(COleDateTime(1950, 10, 11, 0, 0, 0).Format(), e.date1950);
    EXPECT_EQ(COleDateTime(1899, 12, 30, 7, 8, 9).Format(), "07:08:09");
    // A default COleDateTime must format as 00:00:00, a time on day zero, not as an empty text.
    EXPECT_EQ(COleDateTime().Format(), "00:00:00");
    // Years below 1000 keep four digits.
    const std::string early = LocaleText::FormatDate(100, 1, 1);
    // Searching for "0100" instead of comparing the whole text keeps the check valid in both
    // locales' date orders.
    EXPECT_NE(early.find("0100"), std::string::npos) << early;
}

TEST_P(InLocale, EveryDateReadsBackAsItWasWritten)
{
    // Each row is year, month, day, hour, minute, second. The rows cover years 100 and 9999 at
    // both ends of the accepted range, both ends of the two-digit window, day zero, the day before
    // it, a leap day, and times on day zero that must not be read back as dates.
    const int cases[][6] = {
        {1950, 10, 11, 14, 5, 9}, {1950, 10, 11, 0, 0, 0}, {100, 1, 1, 0, 0, 0},    {9999, 12, 31, 23, 59, 59},
        {2029, 12, 31, 23, 0, 0}, {1930, 1, 1, 12, 0, 0},  {1899, 12, 30, 0, 0, 0}, {1899, 12, 29, 6, 0, 1},
        {2000, 2, 29, 12, 30, 0}, {1250, 6, 7, 1, 2, 3},   {100, 1, 1, 23, 59, 59}, {1899, 12, 30, 11, 10, 13},
    };
    for (const auto& c : cases) {
        const COleDateTime original(c[0], c[1], c[2], c[3], c[4], c[5]);
        // ASSERT rather than EXPECT, because an invalid original would make every round trip below
        // meaningless.
        ASSERT_EQ(original.GetStatus(), COleDateTime::valid);
        const std::string text = original.Format();
        COleDateTime back;
        ASSERT_TRUE(back.ParseDateTime(text)) << text;
        EXPECT_EQ(back, original) << text;
        // Through the helpers the date values use.
        std::string helperText;
        // FormatExifDateTime writes into helperText and reports success; ParseDateTimeText must
        // then read that text back to the same moment.
        ASSERT_TRUE(ZEVUza::FormatExifDateTime(original, helperText));
        COleDateTime helperBack;
        EXPECT_TRUE(ZEVUza::ParseDateTimeText(helperText, helperBack));
        EXPECT_EQ(helperBack, original) << helperText;
        // The date part and the time part alone.
        COleDateTime dateOnly;
        ASSERT_TRUE(dateOnly.ParseDateTime(original.Format(VAR_DATEVALUEONLY), VAR_DATEVALUEONLY));
        EXPECT_EQ(dateOnly, COleDateTime(c[0], c[1], c[2], 0, 0, 0));
        COleDateTime timeOnly;
        ASSERT_TRUE(timeOnly.ParseDateTime(original.Format(VAR_TIMEVALUEONLY), VAR_TIMEVALUEONLY));
        // Parsing a time alone yields that time on day zero.
        EXPECT_EQ(timeOnly, COleDateTime(1899, 12, 30, c[3], c[4], c[5]));
    }
}

TEST_P(InLocale, ReadsTheExifAndIsoFormsAndShortYears)
{
    const COleDateTime expected(1950, 10, 11, 14, 5, 9);
    // Colon-separated EXIF dates, dashed ISO dates, extra whitespace around and between the parts,
    // and the locale's own text must all give the same moment.
    for (const char* text :
         {"1950:10:11 14:05:09", "1950-10-11 14:05:09", "  1950-10-11   14:05:09\n", GetParam().dateTime1950}) {
        COleDateTime dt;
        EXPECT_TRUE(dt.ParseDateTime(text)) << text;
        EXPECT_EQ(dt, expected) << text;
    }
    COleDateTime dt;
    // Seconds may be left out, and a date with no time means midnight.
    ASSERT_TRUE(dt.ParseDateTime("1950-10-11 14:05"));
    EXPECT_EQ(dt, COleDateTime(1950, 10, 11, 14, 5, 0));
    ASSERT_TRUE(dt.ParseDateTime("1950:10:11"));
    EXPECT_EQ(dt, COleDateTime(1950, 10, 11, 0, 0, 0));
    // A typed two-digit year falls into 1930..2029.
    ASSERT_TRUE(dt.ParseDateTime(GetParam().twoDigitYear));
    EXPECT_EQ(dt.GetYear(), 1950);
    // Date only with a time in the text: the time is ignored; time only: the date is.
    ASSERT_TRUE(dt.ParseDateTime("1950:10:11 14:05:09", VAR_DATEVALUEONLY));
    EXPECT_EQ(dt, COleDateTime(1950, 10, 11, 0, 0, 0));
    ASSERT_TRUE(dt.ParseDateTime("1950:10:11 14:05:09", VAR_TIMEVALUEONLY));
    EXPECT_EQ(dt, COleDateTime(1899, 12, 30, 14, 5, 9));
}

TEST_P(InLocale, BadTextsAreRefusedAndMarkTheDateInvalid)
{
    // Each text fails for its own reason: empty or blank, no date at all, trailing junk, a day
    // past the month's end, month 13, hour 24, minute 60, a year below 100 or with five digits, a
    // sign-and-slash form, four time parts, and commas as separators.
    for (const char* text : {"", "   ", "abc", "1950:10:11 14:05:09 x", "2013:02:30 00:00:00", "2013:13:01 00:00:00",
                             "2013:10:11 24:00:00", "2013:10:11 12:60:00", "0099:12:31 00:00:00",
                             "12345:10:11 00:00:00", "+ 1 / 02:03:04", "14:05:09:01", "11,10,2013"}) {
        // Starting from a valid date shows that a refused parse sets the status to invalid instead
        // of leaving the old value in place.
        COleDateTime dt(2013, 1, 1, 0, 0, 0);
        EXPECT_FALSE(dt.ParseDateTime(text)) << text;
        EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid) << text;
        COleDateTime viaHelper(2013, 1, 1, 0, 0, 0);
        EXPECT_FALSE(ZEVUza::ParseDateTimeText(text, viaHelper));
        EXPECT_EQ(viaHelper.GetStatus(), COleDateTime::invalid);
    }
    COleDateTime dt;
    // When only one part is requested, a text that lacks that part is refused.
    EXPECT_FALSE(dt.ParseDateTime("14:05:09", VAR_DATEVALUEONLY));
    EXPECT_FALSE(dt.ParseDateTime("1950-10-11", VAR_TIMEVALUEONLY));
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale, ::testing::ValuesIn(kExpected),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // dotted locale names are mapped to C_UTF8 and ru_RU.
                             return std::string(info.param.locale).substr(0, 2) == "C." ? std::string("C_UTF8")
                                                                                        : std::string("ru_RU");
                         });

TEST(LocaleText, TwelveHourLocaleWritesAndReadsItsDayHalves)
{
    ScopedLocale locale("en_US.UTF-8");
    ASSERT_TRUE(locale.Ok()) << locale.Error();
    EXPECT_EQ(COleDateTime(1950, 10, 11, 14, 5, 9).Format(), "10/11/1950 02:05:09 PM");
    // Hour 0 is written as 12 with AM in the twelve-hour form.
    EXPECT_EQ(COleDateTime(1950, 10, 11, 0, 30, 0).Format(), "10/11/1950 12:30:00 AM");
    // The day half is matched regardless of case, 12 AM means hour 0 and 12 PM hour 12, and a
    // 24-hour text without a day half is accepted as well.
    for (const auto& [text, hour] : {std::pair{"10/11/1950 02:05:09 PM", 14}, std::pair{"10/11/1950 12:05:09 am", 0},
                                     std::pair{"10/11/1950 12:05:09 PM", 12}, std::pair{"10/11/1950 14:05:09", 14}}) {
        COleDateTime dt;
        ASSERT_TRUE(dt.ParseDateTime(text)) << text;
        EXPECT_EQ(dt.GetHour(), hour) << text;
    }
    COleDateTime dt;
    // An hour above 12 together with a day half is refused.
    EXPECT_FALSE(dt.ParseDateTime("10/11/1950 13:05:09 PM"));
}

TEST(LocaleText, DotSeparatedTimesAreNotTakenForDates)
{
    // fi_FI separates the parts of both dates and times with dots.
    ScopedLocale locale("fi_FI.UTF-8");
    ASSERT_TRUE(locale.Ok()) << locale.Error();
    // Day-zero times are the risky case here, because 12.00.00 or 11.10.13 could pass for a
    // day.month.year date.
    for (const COleDateTime& original : {COleDateTime(1899, 12, 30, 12, 0, 0), COleDateTime(1899, 12, 30, 11, 10, 13),
                                         COleDateTime(1950, 10, 11, 14, 5, 9), COleDateTime(1950, 10, 11, 0, 0, 0)}) {
        const std::string text = original.Format();
        COleDateTime back;
        ASSERT_TRUE(back.ParseDateTime(text)) << text;
        EXPECT_EQ(back, original) << text;
    }
    EXPECT_EQ(COleDateTime(1950, 10, 11, 14, 5, 9).Format(), "11.10.1950 14.05.09");
    // A short date that cannot be a time is still a date.
    COleDateTime dt;
    // Hour 31 cannot be a time, so the text is read as a date, and the two-digit year 99 falls
    // into the window as 1999.
    ASSERT_TRUE(dt.ParseDateTime("31.12.99"));
    EXPECT_EQ(dt, COleDateTime(1999, 12, 31, 0, 0, 0));
}

TEST(LocaleText, AnUnknownLocaleFallsBackToTheCForms)
{
    ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.Ok());
    // No locale by this name exists, so formatting must fall back to the same forms as C.UTF-8.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(COleDateTime(1950, 10, 11, 14, 5, 9).Format(), "10/11/1950 14:05:09");
}

} // namespace

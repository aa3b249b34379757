// The date-shift texts and the helpers around the locale date texts.
#include "tests/support/LocaleEnv.h"
#include "metadata/ImiDateConvert.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEVUza {
namespace {

// Each case pairs a shift text with the sign character and the total seconds ParseDateTimeShift
// must give; seconds is a double so that negative day counts can be written as plain sums.
struct ShiftCase {
    const char* text;
    char sign;
    double seconds;
};

TEST(DateShift, ReadsTheWrittenForm)
{
    // The form the shift values write, "+ 1 / 02:03:04", could not be read at
    // all when the parse used "%/" (no conversion on glibc).
    const ShiftCase cases[] = {
        {"+ 1 / 02:03:04", '+', 86400 + 2 * 3600 + 3 * 60 + 4},
        {"- 0 / 01:30:00", '-', 5400},
        {"+1/02:03:04", '+', 86400 + 7384},
        {"+ 1 / 2:3:4  ", '+', 86400 + 7384},
        {"- 100 / 00:00:00", '-', 8640000},
        {"+ 0 / 25:00:00", '+', 90000}, // parts beyond their usual range add up
        {"+ -1 / 12:00:00", '+', -129600},
        {"- -0 / 12:00:00", '-', -43200},
    };
    // Totals are compared after llround, so float error in the span cannot fail a case. For
    // example, "+ 1 / 02:03:04" gives 86400 + 7200 + 180 + 4 = 93784 seconds. A negative day count
    // carries its sign over the hours: "+ -1 / 12:00:00" is -86400 - 43200 = -129600, while the
    // sign character stays '+'.
    for (const ShiftCase& c : cases) {
        COleDateTimeSpan span;
        char sign = 0;
        ASSERT_TRUE(ParseDateTimeShift(c.text, span, sign)) << c.text;
        EXPECT_EQ(sign, c.sign) << c.text;
        EXPECT_EQ(std::llround(span.GetTotalSeconds()), std::llround(c.seconds)) << c.text;
        EXPECT_EQ(span.GetStatus(), COleDateTimeSpan::valid);
    }
}

TEST(DateShift, RefusesOtherTextsAndChangesNothing)
{
    // The list covers a missing slash, too few or too many time parts, three-digit hours, a
    // ten-digit day count, text after the time, a leading space and a missing sign.
    for (const char* text :
         {"", "+", "+ 1 02:03:04", "+ 1 / 02:03", "x 1 / 02:03:04", " + 1 / 02:03:04", "+ 1 / 02:03:04 x",
          "+ 1 / 123:00:00", "+ a / 02:03:04", "+ 1 / 02:03:04:05", "+ 1234567890 / 00:00:00", "1 / 02:03:04"}) {
        // Span and sign are seeded with values no parse would give, so the checks below show that
        // a refusal writes neither output.
        COleDateTimeSpan span(2.0);
        char sign = '?';
        EXPECT_FALSE(ParseDateTimeShift(text, span, sign)) << text;
        EXPECT_EQ(span.m_span, 2.0);
        EXPECT_EQ(sign, '?');
    }
}

TEST(DateShift, AnOversizedSpanIsReadButMarkedInvalid)
{
    COleDateTimeSpan span;
    char sign = 0;
    // The parse accepts 4000000 days and flags the span instead of refusing it.
    // CImiVarExifDateTime::FromString and SetShift do refuse this size, as BadTextsChangeNothing
    // checks.
    ASSERT_TRUE(ParseDateTimeShift("+ 4000000 / 00:00:00", span, sign));
    EXPECT_EQ(span.GetStatus(), COleDateTimeSpan::invalid);
}

TEST(DateShift, WrittenTextsReadBackToTheSameSpan)
{
    // The day counts include fractions, negatives and 3615897 days. Each one is written with both
    // signs and must read back to the same sign and the same rounded seconds.
    for (double days : {0.0, 1.0 + 2.0 / 24 + 3.0 / 1440 + 4.0 / 86400, 0.5, 100.25, 3615897.0, -1.5, -0.25}) {
        for (char sign : {'+', '-'}) {
            std::string text;
            ASSERT_TRUE(FormatDateTimeShift(COleDateTimeSpan(days), sign, text));
            COleDateTimeSpan back;
            char backSign = 0;
            ASSERT_TRUE(ParseDateTimeShift(text, back, backSign)) << text;
            EXPECT_EQ(backSign, sign);
            EXPECT_EQ(std::llround(back.GetTotalSeconds()), std::llround(days * 86400)) << text;
        }
    }
    std::string text;
    FormatDateTimeShift(COleDateTimeSpan(1, 2, 3, 4), '+', text);
    EXPECT_EQ(text, "+ 1 / 02:03:04");
    FormatDateTimeShift(COleDateTimeSpan(0, 1, 30, 0), '-', text);
    EXPECT_EQ(text, "- 0 / 01:30:00");
    // With the sign '=' the call still returns true but leaves the text unchanged, which the
    // seeded "kept" shows.
    text = "kept";
    EXPECT_TRUE(FormatDateTimeShift(COleDateTimeSpan(1.0), '=', text));
    EXPECT_EQ(text, "kept");
}

TEST(DateShift, TheShiftFormDoesNotDependOnTheLocale)
{
    for (const char* name : testsupport::kLocales) {
        testsupport::ScopedLocale locale(name);
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        std::string text;
        FormatDateTimeShift(COleDateTimeSpan(1, 2, 3, 4), '+', text);
        EXPECT_EQ(text, "+ 1 / 02:03:04") << name;
    }
}

TEST(DateText, FormatExifDateTimeOfInvalidAndNullDates)
{
    std::string text = "x";
    // 30 February gives an invalid date; its text is the fixed "Invalid DateTime", while a null
    // date gives an empty text. Both calls return true.
    COleDateTime invalid(2013, 2, 30, 0, 0, 0);
    EXPECT_TRUE(FormatExifDateTime(invalid, text));
    EXPECT_EQ(text, "Invalid DateTime");
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    EXPECT_TRUE(FormatExifDateTime(nullDate, text));
    EXPECT_EQ(text, "");
}

} // namespace
} // namespace ZEVUza

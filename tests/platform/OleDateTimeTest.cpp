// The OLE-style date and span types and the file-time conversions.
#include "platform/OleDateTime.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One second as a fraction of a day, the unit of m_dt.
constexpr double kSecond = 1.0 / 86400.0;

// A set of calendar fields and its expected count of days from 30 December 1899.
struct FieldsCase {
    int y, mo, d, h, mi, s;
    double ole;
};

TEST(OleDateTime, FieldsToDaysSinceDayZero)
{
    // 1 January 1900 is 2 days after day zero. Before day zero the whole part counts days back,
    // but the fraction adds time forward. So 29 December 06:00 is -1 - 0.25 = -1.25, and 18:00 on
    // the same day is -1.75.
    const FieldsCase cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 0, 2.0},
        {1899, 12, 30, 12, 0, 0, 0.5},
        {1899, 12, 29, 6, 0, 0, -1.25}, // before day zero the fraction still runs forward
        {1899, 12, 29, 18, 0, 0, -1.75},
        {1970, 1, 1, 0, 0, 0, 25569.0},
        {100, 1, 1, 0, 0, 0, -657434.0},
        {100, 1, 1, 23, 59, 59, -657434.0 - 86399.0 / 86400.0},
        {9999, 12, 31, 23, 59, 59, 2958465.0 + 86399.0 / 86400.0},
        {2013, 10, 11, 14, 5, 9, 41558.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0},
    };
    for (const FieldsCase& c : cases) {
        // The trace key is the date written as yyyymmdd.
        SCOPED_TRACE(c.y * 10000 + c.mo * 100 + c.d);
        COleDateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(dt.GetStatus(), COleDateTime::valid);
        // A tolerance of 1e-9 days is about 86 microseconds, well below one second.
        EXPECT_NEAR(dt.m_dt, c.ole, 1e-9);
        EXPECT_EQ(dt.GetYear(), c.y);
        EXPECT_EQ(dt.GetMonth(), c.mo);
        EXPECT_EQ(dt.GetDay(), c.d);
        EXPECT_EQ(dt.GetHour(), c.h);
        EXPECT_EQ(dt.GetMinute(), c.mi);
        EXPECT_EQ(dt.GetSecond(), c.s);
        // And back from the bare number.
        COleDateTime back(c.ole);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetSecond(), c.s);
    }
}

TEST(OleDateTime, InvalidFieldsAreRefused)
{
    // Cases in order: years outside 100..9999, 30 February, 29 February 1900 (divisible by 100 but
    // not by 400, so not a leap year), month 13, month 0, day 0, hour 24, minute 60, second 60 and
    // a negative hour.
    const int cases[][6] = {
        {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2013, 2, 30, 0, 0, 0}, {1900, 2, 29, 0, 0, 0},
        {2013, 13, 1, 0, 0, 0}, {2013, 0, 1, 0, 0, 0},  {2013, 1, 0, 0, 0, 0},  {2013, 1, 1, 24, 0, 0},
        {2013, 1, 1, 0, 60, 0}, {2013, 1, 1, 0, 0, 60}, {2013, 1, 1, -1, 0, 0},
    };
    for (const auto& c : cases) {
        COleDateTime dt;
        // A refused set returns 1 and marks the date invalid. The invalid date then reports -1 for
        // its fields and formats as fixed text.
        EXPECT_EQ(dt.SetDateTime(c[0], c[1], c[2], c[3], c[4], c[5]), 1);
        EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(dt.GetYear(), -1);
        EXPECT_EQ(dt.Format(), "Invalid DateTime");
    }
    // 2000 is divisible by 400, so 29 February is valid.
    EXPECT_EQ(COleDateTime(2000, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::valid);
    // -657434 is 1 January 100 and 2958465 is 31 December 9999, so these two values are one day
    // outside the range at each end. NaN is refused as well.
    EXPECT_EQ(COleDateTime(-657435.0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(2958466.0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(std::nan("")).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTime, FieldsAreRoundedToTheNearestSecond)
{
    // 0.499 s rounds down and exactly half a second rounds up.
    COleDateTime justBelow(0.5 + 0.499 * kSecond);
    EXPECT_EQ(justBelow.GetSecond(), 0);
    COleDateTime half(0.5 + 0.5 * kSecond);
    EXPECT_EQ(half.GetSecond(), 1);
    // 29 December 1899 23:59:59.9 rounds into 30 December.
    COleDateTime beforeZero(-1.0 - (1.0 - 0.1 * kSecond));
    EXPECT_EQ(beforeZero.GetDay(), 30);
    EXPECT_EQ(beforeZero.GetHour(), 0);
    // 11 October 2013 23:59:59.6 is 12 October 00:00:00.
    COleDateTime late(41558.0 + 1.0 - 0.4 * kSecond);
    EXPECT_EQ(late.GetDay(), 12);
    EXPECT_EQ(late.Format("%d.%m.%Y %H:%M:%S"), "12.10.2013 00:00:00");
}

TEST(OleDateTime, ArithmeticAndOrderFollowTheTimeLine)
{
    // The shift example: 31 December 2013 23:30 plus 1 day 2 hours.
    COleDateTime shifted = COleDateTime(2013, 12, 31, 23, 30, 0) + COleDateTimeSpan(1, 2, 0, 0);
    EXPECT_EQ(shifted.Format("%Y-%m-%d %H:%M:%S"), "2014-01-02 01:30:00");
    // Across day zero, where the stored number runs backwards.
    COleDateTime evening(1899, 12, 29, 18, 0, 0);
    // 18:00 on 29 December is -1.75; a quarter day later is midnight on 30 December, 0.0. Adding
    // the raw numbers would give -1.5 instead, so the addition works on the time line.
    EXPECT_EQ((evening + COleDateTimeSpan(0.25)).m_dt, 0.0);
    COleDateTime early(1899, 12, 30, 3, 0, 0);
    // 03:00 on 30 December is 0.125. Six hours earlier is 21:00 on 29 December, which is -1 -
    // 0.875 = -1.875.
    COleDateTime back = early - COleDateTimeSpan(0.25);
    EXPECT_EQ(back.Format("%Y-%m-%d %H:%M:%S"), "1899-12-29 21:00:00");
    EXPECT_NEAR(back.m_dt, -1.875, 1e-12);
    // -1.25 is 06:00 and -1.75 is 18:00 on the same day, so the order is the reverse of the raw
    // numbers.
    EXPECT_LT(COleDateTime(-1.25), COleDateTime(-1.75));
    EXPECT_LT(COleDateTime(-1.75), COleDateTime(0.25));
    // 06:00 on 30 December minus 06:00 on 29 December is 24 hours, although the raw difference is
    // 1.5 days.
    EXPECT_NEAR((COleDateTime(0.25) - COleDateTime(-1.25)).GetTotalHours(), 24.0, 1e-9);
    // Leaving the years 100..9999 makes the result invalid.
    EXPECT_EQ((COleDateTime(9999, 12, 31, 12, 0, 0) + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ((COleDateTime(100, 1, 1, 0, 0, 0) - COleDateTimeSpan(1, 0, 0, 0)).GetStatus(), COleDateTime::invalid);
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    // A null date stays null through arithmetic instead of becoming invalid.
    EXPECT_EQ((nullDate + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::null);
    COleDateTimeSpan badSpan(4000000.0);
    // 4000000 days lies beyond the largest valid span of 3615897 days tested below. An invalid
    // span makes the sum invalid.
    EXPECT_EQ(badSpan.GetStatus(), COleDateTimeSpan::invalid);
    EXPECT_EQ((COleDateTime(2013, 1, 1, 0, 0, 0) + badSpan).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTime, CalendarQueriesAndSystemTime)
{
    COleDateTime dt(2013, 10, 11, 14, 5, 9);
    // GetDayOfWeek counts Sunday as 1, so Friday is 6, while SystemTime's wDayOfWeek counts Sunday
    // as 0 and gives 5. Day of year: 273 days through September plus 11 is 284.
    EXPECT_EQ(dt.GetDayOfWeek(), 6); // Friday
    EXPECT_EQ(dt.GetDayOfYear(), 284);
    SystemTime st;
    ASSERT_TRUE(dt.GetAsSystemTime(st));
    EXPECT_EQ(st.wYear, 2013);
    EXPECT_EQ(st.wMonth, 10);
    EXPECT_EQ(st.wDay, 11);
    EXPECT_EQ(st.wDayOfWeek, 5);
    EXPECT_EQ(st.wHour, 14);
    EXPECT_EQ(st.wSecond, 9);
    EXPECT_EQ(COleDateTime(st), dt);
    // An invalid date has no SystemTime, and the conversion reports false.
    EXPECT_FALSE(COleDateTime(2013, 2, 30, 0, 0, 0).GetAsSystemTime(st));
}

TEST(OleDateTime, FormatWithPattern)
{
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(COleDateTime(100, 1, 1, 0, 0, 0).Format("%d.%m.%Y %H:%M:%S"), "01.01.0100 00:00:00");
    EXPECT_EQ(COleDateTime(2013, 10, 11, 14, 5, 9).Format("%Y%m%d|%I %p|%j|100%%"), "20131011|02 PM|284|100%");
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    // A null date formats as empty text, with or without a pattern, while an invalid one gives the
    // fixed text.
    EXPECT_EQ(nullDate.Format("%Y"), "");
    EXPECT_EQ(nullDate.Format(), "");
}

// A span in days and its expected text under the pattern "+ %D / %H:%M:%S".
struct SpanCase {
    double days;
    const char* text;
};

TEST(OleDateTimeSpan, FormatRoundsToTheSecond)
{
    // 0.999995 days is 86399.568 s and rounds to 86400 s, one whole day, while 0.99999 days is
    // 86399.136 s and rounds down. A negative span shows its sign on the day count, even "-0",
    // with positive time fields. 3615897 is the largest whole span that is still valid.
    const SpanCase cases[] = {
        {1.0 + 2.0 / 24 + 3.0 / 1440 + 4.0 / 86400, "+ 1 / 02:03:04"},
        {0.999995, "+ 1 / 00:00:00"}, // 86399.568 s: the half second carries over
        {0.99999, "+ 0 / 23:59:59"},
        {0.0, "+ 0 / 00:00:00"},
        {-1.5, "+ -1 / 12:00:00"},
        {-0.5, "+ -0 / 12:00:00"},
        {3615897.0, "+ 3615897 / 00:00:00"},
    };
    for (const SpanCase& c : cases) {
        EXPECT_EQ(COleDateTimeSpan(c.days).Format("+ %D / %H:%M:%S"), c.text) << c.days;
    }
    COleDateTimeSpan nullSpan;
    nullSpan.SetStatus(COleDateTimeSpan::null);
    EXPECT_EQ(nullSpan.Format("%D"), "");
    COleDateTimeSpan s(1, 2, 3, 4);
    EXPECT_EQ(s.GetDays(), 1);
    EXPECT_EQ(s.GetHours(), 2);
    EXPECT_EQ(s.GetMinutes(), 3);
    EXPECT_EQ(s.GetSeconds(), 4);
    EXPECT_EQ(COleDateTimeSpan(3615897.0).GetStatus(), COleDateTimeSpan::valid);
    EXPECT_EQ(COleDateTimeSpan(-3615898.0).GetStatus(), COleDateTimeSpan::invalid);
}

// Sets TZ for the lifetime of the object, and calls tzset so that local-time conversions see the
// change. The destructor restores the earlier value, or removes TZ if it was unset. m_had keeps
// "unset" apart from "set to empty".
class TimeZone {
public:
    explicit TimeZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        m_old = m_had ? old : "";
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had;
    std::string m_old;
};

TEST(FileTimes, ConversionsBetweenPosixFileAndCalendarTimes)
{
    // FileTime counts 100 ns ticks. So 1 s and 500 ns is 10000000 + 5 ticks after the Unix epoch.
    // 11644473601 s before 1970 is one second before the tick origin, and the result is clamped to
    // 0.
    EXPECT_EQ(FileTimeFromUnix(0, 0).ticks, kFileTimeUnixEpoch);
    EXPECT_EQ(FileTimeFromUnix(1, 500).ticks, kFileTimeUnixEpoch + 10000000 + 5);
    EXPECT_EQ(FileTimeFromUnix(-11644473601LL, 0).ticks, 0u); // before 1601
    SystemTime st;
    // 1381500309 s with 250000000 ns is 11 October 2013 14:05:09.250 UTC.
    ASSERT_TRUE(FileTimeToSystemTime(FileTimeFromUnix(1381500309, 250000000), st));
    EXPECT_EQ(st.wYear, 2013);
    EXPECT_EQ(st.wMonth, 10);
    EXPECT_EQ(st.wDay, 11);
    EXPECT_EQ(st.wHour, 14);
    EXPECT_EQ(st.wMinute, 5);
    EXPECT_EQ(st.wSecond, 9);
    EXPECT_EQ(st.wMilliseconds, 250);
    EXPECT_EQ(st.wDayOfWeek, 5);
    FileTime back;
    ASSERT_TRUE(SystemTimeToFileTime(st, back));
    EXPECT_EQ(back.ticks, FileTimeFromUnix(1381500309, 250000000).ticks);
    // 0 ticks is refused rather than turned into a date.
    EXPECT_FALSE(FileTimeToSystemTime(FileTime{}, st));
    // A missing time (0 ticks) is an invalid date, not 1 January 1601.
    EXPECT_EQ(COleDateTime(FileTime{}).GetStatus(), COleDateTime::invalid);
}

TEST(FileTimes, LocalTimeFollowsTheTimeZone)
{
    // In POSIX TZ syntax "MSK-3" is three hours east of UTC, so local ticks are UTC ticks plus 3 *
    // 3600 * 10^7.
    TimeZone tz("MSK-3");
    FileTime local;
    ASSERT_TRUE(FileTimeToLocalFileTime(FileTimeFromUnix(0, 0), local));
    EXPECT_EQ(local.ticks, kFileTimeUnixEpoch + 3ull * 3600 * 10000000);
    const timespec epoch{0, 0};
    // Both the timespec and the FileTime constructors convert to local time, as the +3 hours in
    // the text shows.
    EXPECT_EQ(COleDateTime(epoch).Format("%Y-%m-%d %H:%M:%S"), "1970-01-01 03:00:00");
    EXPECT_EQ(COleDateTime(FileTimeFromUnix(0, 0)).Format("%Y-%m-%d %H:%M:%S"), "1970-01-01 03:00:00");
}

TEST(FileTimes, StatxTimesOfARealFile)
{
    // UTC makes the formatted local time equal to the UTC fields set by utimensat.
    TimeZone tz("UTC0");
    const testsupport::TempFolder folder("zandrel-dates");
    const std::filesystem::path dir = folder.Path();
    const std::string file = (dir / "probe.txt").string();
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // The access and modification times are both set to 2013-10-11 14:05:09 UTC.
    const timespec times[2] = {{1381500309, 0}, {1381500309, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct statx sx {};
    ASSERT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_MTIME, &sx), 0);
    // FileTimeFromStatx takes the statx timestamp directly, without going through a timespec.
    EXPECT_EQ(COleDateTime(FileTimeFromStatx(sx.stx_mtime)).Format("%d.%m.%Y %H:%M:%S"), "11.10.2013 14:05:09");
}

} // namespace

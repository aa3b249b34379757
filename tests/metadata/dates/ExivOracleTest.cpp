// exiv2 as an independent reader and writer of the raw IPTC date and time and
// the EXIF date-time: what our values write, exiv2 reads as the same fields,
// and what exiv2 writes, our values read.
#include "metadata/ImiVarDate.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ZEVUza {
namespace {

TEST(ExivOracle, IptcDateRawForms)
{
    // The year 9999 checks that four-digit years reach exiv2 unchanged.
    for (const COleDateTime& date : {COleDateTime(2013, 10, 11, 0, 0, 0), COleDateTime(1950, 1, 2, 0, 0, 0),
                                     COleDateTime(9999, 12, 31, 0, 0, 0)}) {
        CImiVarIptcDate ours;
        ours.SetDate(date);
        Exiv2::byte raw[8];
        ASSERT_TRUE(ours.ToRaw(raw, 8, boLittleEndian));
        Exiv2::DateValue theirs;
        // exiv2's read returns 0 on success, and the 8 raw bytes carry no terminator.
        ASSERT_EQ(theirs.read(raw, 8, Exiv2::littleEndian), 0);
        EXPECT_EQ(theirs.getDate().year, date.GetYear());
        EXPECT_EQ(theirs.getDate().month, date.GetMonth());
        EXPECT_EQ(theirs.getDate().day, date.GetDay());

        Exiv2::byte copied[8];
        // copy returns the number of bytes written; exactly 8 proves exiv2 writes the same field
        // length our FromRaw expects.
        ASSERT_EQ(theirs.copy(copied, Exiv2::littleEndian), 8);
        CImiVarIptcDate back;
        ASSERT_TRUE(back.FromRaw(copied, 8, 1, boLittleEndian));
        EXPECT_EQ(back.GetDate(), date);
    }
}

TEST(ExivOracle, IptcTimeRawForms)
{
    struct Case {
        const char* raw;
        int hour, minute, second, tzHour, tzMinute;
    };
    const Case cases[] = {
        {"141509+0300", 14, 15, 9, 3, 0},
        {"000000+0000", 0, 0, 0, 0, 0},
        {"235959-0530", 23, 59, 59, -5, -30},
    };
    for (const Case& c : cases) {
        CImiVarIptcTime ours;
        ASSERT_TRUE(ours.FromRaw(c.raw, 11, 1, boLittleEndian)) << c.raw;
        Exiv2::byte raw[11];
        ASSERT_TRUE(ours.ToRaw(raw, 11, boLittleEndian));
        Exiv2::TimeValue theirs;
        ASSERT_EQ(theirs.read(raw, 11, Exiv2::littleEndian), 0) << c.raw;
        EXPECT_EQ(theirs.getTime().hour, c.hour);
        EXPECT_EQ(theirs.getTime().minute, c.minute);
        EXPECT_EQ(theirs.getTime().second, c.second);
        EXPECT_EQ(theirs.getTime().tzHour, c.tzHour);
        EXPECT_EQ(theirs.getTime().tzMinute, c.tzMinute);

        Exiv2::byte copied[11];
        ASSERT_EQ(theirs.copy(copied, Exiv2::littleEndian), 11);
        // The round trip through exiv2 must give back the original 11 characters byte for byte.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(copied), 11), c.raw);
    }
    // A time typed without a zone goes to exiv2 as UTC.
    CImiVarIptcTime typed;
    // Text without a zone gets +0000, so exiv2 sees tzHour 0.
    ASSERT_TRUE(typed.FromString("07:08:09", 0));
    Exiv2::byte raw[11];
    ASSERT_TRUE(typed.ToRaw(raw, 11, boLittleEndian));
    Exiv2::TimeValue theirs;
    ASSERT_EQ(theirs.read(raw, 11, Exiv2::littleEndian), 0);
    EXPECT_EQ(theirs.getTime().hour, 7);
    EXPECT_EQ(theirs.getTime().tzHour, 0);
}

TEST(ExivOracle, ExifDateTimeAsciiValue)
{
    CImiVarExifDateTime ours;
    ours.SetDateTime(COleDateTime(2013, 10, 11, 14, 5, 9));
    Exiv2::byte raw[19];
    ASSERT_TRUE(ours.ToRaw(raw, 19, boLittleEndian));
    Exiv2::AsciiValue theirs;
    ASSERT_EQ(theirs.read(raw, 19, Exiv2::littleEndian), 0);
    EXPECT_EQ(theirs.toString(), "2013:10:11 14:05:09");
    // exiv2 stores the text with its terminating zero (20 bytes); read back.
    Exiv2::byte copied[32] = {};
    const long n = theirs.copy(copied, Exiv2::littleEndian);
    ASSERT_GE(n, 19);
    CImiVarExifDateTime back;
    ASSERT_TRUE(back.FromRaw(copied, static_cast<int>(n), static_cast<int>(n), boLittleEndian));
    EXPECT_EQ(back.GetDateTime(), ours.GetDateTime());
}

} // namespace
} // namespace ZEVUza

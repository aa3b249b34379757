// The EXIF date-time, IPTC date and time and file-time values.
#include "tests/support/LocaleEnv.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace ZEVUza {
namespace {

using testsupport::ScopedLocale;

// The buffer is sized by GetSize and written little-endian. A refused ToRaw comes back as a marker
// that no real raw field can equal, so tests can compare refusals as strings.
std::string Raw(const CImiVar& value)
{
    std::string out(static_cast<std::size_t>(value.GetSize()), '\0');
    if (!value.ToRaw(out.data(), static_cast<int>(out.size()), boLittleEndian)) {
        return "<refused>";
    }
    return out;
}

long long Seconds(const COleDateTimeSpan& span)
{
    return std::llround(span.GetTotalSeconds());
}

// --- raw forms --------------------------------------------------------------

TEST(ExifDateTime, RawFormReadsAndWritesNineteenCharacters)
{
    const char text[] = "2013:10:11 14:05:09"; // with its terminating zero: 20 bytes
    for (int order : {boLittleEndian, boBigEndian}) {
        CImiVarExifDateTime v;
        // The byte count and the element count are both 20, the text plus its zero. ToRaw writes
        // exactly 19 characters with no terminator, and the byte order has no effect on ASCII.
        ASSERT_TRUE(v.FromRaw(text, 20, 20, order));
        EXPECT_EQ(v.GetDateTime(), COleDateTime(2013, 10, 11, 14, 5, 9));
        EXPECT_EQ(v.GetMode(), '=');
        char out[19];
        ASSERT_TRUE(v.ToRaw(out, 19, order));
        EXPECT_EQ(std::string(out, 19), "2013:10:11 14:05:09");
        EXPECT_FALSE(v.ToRaw(out, 18, order));
        EXPECT_FALSE(v.ToRaw(nullptr, 19, order));
    }
    CImiVarExifDateTime v;
    // Each refused call comes before any valid read, so the date must still equal a default-built
    // COleDateTime.
    EXPECT_FALSE(v.FromRaw(text, 20, 18, boLittleEndian)); // count below 19
    EXPECT_FALSE(v.FromRaw(text, 19, 20, boLittleEndian)); // bytes below count
    EXPECT_FALSE(v.FromRaw(nullptr, 20, 20, boLittleEndian));
    EXPECT_EQ(v.GetDateTime(), COleDateTime()); // unchanged
    // 30 February is refused and leaves the date invalid; nothing invalid is written.
    EXPECT_FALSE(v.FromRaw("2013:02:30 00:00:00", 19, 19, boLittleEndian));
    // A well-formed field with an impossible date is refused, yet it still replaces the stored
    // date with an invalid one. The value's count and size stay at 19 and its type stays ASCII.
    EXPECT_EQ(v.GetDateTime().GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(Raw(v), "<refused>");
    EXPECT_EQ(v.GetCount(), 19);
    EXPECT_EQ(v.GetSize(), 19);
    EXPECT_EQ(v.GetTypeId(), itAscii);
}

// The raw fields of EXIF and IPTC dates carry no terminating zero. Each case
// gives the field's bytes with more digits lying right behind them in
// memory: a scan of the unterminated buffer read those and accepted a field
// whose own bytes are incomplete.
TEST(DateRawFields, OnlyTheGivenBytesAreRead)
{
    // Every buffer holds a complete-looking field only if more bytes than the given count are
    // read: the 19, 8 and 11 bytes passed end in a gap.
    const char exif[] = "2013:10:11 14:05:  7";
    CImiVarExifDateTime e;
    EXPECT_FALSE(e.FromRaw(exif, 19, 19, boLittleEndian));
    const char iptcDate[] = "201310  11";
    CImiVarIptcDate d;
    EXPECT_FALSE(d.FromRaw(iptcDate, 8, 8, boLittleEndian));
    const char iptcTime[] = "141509+03  7";
    CImiVarIptcTime t;
    EXPECT_FALSE(t.FromRaw(iptcTime, 11, 11, boLittleEndian));
    // Complete fields in buffers of exactly their length still read.
    auto exact = [](const char* text, std::size_t n) {
        // A heap copy of exactly n bytes, with no zero after it, proves that a complete field is
        // read from its own bytes alone.
        auto buffer = std::make_unique<char[]>(n);
        std::memcpy(buffer.get(), text, n);
        return buffer;
    };
    auto eb = exact("2013:10:11 14:05:09", 19);
    EXPECT_TRUE(e.FromRaw(eb.get(), 19, 19, boLittleEndian));
    auto db = exact("20131011", 8);
    EXPECT_TRUE(d.FromRaw(db.get(), 8, 8, boLittleEndian));
    auto tb = exact("141509+0300", 11);
    EXPECT_TRUE(t.FromRaw(tb.get(), 11, 11, boLittleEndian));
}

TEST(IptcDate, RawFormIsEightCharacters)
{
    CImiVarIptcDate v;
    EXPECT_TRUE(v.IsValid());
    // The count argument 1 is accepted for an IPTC date; the byte length of 8 is what must match.
    ASSERT_TRUE(v.FromRaw("20131011", 8, 1, boBigEndian));
    EXPECT_EQ(v.GetDate(), COleDateTime(2013, 10, 11, 0, 0, 0));
    EXPECT_EQ(Raw(v), "20131011");
    EXPECT_FALSE(v.FromRaw("2013101", 7, 1, boLittleEndian));
    EXPECT_FALSE(v.FromRaw("201310111", 9, 1, boLittleEndian));
    EXPECT_EQ(v.GetDate(), COleDateTime(2013, 10, 11, 0, 0, 0));
    EXPECT_FALSE(v.FromRaw("20130230", 8, 1, boLittleEndian));
    EXPECT_EQ(v.GetDate().GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(Raw(v), "<refused>");
    // Year 100 is padded to four digits in the raw form, giving 01000102.
    v.SetDate(COleDateTime(100, 1, 2, 0, 0, 0));
    EXPECT_EQ(Raw(v), "01000102");
}

TEST(IptcTime, RawFormIsElevenCharacters)
{
    CImiVarIptcTime v;
    // A default time has no zone sign, so it is invalid until a read sets one.
    EXPECT_FALSE(v.IsValid()); // no zone sign yet
    ASSERT_TRUE(v.FromRaw("141509+0300", 11, 1, boLittleEndian));
    // A time alone sits on COleDateTime's day zero, 30 December 1899.
    EXPECT_EQ(v.GetTime(), COleDateTime(1899, 12, 30, 14, 15, 9));
    EXPECT_EQ(v.GetSign(), '+');
    EXPECT_EQ(Seconds(v.GetOffset()), 3 * 3600);
    EXPECT_TRUE(v.IsValid());
    EXPECT_EQ(Raw(v), "141509+0300");
    CImiVarPtr clone = v.Clone();
    EXPECT_TRUE(clone->IsValid());
    EXPECT_EQ(Raw(*clone), "141509+0300");
    ASSERT_TRUE(v.FromRaw("000000-0530", 11, 1, boLittleEndian));
    EXPECT_EQ(Raw(v), "000000-0530");
    EXPECT_FALSE(v.FromRaw("141509+030", 10, 1, boLittleEndian));
    EXPECT_FALSE(v.FromRaw("141509+03000", 12, 1, boLittleEndian));
    // An hour of 25 is refused even though the field has the right length.
    EXPECT_FALSE(v.FromRaw("251509+0300", 11, 1, boLittleEndian));
}

// --- texts under both locales -----------------------------------------------

class DateValuesInLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs when the locale cannot be set.
        m_locale = std::make_unique<ScopedLocale>(GetParam());
        ASSERT_TRUE(m_locale->Ok()) << m_locale->Error();
    }
    void TearDown() override { m_locale.reset(); }
    std::unique_ptr<ScopedLocale> m_locale;
};

TEST_P(DateValuesInLocale, ExifDateTimeTextsReadBack)
{
    // Only the locale name decides which local date form the test expects: day.month.year under
    // ru, month/day/year otherwise.
    const bool ru = std::string(GetParam()).rfind("ru", 0) == 0;
    // The list includes the default (day zero) date, the last second of 9999 and a date after
    // 2029. Each one must survive text and back with an identical raw form.
    const COleDateTime dates[] = {COleDateTime(1950, 10, 11, 14, 5, 9), COleDateTime(1950, 10, 11, 0, 0, 0),
                                  COleDateTime(), COleDateTime(9999, 12, 31, 23, 59, 59),
                                  COleDateTime(2029, 1, 2, 3, 4, 5)};
    for (const COleDateTime& date : dates) {
        CImiVarExifDateTime v;
        v.SetDateTime(date);
        std::string text;
        ASSERT_TRUE(v.ToString(text, 0));
        CImiVarExifDateTime back;
        ASSERT_TRUE(back.FromString(text, 0)) << text;
        EXPECT_EQ(back.GetDateTime(), date) << text;
        EXPECT_EQ(back.GetMode(), '=');
        EXPECT_EQ(Raw(back), Raw(v));
    }
    CImiVarExifDateTime v;
    v.SetDateTime(COleDateTime(1950, 10, 11, 14, 5, 9));
    EXPECT_EQ(v.ToStringValue(), ru ? "11.10.1950 14:05:09" : "10/11/1950 14:05:09");
    std::string shortText;
    v.ToShortString(shortText);
    EXPECT_EQ(shortText, v.ToStringValue());
    // The EXIF form is read in every locale, with white space in front.
    CImiVarExifDateTime fromExif;
    // Leading spaces are skipped before the colon-separated EXIF form is recognised.
    ASSERT_TRUE(fromExif.FromString("  1950:10:11 14:05:09", 0));
    EXPECT_EQ(fromExif.GetDateTime(), COleDateTime(1950, 10, 11, 14, 5, 9));
}

TEST_P(DateValuesInLocale, ShiftTextsReadBack)
{
    struct Case {
        char mode;
        COleDateTimeSpan span;
        const char* text;
    };
    const Case cases[] = {
        {'+', COleDateTimeSpan(1, 2, 3, 4), "+ 1 / 02:03:04"},
        {'-', COleDateTimeSpan(0, 1, 30, 0), "- 0 / 01:30:00"},
        {'+', COleDateTimeSpan(0, 0, 0, 0), "+ 0 / 00:00:00"},
        {'-', COleDateTimeSpan(365, 23, 59, 59), "- 365 / 23:59:59"},
    };
    for (const Case& c : cases) {
        CImiVarExifDateTime v;
        // SetShift stores a mode and a span. The text is locale-independent and starts with that
        // mode, and reading it back restores both.
        ASSERT_TRUE(v.SetShift(c.mode, c.span));
        EXPECT_EQ(v.ToStringValue(), c.text);
        CImiVarExifDateTime back;
        ASSERT_TRUE(back.FromString(c.text, 0)) << c.text;
        EXPECT_EQ(back.GetMode(), c.mode);
        EXPECT_EQ(Seconds(back.GetShift()), Seconds(c.span));
        EXPECT_EQ(back.ToStringValue(), c.text);
    }
}

TEST_P(DateValuesInLocale, IptcDateAndTimeTextsReadBack)
{
    const bool ru = std::string(GetParam()).rfind("ru", 0) == 0;
    CImiVarIptcDate date;
    date.SetDate(COleDateTime(1950, 10, 11, 0, 0, 0));
    EXPECT_EQ(date.ToStringValue(), ru ? "11.10.1950" : "10/11/1950");
    CImiVarIptcDate dateBack;
    ASSERT_TRUE(dateBack.FromString(date.ToStringValue(), 0));
    EXPECT_EQ(dateBack.GetDate(), date.GetDate());
    EXPECT_EQ(Raw(dateBack), "19501011");
    // An ISO-style date with dashes is accepted besides the locale form.
    ASSERT_TRUE(dateBack.FromString("1950-10-11", 0));
    // A failed text read leaves the date invalid instead of keeping the old one.
    EXPECT_FALSE(dateBack.FromString("yesterday", 0));
    EXPECT_EQ(dateBack.GetDate().GetStatus(), COleDateTime::invalid);

    CImiVarIptcTime time;
    ASSERT_TRUE(time.FromRaw("141509-0530", 11, 1, boLittleEndian));
    // The text form of a time spells out its zone as sign, hours and minutes.
    EXPECT_EQ(time.ToStringValue(), "14:15:09 - 05:30");
    CImiVarIptcTime timeBack;
    ASSERT_TRUE(timeBack.FromString(time.ToStringValue(), 0));
    EXPECT_EQ(Raw(timeBack), "141509-0530");
}

TEST_P(DateValuesInLocale, SysDateTimeTextIsTheSameEverywhere)
{
    // File times print day.month.year in every locale, even under the C locale.
    CImiVarSysDateTime v(COleDateTime(2013, 10, 11, 14, 5, 9));
    EXPECT_EQ(v.ToStringValue(), "11.10.2013 14:05:09");
    CImiVarSysDateTime early(COleDateTime(1950, 10, 11, 0, 0, 0));
    EXPECT_EQ(early.ToStringValue(), "11.10.1950 00:00:00");
}

INSTANTIATE_TEST_SUITE_P(Locales, DateValuesInLocale, ::testing::ValuesIn(testsupport::kLocales),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names are built from the locale parameter, so the two
                             // instantiations get readable, valid suffixes.
                             return std::string(info.param).rfind("C.", 0) == 0 ? std::string("C_UTF8")
                                                                                : std::string("ru_RU");
                         });

// --- IPTC time zone ---------------------------------------------------------

// The time's text carries its zone; reading it back used to leave the sign
// at 0, so the value stayed invalid and the zone was lost.
TEST(IptcTime, TheZoneIsReadBackAndATimeWithoutOneIsUtc)
{
    struct Case {
        const char* text;
        char sign;
        int offsetMinutes;
        const char* raw;
    };
    // A missing zone reads as +00:00. A one-digit zone hour is accepted, and a date in front of
    // the time is dropped.
    const Case cases[] = {
        {"14:15:09 + 03:00", '+', 180, "141509+0300"},
        {"14:15:09 - 05:30", '-', 330, "141509-0530"},
        {"14:15:09+0300", '+', 180, "141509+0300"},
        {"14:15:09 -9:45", '-', 585, "141509-0945"},
        {"14:15:09", '+', 0, "141509+0000"},
        {" 07:08 ", '+', 0, "070800+0000"},
        {"2013-10-11 14:15:09", '+', 0, "141509+0000"}, // the date of a date-time is ignored
    };
    for (const Case& c : cases) {
        CImiVarIptcTime v; // fresh, as the registry's text conversion makes it
        ASSERT_TRUE(v.FromString(c.text, 0)) << c.text;
        EXPECT_TRUE(v.IsValid()) << c.text;
        EXPECT_EQ(v.GetSign(), c.sign) << c.text;
        EXPECT_EQ(Seconds(v.GetOffset()), c.offsetMinutes * 60) << c.text;
        EXPECT_EQ(Raw(v), c.raw) << c.text;
    }
    CImiVarIptcTime v;
    ASSERT_TRUE(v.FromRaw("101010+0100", 11, 1, boLittleEndian));
    // Each of these zone texts is refused: hour 25, minute 60, non-digits, no zone after the sign,
    // and no minutes. The earlier raw value must survive untouched.
    for (const char* bad : {"14:15:09 + 25:00", "14:15:09 + 03:60", "14:15:09 + x", "14:15:09 +", "14:15:09 + 3"}) {
        EXPECT_FALSE(v.FromString(bad, 0)) << bad;
        EXPECT_EQ(Raw(v), "101010+0100") << bad;
    }
    // A bad time part, unlike a bad zone, does overwrite the time with an invalid one.
    EXPECT_FALSE(v.FromString("noon + 03:00", 0));
    EXPECT_EQ(v.GetTime().GetStatus(), COleDateTime::invalid);
}

// --- shifts -----------------------------------------------------------------

TEST(ExifDateTime, ShiftMovesEachDestinationDate)
{
    CImiVarExifDateTime shift;
    ASSERT_TRUE(shift.SetShift('+', COleDateTimeSpan(1, 2, 0, 0)));
    EXPECT_EQ(shift.ToStringValue(), "+ 1 / 02:00:00");
    auto* target = new CImiVarExifDateTime;
    target->SetDateTime(COleDateTime(2013, 12, 31, 23, 30, 0));
    CImiVarPtr dest(target);
    // CopyTo into a date value of the same class adds the shift in place: 2013-12-31 23:30 plus 1
    // day 2 hours is 2014-01-02 01:30. A second copy gives 2014-01-03 03:30.
    shift.CopyTo(dest);
    EXPECT_EQ(dest.Get(), target); // changed in place
    EXPECT_EQ(target->GetMode(), '=');
    EXPECT_EQ(target->GetDateTime(), COleDateTime(2014, 1, 2, 1, 30, 0));
    // The shift itself stays for the next file.
    EXPECT_EQ(shift.GetMode(), '+');
    shift.CopyTo(dest);
    EXPECT_EQ(target->GetDateTime(), COleDateTime(2014, 1, 3, 3, 30, 0));

    CImiVarExifDateTime back;
    ASSERT_TRUE(back.FromString("- 0 / 01:30:00", 0));
    EXPECT_EQ(back.GetMode(), '-');
    EXPECT_EQ(Seconds(back.GetShift()), 5400);
    // A '-' shift subtracts: 03:30 minus 1:30 is 02:00 on the same day.
    back.CopyTo(dest);
    EXPECT_EQ(target->GetDateTime(), COleDateTime(2014, 1, 3, 2, 0, 0));

    // An absolute value copies its date.
    CImiVarExifDateTime absolute;
    absolute.SetDateTime(COleDateTime(2000, 1, 1, 0, 0, 0));
    absolute.CopyTo(dest);
    EXPECT_EQ(target->GetDateTime(), COleDateTime(2000, 1, 1, 0, 0, 0));

    // Into a pointer of another class: a clone, still a shift.
    CImiVarPtr other(new CImiVarAscii);
    // When the target holds another class or is empty, the pointer is replaced by a clone of the
    // shift, so the mode '+' survives.
    shift.CopyTo(other);
    ASSERT_TRUE(IsExactClass<CImiVarExifDateTime>(other.Get()));
    EXPECT_EQ(static_cast<CImiVarExifDateTime*>(other.Get())->GetMode(), '+');
    CImiVarPtr empty;
    shift.CopyTo(empty);
    ASSERT_TRUE(IsExactClass<CImiVarExifDateTime>(empty.Get()));
}

// A shift has no date of its own: its raw form used to be the date zero it
// happens to hold ("1899:12:30 00:00:00"), which a file without the tag
// would have received. The writer skips a value whose raw form is refused.
TEST(ExifDateTime, AShiftHasNoRawForm)
{
    CImiVarExifDateTime shift;
    // The shift reads as valid, yet ToRaw refuses it.
    ASSERT_TRUE(shift.FromString("+ 1 / 00:00:00", 0));
    EXPECT_TRUE(shift.IsValid());
    EXPECT_EQ(Raw(shift), "<refused>");
}

TEST(ExifDateTime, BadTextsChangeNothing)
{
    CImiVarExifDateTime v;
    v.SetDateTime(COleDateTime(2013, 10, 11, 14, 5, 9));
    // These texts cover empty or blank input, an unknown sign, a missing slash and a span too
    // large. Each must keep both the mode and the date.
    for (const char* bad : {"", "   ", "abc", "x 1 / 02:03:04", "+ 1 02:03:04", "+ 4000000 / 00:00:00"}) {
        EXPECT_FALSE(v.FromString(bad, 0)) << bad;
        EXPECT_EQ(v.GetMode(), '=');
        EXPECT_EQ(v.GetDateTime(), COleDateTime(2013, 10, 11, 14, 5, 9));
    }
    // A text that starts with a digit but is no date marks the date invalid.
    EXPECT_FALSE(v.FromString("2013:02:30 00:00:00", 0));
    EXPECT_EQ(v.GetDateTime().GetStatus(), COleDateTime::invalid);
    // SetShift accepts only '+' and '-' as the mode, and refuses spans of the size
    // ParseDateTimeShift only marks invalid.
    EXPECT_FALSE(v.SetShift('=', COleDateTimeSpan(1.0)));
    EXPECT_FALSE(v.SetShift('+', COleDateTimeSpan(4000000.0)));
}

// --- comparison, classes, factory ---------------------------------------------

TEST(DateValues, CompareOrdersByDateAndPutsInvalidDatesFirst)
{
    auto exif = [](const COleDateTime& d) {
        auto* v = new CImiVarExifDateTime;
        v->SetDateTime(d);
        return CImiVarPtr(v);
    };
    CImiVarPtr early = exif(COleDateTime(1950, 10, 11, 0, 0, 0));
    CImiVarPtr late = exif(COleDateTime(2013, 10, 11, 0, 0, 0));
    CImiVarPtr bad = exif(COleDateTime(2013, 2, 30, 0, 0, 0));
    EXPECT_LT(early->Compare(late), 0);
    EXPECT_GT(late->Compare(early), 0);
    EXPECT_EQ(late->Compare(exif(COleDateTime(2013, 10, 11, 0, 0, 0))), 0);
    // An invalid date sorts before any valid one, and two invalid dates compare equal.
    EXPECT_LT(bad->Compare(early), 0);
    EXPECT_GT(early->Compare(bad), 0);
    EXPECT_EQ(bad->Compare(bad), 0);
    CImiVarAscii ascii;
    // Against another class, an EXIF date-time compares as 0, while the IPTC date, IPTC time and
    // file time below all return 1.
    EXPECT_EQ(early->Compare(&ascii), 0);

    CImiVarIptcDate d1, d2;
    d1.SetDate(COleDateTime(2013, 1, 1, 0, 0, 0));
    d2.SetDate(COleDateTime(2013, 1, 2, 0, 0, 0));
    EXPECT_LT(d1.Compare(&d2), 0);
    EXPECT_EQ(d1.Compare(&ascii), 1);
    CImiVarIptcTime t1, t2;
    t1.FromRaw("100000+0000", 11, 1, boLittleEndian);
    t2.FromRaw("090000-0500", 11, 1, boLittleEndian);
    // Only the clock times are compared: 10:00 UTC sorts after 09:00-0500, although the latter is
    // 14:00 UTC.
    EXPECT_GT(t1.Compare(&t2), 0); // zones are not considered
    EXPECT_EQ(t1.Compare(&d1), 1);
    CImiVarSysDateTime s1(COleDateTime(2013, 1, 1, 0, 0, 0));
    // A zero FileTime stands for a missing time and must sort before real times in both
    // directions.
    CImiVarSysDateTime noTime{COleDateTime(FileTime{})}; // a birth time the file system does not keep
    EXPECT_GT(s1.Compare(&noTime), 0);
    EXPECT_LT(noTime.Compare(&s1), 0);
    EXPECT_EQ(s1.Compare(&d1), 1);
}

TEST(DateValues, ClassesTypesAndFactory)
{
    CImiVarExifDateTime exif;
    EXPECT_TRUE(exif.IsKindOf(&CImiVar::s_classInfo));
    EXPECT_FALSE(IsExactClass<CImiVarAscii>(&exif));
    EXPECT_EQ(CImiVarExifDateTime::s_classInfo.base, &CImiVar::s_classInfo);
    EXPECT_STREQ(CImiVarIptcTime::s_classInfo.name, "ZEVUza::CImiVarIptcTime");
    int n = 0;
    // Date values have no indexed elements, so GetAt and SetAt both refuse index 0.
    EXPECT_FALSE(exif.GetAt(&n, 0));
    EXPECT_FALSE(exif.SetAt(1, 0));

    // CreateVarForType builds the exact class for each date type id. The sizes checked are the raw
    // field lengths, 8 and 11.
    CImiVarPtr date = CreateVarForType(CImiVarType(itIptcDate));
    ASSERT_TRUE(IsExactClass<CImiVarIptcDate>(date.Get()));
    EXPECT_EQ(static_cast<CImiVarIptcDate*>(date.Get())->GetDate(), COleDateTime());
    EXPECT_EQ(date->GetSize(), 8);
    CImiVarPtr time = CreateVarForType(CImiVarType(itIptcTime));
    ASSERT_TRUE(IsExactClass<CImiVarIptcTime>(time.Get()));
    EXPECT_FALSE(time->IsValid());
    EXPECT_EQ(time->GetSize(), 11);
    CImiVarPtr sys = CreateVarForType(CImiVarType(itSysDateTime));
    ASSERT_TRUE(IsExactClass<CImiVarSysDateTime>(sys.Get()));
    // A default file time prints day zero in the fixed day.month.year form.
    EXPECT_EQ(sys->ToStringValue(), "30.12.1899 00:00:00");
    // File times are read-only.
    EXPECT_FALSE(sys->FromString("11.10.2013 14:05:09", 0));
    char buffer[8];
    EXPECT_FALSE(sys->ToRaw(buffer, 8, boLittleEndian));
    EXPECT_FALSE(sys->FromRaw(buffer, 8, 1, boLittleEndian));

    // CopyTo into the same class changes the object in place.
    CImiVarPtr target = CreateVarForType(CImiVarType(itIptcTime));
    CImiVar* before = target.Get();
    CImiVarIptcTime source;
    source.FromRaw("120000+0100", 11, 1, boLittleEndian);
    // Because target already holds a CImiVarIptcTime, the copy reuses that object instead of
    // replacing the pointer.
    source.CopyTo(target);
    EXPECT_EQ(target.Get(), before);
    EXPECT_EQ(Raw(*target), "120000+0100");
}

} // namespace
} // namespace ZEVUza

// Date, time and GPS coordinate values: the EXIF date-time (which can also
// hold a shift that moves another date), the EXIF GPS coordinate, the IPTC
// date and time, and the file-system times of the File family.
#pragma once

#include "metadata/ImiVar.h"
#include "metadata/ImiVarNumeric.h"
#include "platform/OleDateTime.h"

#include <string>

namespace ZEVUza {

// The operations the date and time values share: they have no integer
// elements (GetAt and SetAt answer false) and their short text is their whole
// text. Has no class record of its own.
class CImiVarDateBase : public CImiVar {
public:
    bool GetAt(int* out, int index) const override;
    bool SetAt(int value, int index) override;
    bool ToShortString(std::string& out) const override { return ToString(out, 0); }

protected:
    using CImiVar::CImiVar;
};

// One of the three EXIF date-time tags; stored like ascii (19 characters
// "YYYY:MM:DD HH:MM:SS"). Mode '=' holds an absolute date-time; mode '+' or
// '-' holds a shift forward or backward by a span, which CopyTo applies to
// the destination's own date.
class CImiVarExifDateTime : public CImiVarDateBase {
    IMI_DECLARE_CLASS()
public:
    CImiVarExifDateTime(); // date zero, mode '=', span zero

    const COleDateTime& GetDateTime() const { return m_date; }
    const COleDateTimeSpan& GetShift() const { return m_shift; }
    char GetMode() const { return m_mode; }
    // Stores the date-time and sets mode '='.
    bool SetDateTime(const COleDateTime& date);
    // Stores a shift: mode '+' or '-' and a valid span (false, nothing
    // changed, for any other mode or a span that is not valid). The date stays.
    bool SetShift(char mode, const COleDateTimeSpan& span);

    bool IsValid() const override; // the mode is '=', '+' or '-'
    CImiVarPtr Clone() const override;
    // Into another EXIF date-time: mode '=' copies the date; '+' and '-' move
    // the destination's date by the span; the destination ends in mode '='.
    // Into anything else: the destination becomes a clone.
    void CopyTo(CImiVarPtr& dest) const override;
    int GetCount() const override { return 19; }
    int GetSize() const override { return 19; }
    // By date against another EXIF date-time (an invalid date sorts first);
    // 0 against any other class.
    int Compare(const CImiVar* other) const override;
    // At least 19 bytes "YYYY:MM:DD HH:MM:SS" (count at least 19, bytes at
    // least count); only those bytes are read. A text that is no valid
    // date-time answers false and marks the date invalid.
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    // The 19 characters of the date, without a terminating zero. False for a
    // shift (it has no date of its own to write) and for an invalid date.
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;
    // Mode '=': the date in the user's locale; '+' or '-': "+ 1 / 02:03:04".
    bool ToString(std::string& out, int maxItems) const override;
    // A text that starts (after white space) with a digit is a date-time in
    // the user's locale (or the EXIF or ISO form), which sets mode '=';
    // one that starts with '+' or '-' is a shift. Both forms of ToString are
    // read back. On a bad date the date is marked invalid.
    bool FromString(const std::string& text, int maxItems) override;

private:
    COleDateTime m_date;
    char m_mode = '=';
    COleDateTimeSpan m_shift;
};

// One of the four EXIF GPS coordinate tags: degrees, minutes and seconds as
// unsigned rationals, stored like urational.
class CImiVarExifGpsCoord : public CImiVarRationalBase {
    IMI_DECLARE_CLASS()
public:
    CImiVarExifGpsCoord() : CImiVarRationalBase(itURational, 0, CImiRational()) {}

    // degrees/1, minutes/1 and the seconds with three decimals. False,
    // nothing changed, when degrees > 180, minutes > 60, or the seconds are
    // above 60, negative or not a number.
    bool SetDegMinSec(unsigned degrees, unsigned minutes, double seconds);
    // degrees/1, the minutes with three decimals, 0/1. False when degrees >
    // 180 or the minutes lie outside 0 to 60.
    bool SetDegMin(unsigned degrees, double minutes);
    // Decimal degrees (0 to 180) as whole degrees and decimal minutes.
    bool SetDegrees(double degrees);
    // Three pairs of degrees, minutes and seconds as they are (each reduced)
    // when they are a position: degrees up to 180, minutes and seconds up
    // to 60, 180 degrees at most in all. False, nothing changed, otherwise.
    bool SetParts(std::vector<CImiRational> parts);
    // degrees + minutes / 60 + seconds / 3600; a coordinate that does not
    // hold exactly three elements raises E_INVALIDARG.
    double GetDegrees() const;
    // The same without raising: false when there are not three elements.
    bool TryGetDegrees(double& out) const;

    bool IsValid() const override { return m_items.size() == 3; }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    // By degrees against another coordinate; a coordinate that cannot be read
    // sorts first; 1 against any other class. Never raises.
    int Compare(const CImiVar* other) const override;
    // As the rational values, then every pair is reduced.
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    // With seconds: 55° 45' 21.123000"; without: 55° 30.000000'. Every part
    // is its exact decimal value (degrees, and minutes in the first form,
    // without decimals when whole; the last part with at least six). A
    // coordinate whose parts have no exact decimal of at most nine decimals,
    // that lie beyond the decimal notation's range (FromString), or that
    // holds a part x/0, is written as its three pairs:
    // "56/1 1234/3600 0/0". The degree sign is U+00B0. False unless there are
    // exactly three elements.
    bool ToString(std::string& out, int maxItems) const override;
    // One, two or three numbers separated by blanks, degree signs,
    // apostrophes or double quotes: decimal degrees (whole degrees and the
    // exact minutes: "0.5" gives 0/1 30/1 0/1); degrees and minutes;
    // degrees, minutes and seconds. Each number in plain decimal notation
    // ("+" or a decimal comma allowed) is stored exactly, as a fraction in
    // lowest terms ("43.56320718" is 2178160359/50000000); one that no
    // 32-bit pair holds refuses the text, nothing is rounded. Or three
    // pairs "n/d" of 32-bit numbers ("<infinite>" for 0/0). Negative
    // numbers, an empty text and parts out of range are refused; false
    // leaves the value as it was.
    bool FromString(const std::string& text, int maxItems) override;
    bool ToShortString(std::string& out) const override { return ToString(out, 16); }
};

// The IPTC date: "YYYYMMDD".
class CImiVarIptcDate : public CImiVarDateBase {
    IMI_DECLARE_CLASS()
public:
    CImiVarIptcDate() : CImiVarDateBase(itIptcDate) {}

    const COleDateTime& GetDate() const { return m_date; }
    void SetDate(const COleDateTime& date) { m_date = date; }

    bool IsValid() const override { return true; }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    int GetCount() const override { return 1; }
    int GetSize() const override { return 8; }
    // By date against another IPTC date (an invalid date sorts first); 1
    // against any other type.
    int Compare(const CImiVar* other) const override;
    // Exactly 8 bytes; only those are read.
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    // False for an invalid date.
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;
    // The date alone in the user's locale.
    bool ToString(std::string& out, int maxItems) const override;
    bool FromString(const std::string& text, int maxItems) override;

private:
    COleDateTime m_date;
};

// The IPTC time: "HHMMSS" and the zone "+HHMM" or "-HHMM".
class CImiVarIptcTime : public CImiVarDateBase {
    IMI_DECLARE_CLASS()
public:
    CImiVarIptcTime() : CImiVarDateBase(itIptcTime) {}

    const COleDateTime& GetTime() const { return m_time; }
    char GetSign() const { return m_sign; }
    const COleDateTimeSpan& GetOffset() const { return m_offset; }
    void SetTime(const COleDateTime& time) { m_time = time; }
    // The zone: sign '+' or '-' and an offset of hours and minutes.
    bool SetZone(char sign, const COleDateTimeSpan& offset);

    bool IsValid() const override { return m_sign == '+' || m_sign == '-'; }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    int GetCount() const override { return 1; }
    int GetSize() const override { return 11; }
    // By time of day (zones not considered; an invalid time sorts first); 1
    // against any other type.
    int Compare(const CImiVar* other) const override;
    // Exactly 11 bytes; only those are read.
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    // False for an invalid time or a value without a zone sign.
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;
    // The time in the user's locale, " + " or " - ", and the zone "HH:MM".
    bool ToString(std::string& out, int maxItems) const override;
    // Reads what ToString writes; the zone ("+03:00", "- 0300") may be left
    // out, which means +00:00. A bad zone answers false and changes nothing;
    // a bad time in front of a zone answers false and marks the time invalid.
    bool FromString(const std::string& text, int maxItems) override;

private:
    COleDateTime m_time;
    char m_sign = 0;
    COleDateTimeSpan m_offset;
};

// A file-system time of the File family; read-only.
class CImiVarSysDateTime : public CImiVarDateBase {
    IMI_DECLARE_CLASS()
public:
    CImiVarSysDateTime() : CImiVarDateBase(itSysDateTime) {}
    explicit CImiVarSysDateTime(const COleDateTime& date) : CImiVarDateBase(itSysDateTime), m_date(date) {}

    const COleDateTime& GetDateTime() const { return m_date; }

    bool IsValid() const override { return true; }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    int GetCount() const override { return 1; }
    int GetSize() const override { return 8; }
    // By date against another file time (an invalid date sorts first); 1
    // against any other type.
    int Compare(const CImiVar* other) const override;
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;
    // "%d.%m.%Y %H:%M:%S" in every locale.
    bool ToString(std::string& out, int maxItems) const override;
    bool FromString(const std::string& text, int maxItems) override;

private:
    COleDateTime m_date;
};

} // namespace ZEVUza

// Dates and spans in the OLE automation form, with the calendar fields and
// file times they are made from.
//
// COleDateTime: a double counting days since 30 December 1899 00:00:00 (the
// fraction is the time of day), with a status valid / invalid / null. Before
// that day the whole part counts days backwards while the fraction still
// runs forward (-1.25 is 29 December 1899 06:00), so that every value stored in
// this form keeps its meaning; arithmetic and comparison work on the real time
// line. Calendar fields
// are the value rounded to the nearest second. Years run from 100 to 9999.
//
// COleDateTimeSpan: a double counting days (may be negative), with the same
// kind of status; valid between -3615897 and 3615897 days.
//
// SystemTime holds the calendar fields of a date and time, from the year down
// to the millisecond, and the day of the week: eight 16-bit numbers, 16 bytes.
// FileTime holds a point in time as 100-nanosecond ticks since 1 January 1601
// UTC; 0 means "no time", for example a creation time the file system does
// not keep.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>

// Flags of COleDateTime::Format and COleDateTime::ParseDateTime.
constexpr unsigned VAR_TIMEVALUEONLY = 0x1; // the time of day alone
constexpr unsigned VAR_DATEVALUEONLY = 0x2; // the date alone

struct SystemTime {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0; // 0 Sunday .. 6 Saturday
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

struct FileTime {
    std::uint64_t ticks = 0;
};

// 100-ns ticks between 1 January 1601 and 1 January 1970.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// A POSIX time (UTC) as a file time; 0 ticks for a time before 1601.
FileTime FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);
FileTime FileTimeFromTimespec(const timespec& time);
FileTime FileTimeFromStatx(const struct statx_timestamp& time);
// UTC to local time by the time zone rules of that moment; false for 0 ticks.
bool FileTimeToLocalFileTime(const FileTime& utc, FileTime& local);
// Calendar fields of a file time (milliseconds kept); false for 0 ticks or
// a year beyond 30827.
bool FileTimeToSystemTime(const FileTime& time, SystemTime& out);
// False when the fields are not a valid date and time from 1601 on.
bool SystemTimeToFileTime(const SystemTime& time, FileTime& out);

class COleDateTimeSpan;

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    static constexpr double kMinDate = -657434.99999999; // 1 January 100 23:59:59
    static constexpr double kMaxDate = 2958465.99999999; // 31 December 9999 23:59:59

    COleDateTime() = default; // 0.0: 30 December 1899 00:00:00, valid
    explicit COleDateTime(double date);
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    explicit COleDateTime(const SystemTime& time);
    // A file time (UTC) in local time; invalid for 0 ticks.
    explicit COleDateTime(const FileTime& time);
    // A POSIX time in local time (the fraction of the second is dropped).
    explicit COleDateTime(const timespec& time);

    // The local time now.
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // Each answers 0 and makes the value valid when the fields are a date
    // and time of years 100..9999; else answers 1 and the value is invalid.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day);     // at 00:00:00
    int SetTime(int hour, int minute, int second); // on 30 December 1899

    // Calendar fields (rounded to the second); -1 when the value is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 Sunday .. 7 Saturday
    int GetDayOfYear() const; // 1 .. 366
    bool GetAsSystemTime(SystemTime& out) const;

    // The locale's text (see LocaleText.h). No flags: date and time, but the
    // date alone at midnight and the time alone on 30 December 1899 (day
    // zero): a value that holds only a date or only a time shows only that. VAR_DATEVALUEONLY or VAR_TIMEVALUEONLY: one part.
    // An invalid value gives "Invalid DateTime", a null value an empty text.
    std::string Format(unsigned flags = 0) const;
    // strftime-style: %Y (always four digits), %m, %d, %H, %M, %S, %y, %j,
    // %I, %p, %x, %X, %c (the locale texts above), %%; other conversions as
    // the C library gives them in the user's LC_TIME.
    std::string Format(const char* format) const;

    // Reads a locale text (see LocaleText.h). No flags: a date and time, a
    // date alone (midnight) or a time alone (on 30 December 1899).
    // VAR_DATEVALUEONLY: the date, a time in the text is ignored.
    // VAR_TIMEVALUEONLY: the time on 30 December 1899, a date is ignored.
    // On failure the value becomes 0.0 and invalid and the answer is false.
    bool ParseDateTime(const std::string& text, unsigned flags = 0);

    bool operator==(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator<(const COleDateTime& other) const;
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const { return !(other < *this); }
    bool operator>=(const COleDateTime& other) const { return !(*this < other); }

    // Null when either side is null, invalid when either is invalid or the
    // result lies outside years 100..9999.
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span);
    COleDateTime& operator-=(const COleDateTimeSpan& span);
    COleDateTimeSpan operator-(const COleDateTime& other) const;

    double m_dt = 0.0;
    DateTimeStatus m_status = valid;
};

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    static constexpr double kMaxDays = 3615897.0;

    COleDateTimeSpan() = default;
    explicit COleDateTimeSpan(double days);
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);

    void SetDateTimeSpan(long days, int hours, int minutes, int seconds);
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24.0; }
    double GetTotalMinutes() const { return m_span * 1440.0; }
    double GetTotalSeconds() const { return m_span * 86400.0; }

    // Parts of the span rounded to the nearest second (halves away from
    // zero); each carries the span's sign.
    long GetDays() const;
    int GetHours() const;   // -23 .. 23
    int GetMinutes() const; // -59 .. 59
    int GetSeconds() const; // -59 .. 59

    // %D the whole days, %H %M %S two-digit hours, minutes and seconds of the
    // span rounded to the second, %% a percent sign; other characters are
    // copied. A negative span writes its days with a minus sign ("-0" for less
    // than a day) and the magnitude of the rest. A null span: empty text.
    std::string Format(const char* format) const;

    bool operator==(const COleDateTimeSpan& other) const
    {
        return m_status == other.m_status && m_span == other.m_span;
    }
    bool operator!=(const COleDateTimeSpan& other) const { return !(*this == other); }
    bool operator<(const COleDateTimeSpan& other) const { return m_span < other.m_span; }
    bool operator>(const COleDateTimeSpan& other) const { return m_span > other.m_span; }

    COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-() const;

    double m_span = 0.0;
    DateTimeSpanStatus m_status = valid;

private:
    void CheckRange();
    std::int64_t RoundedSeconds() const;
};

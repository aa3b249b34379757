/*
 * Implements the date, time and GPS coordinate values, each converting between its element (a
 * COleDateTime, a span and sign, or three rational pairs), its raw form (fixed-width digit text,
 * or the pairs of the rational base) and its text form. The EXIF date-time also holds a shift, and
 * CopyTo is where that shift moves another value's date. Compare in every class first checks the
 * exact class of the other value, then orders by date, time or degrees, with unreadable values
 * first. The GPS coordinate keeps every typed decimal as an exact fraction and falls back to its
 * raw pairs as text when no decimal form reproduces them. The file-system time only formats; it
 * has no raw form and refuses text.
 */
#include "metadata/ImiVarDate.h"

#include "metadata/ImiConvert.h"
#include "metadata/ImiDateConvert.h"
#include "platform/CNumbers.h"
#include "platform/CText.h"
#include "platform/HResult.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace ZEVUza {

IMI_IMPLEMENT_CLASS(CImiVarExifDateTime, CImiVar)
IMI_IMPLEMENT_CLASS(CImiVarExifGpsCoord, CImiVar)
IMI_IMPLEMENT_CLASS(CImiVarIptcDate, CImiVar)
IMI_IMPLEMENT_CLASS(CImiVarIptcTime, CImiVar)
IMI_IMPLEMENT_CLASS(CImiVarSysDateTime, CImiVar)

namespace {

// A terminated copy of exactly `bytes` bytes of a raw field, so that a scan
// never reads beyond the field.
std::string RawText(const void* data, int bytes)
{
    // Copying exactly `bytes` characters gives sscanf a terminating zero from c_str(), even when
    // the field itself has none.
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
}

// Dates in order; a date that is not valid sorts before every valid one.
int CompareDates(const COleDateTime& a, const COleDateTime& b)
{
    const bool aValid = a.GetStatus() == COleDateTime::valid;
    const bool bValid = b.GetStatus() == COleDateTime::valid;
    // When either date is invalid, two invalid dates compare equal and one invalid date sorts
    // below the valid one.
    if (!aValid || !bValid) {
        return aValid == bValid ? 0 : (aValid ? 1 : -1);
    }
    if (a < b) {
        return -1;
    }
    // Only operator< is used, so equal dates give 0 without an equality test.
    return b < a ? 1 : 0;
}

// Compare of a date class: by the dates `dateOf` reads from two values of
// class T (an invalid date sorts first); `otherClass` against any other class.
template <class T, class DateOf>
int CompareByDate(const T& self, const CImiVar* other, int otherClass, DateOf dateOf)
{
    // `otherClass` lets each class choose its answer against a different class: 0 for the EXIF
    // date-time, 1 for the IPTC and file-time classes.
    if (!IsExactClass<T>(other)) {
        return otherClass;
    }
    return CompareDates(dateOf(self), dateOf(*static_cast<const T*>(other)));
}

} // namespace

// --- CImiVarExifDateTime ------------------------------------------------------

bool CImiVarDateBase::GetAt(int*, int) const
{
    return false;
}

bool CImiVarDateBase::SetAt(int, int)
{
    return false;
}

CImiVarExifDateTime::CImiVarExifDateTime() : CImiVarDateBase(itAscii) {}

bool CImiVarExifDateTime::SetDateTime(const COleDateTime& date)
{
    m_date = date;
    // Setting a date always ends any shift that was held; the old span stays stored but is no
    // longer used.
    m_mode = '=';
    return true;
}

bool CImiVarExifDateTime::SetShift(char mode, const COleDateTimeSpan& span)
{
    if ((mode != '+' && mode != '-') || span.GetStatus() != COleDateTimeSpan::valid) {
        return false;
    }
    m_mode = mode;
    m_shift = span;
    return true;
}

bool CImiVarExifDateTime::IsValid() const
{
    return m_mode == '=' || m_mode == '+' || m_mode == '-';
}

CImiVarPtr CImiVarExifDateTime::Clone() const
{
    return CImiVarPtr(new CImiVarExifDateTime(*this));
}

void CImiVarExifDateTime::CopyTo(CImiVarPtr& dest) const
{
    if (!IsExactClass<CImiVarExifDateTime>(dest.Get())) {
        dest = Clone();
        return;
    }
    auto* target = static_cast<CImiVarExifDateTime*>(dest.Get());
    // Only the mode of the source decides; the target's own mode and span are ignored and
    // overwritten. Example: a target at 10:00 and a source in mode '+' with a span of 2 hours
    // leave the target at 12:00 in mode '='.
    switch (m_mode) {
    case '=':
        target->m_date = m_date;
        break;
    case '+':
        target->m_date = target->m_date + m_shift;
        break;
    case '-':
        target->m_date = target->m_date - m_shift;
        break;
    default:
        // An unknown mode leaves the target's date and mode untouched.
        return;
    }
    target->m_mode = '=';
}

int CImiVarExifDateTime::Compare(const CImiVar* other) const
{
    // The shift span plays no part, so two shifts compare by their stored dates.
    return CompareByDate(*this, other, 0, [](const CImiVarExifDateTime& v) { return v.m_date; });
}

bool CImiVarExifDateTime::FromRaw(const void* data, int bytes, int count, int)
{
    // The count is the number of characters to read and must cover the 19 of "YYYY:MM:DD
    // HH:MM:SS"; `bytes` must be at least that count.
    if (data == nullptr || bytes < count || count < 19) {
        return false;
    }
    // Only `count` bytes are copied, so characters after the date never reach sscanf.
    const std::string text = RawText(data, count);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) {
        return false;
    }
    // SetDateTime answers 0 on success; otherwise the date is left marked invalid by COleDateTime.
    return m_date.SetDateTime(y, mo, d, h, mi, s) == 0;
}

bool CImiVarExifDateTime::ToRaw(void* buffer, int bytes, int) const
{
    if (buffer == nullptr || bytes < 19 || m_mode != '=' || m_date.GetStatus() != COleDateTime::valid) {
        return false;
    }
    const std::string text = m_date.Format("%Y:%m:%d %H:%M:%S");
    // A year outside four digits would give another length, which the fixed 19-byte field cannot
    // hold.
    if (text.size() != 19) {
        return false;
    }
    std::memcpy(buffer, text.data(), 19);
    return true;
}

bool CImiVarExifDateTime::ToString(std::string& out, int) const
{
    if (m_mode == '=') {
        return FormatExifDateTime(m_date, out);
    }
    if (m_mode == '+' || m_mode == '-') {
        return FormatDateTimeShift(m_shift, m_mode, out);
    }
    return false;
}

bool CImiVarExifDateTime::FromString(const std::string& text, int)
{
    const std::string_view rest = CText::Trim(text, CText::kWhiteSpace);
    if (rest.empty()) {
        return false;
    }
    const char first = rest.front();
    if (first >= '0' && first <= '9') {
        COleDateTime date;
        // The parsed date is stored even when parsing fails, while the mode changes only on
        // success, so a shift stays a shift with an invalid date beside it.
        const bool ok = ParseDateTimeText(std::string(rest), date);
        m_date = date;
        if (ok) {
            m_mode = '=';
        }
        return ok;
    }
    if (first == '+' || first == '-') {
        COleDateTimeSpan span;
        char sign = 0;
        // A shift beyond the range of spans would turn every date it is
        // applied to into an invalid one: refused.
        if (!ParseDateTimeShift(std::string(rest), span, sign) || span.GetStatus() != COleDateTimeSpan::valid) {
            return false;
        }
        // The sign comes from the parser, so the mode is always '+' or '-' here.
        m_mode = sign;
        m_shift = span;
        return true;
    }
    return false;
}

// --- CImiVarExifGpsCoord ------------------------------------------------------

bool CImiVarExifGpsCoord::SetDegMinSec(unsigned degrees, unsigned minutes, double seconds)
{
    if (degrees > 180 || minutes > 60 || !(seconds >= 0.0 && seconds <= 60.0)) {
        return false;
    }
    CImiRational s;
    // The seconds are stored with three decimals, so 21.1234 is kept as 21.123.
    if (!DoubleToRational(s, seconds, 3)) {
        return false;
    }
    m_items = {CImiRational(degrees, 1), CImiRational(minutes, 1), s};
    return true;
}

bool CImiVarExifGpsCoord::SetDegMin(unsigned degrees, double minutes)
{
    if (degrees > 180 || !(minutes >= 0.0 && minutes <= 60.0)) {
        return false;
    }
    CImiRational m;
    if (!DoubleToRational(m, minutes, 3)) {
        return false;
    }
    m_items = {CImiRational(degrees, 1), m, CImiRational(0, 1)};
    return true;
}

bool CImiVarExifGpsCoord::SetDegrees(double degrees)
{
    if (!(degrees >= 0.0 && degrees <= 180.0)) {
        return false;
    }
    const double whole = std::floor(degrees);
    // Example: 55.5 gives whole degrees 55 and minutes (0.5 * 60) = 30.
    return SetDegMin(static_cast<unsigned>(whole), (degrees - whole) * 60.0);
}

bool CImiVarExifGpsCoord::TryGetDegrees(double& out) const
{
    if (m_items.size() != 3) {
        return false;
    }
    // The three pairs are read as unsigned, so a part x/0 gives an infinite or undefined result
    // here and is not refused.
    out = m_items[0].ToDouble() + (m_items[1].ToDouble() + m_items[2].ToDouble() / 60.0) / 60.0;
    return true;
}

double CImiVarExifGpsCoord::GetDegrees() const
{
    double degrees = 0;
    if (!TryGetDegrees(degrees)) {
        AtlThrow(E_INVALIDARG);
    }
    return degrees;
}

CImiVarPtr CImiVarExifGpsCoord::Clone() const
{
    return CImiVarPtr(new CImiVarExifGpsCoord(*this));
}

void CImiVarExifGpsCoord::CopyTo(CImiVarPtr& dest) const
{
    CopyContentsOrClone(*this, dest, [this](CImiVarExifGpsCoord& target) { target.m_items = m_items; });
}

int CImiVarExifGpsCoord::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarExifGpsCoord>(other)) {
        // Any other class sorts below a coordinate; the date classes answer 1 the other way round,
        // so the order of mixed classes depends on which side compares.
        return 1;
    }
    double mine = 0, theirs = 0;
    const bool mineOk = TryGetDegrees(mine);
    const bool theirsOk = static_cast<const CImiVarExifGpsCoord*>(other)->TryGetDegrees(theirs);
    if (!mineOk || !theirsOk) {
        return mineOk == theirsOk ? 0 : (mineOk ? 1 : -1);
    }
    if (mine < theirs) {
        return -1;
    }
    return mine > theirs ? 1 : 0;
}

bool CImiVarExifGpsCoord::FromRaw(const void* data, int bytes, int count, int byteOrder)
{
    if (!CImiVarRationalBase::FromRaw(data, bytes, count, byteOrder)) {
        return false;
    }
    for (CImiRational& r : m_items) {
        // Pairs from a file are reduced, so 3000/100 is held as 30/1 and compares and formats the
        // same as a typed 30.
        r.ReduceUnsigned();
    }
    return true;
}

namespace {

const char kDegreeSign[] = "\xC2\xB0";

std::uint64_t Gcd64(std::uint64_t a, std::uint64_t b)
{
    while (b != 0) {
        const std::uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// n/d reduced into a pair; false when it does not fit 32 bits.
bool MakePair(std::uint64_t n, std::uint64_t d, CImiRational& out)
{
    // With a zero numerator g is the denominator, so 0/d becomes 0/1.
    const std::uint64_t g = n == 0 ? d : Gcd64(n, d);
    n /= g;
    d /= g;
    if (n > 0xFFFFFFFFull || d > 0xFFFFFFFFull) {
        return false;
    }
    out = CImiRational(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(d));
    return true;
}

// One decimal part of a coordinate as typed ("9.359705", or "9,359705" with
// the comma that Russian users type, "+55.5"): its exact fraction in lowest
// terms (DecimalToFraction); false for any other text.
bool ReadDecimalPart(const std::string& token, std::uint64_t& numerator, std::uint64_t& denominator)
{
    CNumbers::PlainDecimal number;
    return CNumbers::ReadPlainDecimal(token, number) && DecimalToFraction(number, numerator, denominator);
}

bool AtMost(const CImiRational& r, std::uint32_t limit)
{
    // Compares n <= limit * d in 64 bits instead of dividing, so large denominators neither
    // overflow nor round. A pair x/0 passes only when x is 0.
    return static_cast<std::uint64_t>(r.numerator) <= static_cast<std::uint64_t>(limit) * r.denominator;
}

// Whether the parts are a coordinate the decimal notation takes: degrees up
// to 180, minutes and seconds up to 60, 180 degrees at most in all.
bool PartsInRange(const std::vector<CImiRational>& parts)
{
    if (parts.size() != 3 || !AtMost(parts[0], 180) || !AtMost(parts[1], 60) || !AtMost(parts[2], 60)) {
        return false;
    }
    // Each part may be in range while the sum is not: 180/1 30/1 0/1 is refused because it comes
    // to 180.5 degrees.
    return parts[0].ToDouble() + parts[1].ToDouble() / 60.0 + parts[2].ToDouble() / 3600.0 <= 180.0;
}

} // namespace

bool CImiVarExifGpsCoord::ToString(std::string& out, int) const
{
    if (m_items.size() != 3) {
        return false;
    }
    const CImiRational& d = m_items[0];
    const CImiRational& m = m_items[1];
    const CImiRational& s = m_items[2];
    std::string degrees;
    std::string minutes;
    std::string seconds;
    // Out-of-range parts skip both decimal forms and go straight to the pair text at the end.
    if (!PartsInRange(m_items)) {
        // The decimal notation refuses such parts: the pairs below.
    } else if (s.numerator == 0 && s.denominator != 0) {
        // Minutes need at least six decimals here, e.g. 55/1 61/2 0/1 becomes 55° 30.500000'.
        if (ExactDecimal(d, 0, degrees) && ExactDecimal(m, 6, minutes)) {
            out = degrees + kDegreeSign + " " + minutes + "'";
            return true;
        }
    } else if (ExactDecimal(d, 0, degrees) && ExactDecimal(m, 0, minutes) && ExactDecimal(s, 6, seconds)) {
        // Whole degrees and minutes without decimals and seconds with at least six, e.g. 55° 45'
        // 21.123000".
        out = degrees + kDegreeSign + " " + minutes + "' " + seconds + "\"";
        return true;
    }
    // No decimal text gives these parts back: the pairs themselves.
    std::string text;
    for (const CImiRational& r : m_items) {
        if (!text.empty()) {
            text += ' ';
        }
        // Example of the fallback text: "56/1 1234/3600 0/0"; FromString reads this form back as
        // three pairs.
        text += CNumbers::FormatUnsigned(r.numerator) + "/" + CNumbers::FormatUnsigned(r.denominator);
    }
    out = std::move(text);
    return true;
}

bool CImiVarExifGpsCoord::FromString(const std::string& text, int)
{
    // Tokens between blanks, degree signs (U+00B0, or its single Latin-1
    // byte in older texts), apostrophes and double quotes.
    std::vector<std::string> tokens;
    std::string token;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        bool separator = c == ' ' || c == '\t' || c == '\'' || c == '"' || c == 0xB0;
        // The two-byte degree sign that ToString writes is consumed as one separator; a lone 0xB0
        // byte is caught by the test above.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB0) {
            separator = true;
            ++i;
        }
        if (separator) {
            // Runs of separators collapse, since empty tokens are never pushed: "55° 45' 21\""
            // gives the tokens 55, 45 and 21.
            if (!token.empty()) {
                tokens.push_back(token);
                token.clear();
            }
        } else {
            token += static_cast<char>(c);
        }
    }
    if (!token.empty()) {
        tokens.push_back(token);
    }
    // Degrees, minutes and seconds at most: a fourth part is not ignored.
    if (tokens.size() > 3) {
        return false;
    }

    // The pair form: exactly three pairs, kept as they are (reduced, as read
    // from a file).
    const bool pairForm = std::any_of(tokens.begin(), tokens.end(), [](const std::string& t) {
        return t.find('/') != std::string::npos || t == "<infinite>";
    });
    // A single '/' or "<infinite>" in any token switches the whole text to the pair form, so
    // mixing pairs and decimals is refused.
    if (pairForm) {
        if (tokens.size() != 3) {
            return false;
        }
        std::vector<CImiRational> pairs(3);
        for (std::size_t i = 0; i < 3; ++i) {
            if (!ReadRationalToken(tokens[i], false, pairs[i])) {
                return false;
            }
            pairs[i].ReduceUnsigned();
        }
        // The pair form skips PartsInRange, so three pairs written by ToString for an out-of-range
        // coordinate are read back unchanged.
        m_items = std::move(pairs);
        return true;
    }

    // Decimal numbers, each kept exactly as typed: a part no pair holds
    // exactly refuses the text, nothing is rounded.
    if (tokens.empty()) {
        return false;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> parts;
    for (const std::string& t : tokens) {
        std::uint64_t n = 0;
        std::uint64_t d = 1;
        // Each token becomes a fraction in lowest terms; "55.5" gives 111/2.
        if (!ReadDecimalPart(t, n, d)) {
            return false;
        }
        parts.emplace_back(n, d);
    }
    const CImiRational zero(0, 1);
    if (parts.size() == 1) {
        // Decimal degrees: whole degrees and the exact minutes, or, when no
        // pair holds those minutes, the degrees as one fraction.
        const auto [n, d] = parts[0];
        // Whole degrees above 180, or 180 with a remainder, are refused: "180.5" is 361/2, whose
        // quotient is 180 with remainder 1.
        if (n / d > 180 || (n / d == 180 && n % d != 0)) {
            return false;
        }
        CImiRational minutes;
        // The bound on d keeps (n % d) * 60 inside 64 bits, since n % d is below d. Example: 111/2
        // gives degrees 55 and minutes MakePair(60, 2) = 30/1, so "55.5" is stored as 55/1 30/1
        // 0/1.
        if (d <= 0xFFFFFFFFull * 60 && MakePair((n % d) * 60, d, minutes)) {
            m_items = {CImiRational(static_cast<std::uint32_t>(n / d), 1), minutes, zero};
            return true;
        }
        CImiRational degrees;
        if (!MakePair(n, d, degrees)) {
            return false;
        }
        // This branch keeps the exact value when the minutes need a denominator above 32 bits.
        m_items = {degrees, zero, zero};
        return true;
    }
    // Degrees and minutes, with or without seconds: fractional degrees or
    // minutes are kept as written, the coordinate's value is the same as
    // with the carry.
    std::vector<CImiRational> pairs;
    for (const auto& [n, d] : parts) {
        CImiRational pair;
        if (!MakePair(n, d, pair)) {
            return false;
        }
        pairs.push_back(pair);
    }
    // Two parts get seconds 0/1; "55 30.5" becomes 55/1 61/2 0/1 before SetParts checks the range.
    pairs.resize(3, zero);
    return SetParts(std::move(pairs));
}

bool CImiVarExifGpsCoord::SetParts(std::vector<CImiRational> parts)
{
    if (!PartsInRange(parts)) {
        return false;
    }
    for (CImiRational& part : parts) {
        // The range is checked before reduction; both give the same values, because reducing
        // changes no pair's value.
        part.ReduceUnsigned();
    }
    m_items = std::move(parts);
    return true;
}

// --- CImiVarIptcDate ----------------------------------------------------------

CImiVarPtr CImiVarIptcDate::Clone() const
{
    return CImiVarPtr(new CImiVarIptcDate(*this));
}

void CImiVarIptcDate::CopyTo(CImiVarPtr& dest) const
{
    CopyContentsOrClone(*this, dest, [this](CImiVarIptcDate& target) { target.m_date = m_date; });
}

int CImiVarIptcDate::Compare(const CImiVar* other) const
{
    return CompareByDate(*this, other, 1, [](const CImiVarIptcDate& v) { return v.m_date; });
}

bool CImiVarIptcDate::FromRaw(const void* data, int bytes, int, int)
{
    // The count and byte order are ignored; the 8 bytes "YYYYMMDD" are all there is to read.
    if (data == nullptr || bytes != 8) {
        return false;
    }
    const std::string text = RawText(data, bytes);
    int y = 0, mo = 0, d = 0;
    if (std::sscanf(text.c_str(), "%4d%2d%2d", &y, &mo, &d) != 3) {
        return false;
    }
    // SetDate answers 0 on success; a failed date such as a month of 13 is left marked invalid.
    return m_date.SetDate(y, mo, d) == 0;
}

bool CImiVarIptcDate::ToRaw(void* buffer, int bytes, int) const
{
    if (buffer == nullptr || bytes < 8 || m_date.GetStatus() != COleDateTime::valid) {
        return false;
    }
    const std::string text = m_date.Format("%Y%m%d");
    if (text.size() != 8) {
        return false;
    }
    std::memcpy(buffer, text.data(), 8);
    return true;
}

bool CImiVarIptcDate::ToString(std::string& out, int) const
{
    // The text form is in the locale, unlike the raw form, so the text and raw forms of one date
    // can differ in layout.
    out = m_date.Format(VAR_DATEVALUEONLY);
    return true;
}

bool CImiVarIptcDate::FromString(const std::string& text, int)
{
    // ParseDateTime answers whether the text was read; a text that cannot be read marks the date
    // invalid.
    return m_date.ParseDateTime(text, VAR_DATEVALUEONLY);
}

// --- CImiVarIptcTime ----------------------------------------------------------

namespace {

// Offsets are kept in whole minutes, below 100 hours (two digits each).
bool OffsetMinutes(const COleDateTimeSpan& offset, long long& minutes)
{
    if (offset.GetStatus() != COleDateTimeSpan::valid) {
        return false;
    }
    // Seconds in the span are rounded to whole minutes; the range 0 to 5999 fits the two-digit
    // hours and minutes of the raw zone.
    minutes = std::llround(offset.GetTotalMinutes());
    return minutes >= 0 && minutes < 100 * 60;
}

std::string OffsetText(const COleDateTimeSpan& offset)
{
    long long minutes = 0;
    if (!OffsetMinutes(offset, minutes)) {
        // A span outside that range still gets a text, in the span's own format, so ToString never
        // fails on a zone.
        return offset.Format("%H:%M");
    }
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return buffer;
}

// "03:00", "3:00" or "0300" (blanks around allowed).
bool ParseZone(std::string_view text, COleDateTimeSpan& offset)
{
    text = CText::Trim(text, CText::kWhiteSpace);
    int digits[4] = {0, 0, 0, 0};
    int hours = 0, minutes = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Four digits are read as HHMM: "0300" gives 3 hours, 0 minutes.
    if (text.size() == 4 && digit(text[0]) && digit(text[1]) && digit(text[2]) && digit(text[3])) {
        for (int i = 0; i < 4; ++i) {
            digits[i] = text[static_cast<std::size_t>(i)] - '0';
        }
        hours = digits[0] * 10 + digits[1];
        minutes = digits[2] * 10 + digits[3];
    } else {
        const std::size_t colon = text.find(':');
        // Otherwise one colon after one or two hour digits and exactly two minute digits: "3:00"
        // and "03:00" pass, "300:0" and ":30" do not.
        if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon - 1 != 2) {
            return false;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i != colon && !digit(text[i])) {
                return false;
            }
        }
        hours = colon == 1 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
        minutes = (text[colon + 1] - '0') * 10 + (text[colon + 2] - '0');
    }
    // Hours above 23 are refused here, although OffsetMinutes would hold offsets up to 99 hours.
    if (hours > 23 || minutes > 59) {
        return false;
    }
    offset = COleDateTimeSpan(0, hours, minutes, 0);
    return true;
}

} // namespace

bool CImiVarIptcTime::SetZone(char sign, const COleDateTimeSpan& offset)
{
    long long minutes = 0;
    // The offset must fit the two-digit raw zone; the span is stored as given, not rounded.
    if ((sign != '+' && sign != '-') || !OffsetMinutes(offset, minutes)) {
        return false;
    }
    m_sign = sign;
    m_offset = offset;
    return true;
}

CImiVarPtr CImiVarIptcTime::Clone() const
{
    return CImiVarPtr(new CImiVarIptcTime(*this));
}

void CImiVarIptcTime::CopyTo(CImiVarPtr& dest) const
{
    CopyContentsOrClone(*this, dest, [this](CImiVarIptcTime& target) {
        target.m_time = m_time;
        target.m_sign = m_sign;
        target.m_offset = m_offset;
    });
}

int CImiVarIptcTime::Compare(const CImiVar* other) const
{
    // Only the time of day is compared; sign and offset do not matter, so 10:00+0300 and
    // 10:00-0500 compare equal.
    return CompareByDate(*this, other, 1, [](const CImiVarIptcTime& v) { return v.m_time; });
}

bool CImiVarIptcTime::FromRaw(const void* data, int bytes, int, int)
{
    if (data == nullptr || bytes != 11) {
        return false;
    }
    const std::string text = RawText(data, bytes);
    int h = 0, mi = 0, s = 0, zh = 0, zm = 0;
    char sign = 0;
    // Example: "143000+0300" gives 14, 30, 00, '+', 3 and 0. %1c takes any character, so a sign
    // other than '+' or '-' is stored and later fails IsValid.
    if (std::sscanf(text.c_str(), "%2d%2d%2d%1c%2d%2d", &h, &mi, &s, &sign, &zh, &zm) != 6) {
        return false;
    }
    // The zone is stored before the time is checked, so a false answer on a bad time still leaves
    // the new zone.
    m_offset = COleDateTimeSpan(0, zh, zm, 0);
    m_sign = sign;
    return m_time.SetTime(h, mi, s) == 0;
}

bool CImiVarIptcTime::ToRaw(void* buffer, int bytes, int) const
{
    long long minutes = 0;
    // IsValid requires a sign, and OffsetMinutes keeps the zone to four digits, so the text below
    // is 11 characters for any in-range time.
    if (buffer == nullptr || bytes < 11 || m_time.GetStatus() != COleDateTime::valid || !IsValid()
        || !OffsetMinutes(m_offset, minutes)) {
        return false;
    }
    const std::string time = m_time.Format("%H%M%S");
    char zone[32];
    // Example: 14:30:00 with sign '+' and 180 minutes gives "143000" + "+0300".
    std::snprintf(zone, sizeof zone, "%c%02d%02d", m_sign, static_cast<int>(minutes / 60),
                  static_cast<int>(minutes % 60));
    const std::string text = time + zone;
    if (text.size() != 11) {
        return false;
    }
    std::memcpy(buffer, text.data(), 11);
    return true;
}

bool CImiVarIptcTime::ToString(std::string& out, int) const
{
    // A missing sign is written as " - ", since only '+' is tested.
    out = m_time.Format(VAR_TIMEVALUEONLY) + (m_sign == '+' ? " + " : " - ") + OffsetText(m_offset);
    return true;
}

bool CImiVarIptcTime::FromString(const std::string& text, int)
{
    // Locale time texts hold no sign, so the last '+' or '-' starts the zone.
    const std::size_t signAt = text.find_last_of("+-");
    COleDateTimeSpan offset(0.0);
    // Example: "14:30:00 + 03:00" splits at '+'; ParseZone trims " 03:00" to 3 hours, and
    // "14:30:00 " is parsed as the time below.
    if (signAt != std::string::npos && !ParseZone(std::string_view(text).substr(signAt + 1), offset)) {
        // No zone behind the sign: the whole text must then be a time (such
        // as the time of an ISO date-time); else nothing changes.
        COleDateTime time;
        // A separate COleDateTime keeps m_time unchanged when this fallback fails.
        if (!time.ParseDateTime(text, VAR_TIMEVALUEONLY)) {
            return false;
        }
        m_time = time;
        m_sign = '+';
        m_offset = offset;
        return true;
    }
    // Without any sign, substr(0, npos) below is the whole text and the zone becomes +00:00.
    const char sign = signAt != std::string::npos ? text[signAt] : '+';
    // Parsing into m_time directly marks it invalid on failure, while sign and offset are still
    // the old ones.
    if (!m_time.ParseDateTime(text.substr(0, signAt), VAR_TIMEVALUEONLY)) {
        return false;
    }
    m_sign = sign;
    m_offset = offset;
    return true;
}

// --- CImiVarSysDateTime -------------------------------------------------------

CImiVarPtr CImiVarSysDateTime::Clone() const
{
    return CImiVarPtr(new CImiVarSysDateTime(*this));
}

void CImiVarSysDateTime::CopyTo(CImiVarPtr& dest) const
{
    CopyContentsOrClone(*this, dest, [this](CImiVarSysDateTime& target) { target.m_date = m_date; });
}

int CImiVarSysDateTime::Compare(const CImiVar* other) const
{
    return CompareByDate(*this, other, 1, [](const CImiVarSysDateTime& v) { return v.m_date; });
}

bool CImiVarSysDateTime::FromRaw(const void*, int, int, int)
{
    // File-system times come from the file system, not from a tag field, so there are no raw bytes
    // to read or write.
    return false;
}

bool CImiVarSysDateTime::ToRaw(void*, int, int) const
{
    return false;
}

bool CImiVarSysDateTime::ToString(std::string& out, int) const
{
    // A fixed layout, unlike the locale texts of the other date classes.
    out = m_date.Format("%d.%m.%Y %H:%M:%S");
    return true;
}

bool CImiVarSysDateTime::FromString(const std::string&, int)
{
    // Read-only: no text changes a file-system time.
    return false;
}

} // namespace ZEVUza

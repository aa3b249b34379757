#include "metadata/ImiVarDate.h"

#include "metadata/ImiConvert.h"
#include "metadata/ImiDateConvert.h"
#include "platform/CNumbers.h"
#include "platform/CText.h"
#include "platform/HResult.h"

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
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
}

// Dates in order; a date that is not valid sorts before every valid one.
int CompareDates(const COleDateTime& a, const COleDateTime& b)
{
    const bool aValid = a.GetStatus() == COleDateTime::valid;
    const bool bValid = b.GetStatus() == COleDateTime::valid;
    if (!aValid || !bValid) {
        return aValid == bValid ? 0 : (aValid ? 1 : -1);
    }
    if (a < b) {
        return -1;
    }
    return b < a ? 1 : 0;
}

} // namespace

// --- CImiVarExifDateTime ------------------------------------------------------

CImiVarExifDateTime::CImiVarExifDateTime() : CImiVar(itAscii) {}

bool CImiVarExifDateTime::SetDateTime(const COleDateTime& date)
{
    m_date = date;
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
        return;
    }
    target->m_mode = '=';
}

int CImiVarExifDateTime::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarExifDateTime>(other)) {
        return 0;
    }
    return CompareDates(m_date, static_cast<const CImiVarExifDateTime*>(other)->m_date);
}

bool CImiVarExifDateTime::GetAt(int*, int) const
{
    return false;
}

bool CImiVarExifDateTime::SetAt(int, int)
{
    return false;
}

bool CImiVarExifDateTime::FromRaw(const void* data, int bytes, int count, int)
{
    if (data == nullptr || bytes < count || count < 19) {
        return false;
    }
    const std::string text = RawText(data, count);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) {
        return false;
    }
    return m_date.SetDateTime(y, mo, d, h, mi, s) == 0;
}

bool CImiVarExifDateTime::ToRaw(void* buffer, int bytes, int) const
{
    if (buffer == nullptr || bytes < 19 || m_mode != '=' || m_date.GetStatus() != COleDateTime::valid) {
        return false;
    }
    const std::string text = m_date.Format("%Y:%m:%d %H:%M:%S");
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
    return SetDegMin(static_cast<unsigned>(whole), (degrees - whole) * 60.0);
}

bool CImiVarExifGpsCoord::TryGetDegrees(double& out) const
{
    if (m_items.size() != 3) {
        return false;
    }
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
    if (IsExactClass<CImiVarExifGpsCoord>(dest.Get())) {
        static_cast<CImiVarExifGpsCoord*>(dest.Get())->m_items = m_items;
    } else {
        dest = Clone();
    }
}

int CImiVarExifGpsCoord::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarExifGpsCoord>(other)) {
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
        r.ReduceUnsigned();
    }
    return true;
}

namespace {

const char kDegreeSign[] = "\xC2\xB0";

// A part as a number: a whole number without decimals, else the shortest
// decimal that reads back as the same double.
std::string PartText(const CImiRational& r)
{
    if (r.numerator == 0) {
        return "0";
    }
    if (r.numerator % r.denominator == 0) {
        return CNumbers::FormatUnsigned(r.numerator / r.denominator);
    }
    return CNumbers::FormatShortest(r.ToDouble());
}

} // namespace

bool CImiVarExifGpsCoord::ToString(std::string& out, int) const
{
    if (m_items.size() != 3) {
        return false;
    }
    for (const CImiRational& r : m_items) {
        if (r.denominator == 0 && r.numerator != 0) {
            return false;
        }
    }
    const CImiRational& d = m_items[0];
    const CImiRational& m = m_items[1];
    const CImiRational& s = m_items[2];
    if (s.numerator != 0) {
        out = PartText(d) + kDegreeSign + " " + PartText(m) + "' " + CNumbers::FormatFixed(s.ToDouble(), 6) + "\"";
    } else {
        out = PartText(d) + kDegreeSign + " " + CNumbers::FormatFixed(m.ToDouble(), 6) + "'";
    }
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
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB0) {
            separator = true;
            ++i;
        }
        if (separator) {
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
    double numbers[3] = {0, 0, 0};
    int n = 0;
    for (const std::string& t : tokens) {
        if (n == 3) {
            break;
        }
        double value = 0;
        if (!CNumbers::ParseDoubleExact(t, value) || !std::isfinite(value)) {
            break;
        }
        numbers[n++] = value;
    }
    for (int i = 0; i < n; ++i) {
        if (numbers[i] < 0.0) {
            return false;
        }
    }
    const auto isWhole = [](double x) { return std::floor(x) == x; };
    switch (n) {
    case 1: {
        const double x = numbers[0];
        if (x > 180.0) {
            return false;
        }
        const double whole = std::floor(x);
        return SetDegMin(static_cast<unsigned>(whole), (x - whole) * 60.0);
    }
    case 2: {
        const double d = numbers[0];
        const double m = numbers[1];
        if (d > 180.0) {
            return false;
        }
        if (isWhole(d)) {
            return SetDegMin(static_cast<unsigned>(d), m);
        }
        // Fractional degrees (a part such as 111/2 written as 55.5) carry
        // into the minutes, so that nothing of the value is lost.
        const double x = d + m / 60.0;
        if (x > 180.0) {
            return false;
        }
        const double whole = std::floor(x);
        return SetDegMin(static_cast<unsigned>(whole), (x - whole) * 60.0);
    }
    case 3: {
        const double d = numbers[0];
        const double m = numbers[1];
        const double s = numbers[2];
        if (d > 180.0 || m > 60.0) {
            return false;
        }
        if (isWhole(d) && isWhole(m)) {
            return SetDegMinSec(static_cast<unsigned>(d), static_cast<unsigned>(m), s);
        }
        // Fractional degrees or minutes carry downwards.
        const double total = d * 3600.0 + m * 60.0 + s;
        const double degrees = std::floor(total / 3600.0);
        const double minutes = std::floor((total - degrees * 3600.0) / 60.0);
        double seconds = total - degrees * 3600.0 - minutes * 60.0;
        if (seconds < 0.0) {
            seconds = 0.0;
        }
        if (degrees > 180.0) {
            return false;
        }
        return SetDegMinSec(static_cast<unsigned>(degrees), static_cast<unsigned>(minutes), seconds);
    }
    default:
        return false;
    }
}

// --- CImiVarIptcDate ----------------------------------------------------------

CImiVarPtr CImiVarIptcDate::Clone() const
{
    return CImiVarPtr(new CImiVarIptcDate(*this));
}

void CImiVarIptcDate::CopyTo(CImiVarPtr& dest) const
{
    if (IsExactClass<CImiVarIptcDate>(dest.Get())) {
        static_cast<CImiVarIptcDate*>(dest.Get())->m_date = m_date;
    } else {
        dest = Clone();
    }
}

int CImiVarIptcDate::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarIptcDate>(other)) {
        return 1;
    }
    return CompareDates(m_date, static_cast<const CImiVarIptcDate*>(other)->m_date);
}

bool CImiVarIptcDate::GetAt(int*, int) const
{
    return false;
}

bool CImiVarIptcDate::SetAt(int, int)
{
    return false;
}

bool CImiVarIptcDate::FromRaw(const void* data, int bytes, int, int)
{
    if (data == nullptr || bytes != 8) {
        return false;
    }
    const std::string text = RawText(data, bytes);
    int y = 0, mo = 0, d = 0;
    if (std::sscanf(text.c_str(), "%4d%2d%2d", &y, &mo, &d) != 3) {
        return false;
    }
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
    out = m_date.Format(VAR_DATEVALUEONLY);
    return true;
}

bool CImiVarIptcDate::FromString(const std::string& text, int)
{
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
    minutes = std::llround(offset.GetTotalMinutes());
    return minutes >= 0 && minutes < 100 * 60;
}

std::string OffsetText(const COleDateTimeSpan& offset)
{
    long long minutes = 0;
    if (!OffsetMinutes(offset, minutes)) {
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
    if (text.size() == 4 && digit(text[0]) && digit(text[1]) && digit(text[2]) && digit(text[3])) {
        for (int i = 0; i < 4; ++i) {
            digits[i] = text[static_cast<std::size_t>(i)] - '0';
        }
        hours = digits[0] * 10 + digits[1];
        minutes = digits[2] * 10 + digits[3];
    } else {
        const std::size_t colon = text.find(':');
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
    if (IsExactClass<CImiVarIptcTime>(dest.Get())) {
        auto* target = static_cast<CImiVarIptcTime*>(dest.Get());
        target->m_time = m_time;
        target->m_sign = m_sign;
        target->m_offset = m_offset;
    } else {
        dest = Clone();
    }
}

int CImiVarIptcTime::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarIptcTime>(other)) {
        return 1;
    }
    return CompareDates(m_time, static_cast<const CImiVarIptcTime*>(other)->m_time);
}

bool CImiVarIptcTime::GetAt(int*, int) const
{
    return false;
}

bool CImiVarIptcTime::SetAt(int, int)
{
    return false;
}

bool CImiVarIptcTime::FromRaw(const void* data, int bytes, int, int)
{
    if (data == nullptr || bytes != 11) {
        return false;
    }
    const std::string text = RawText(data, bytes);
    int h = 0, mi = 0, s = 0, zh = 0, zm = 0;
    char sign = 0;
    if (std::sscanf(text.c_str(), "%2d%2d%2d%1c%2d%2d", &h, &mi, &s, &sign, &zh, &zm) != 6) {
        return false;
    }
    m_offset = COleDateTimeSpan(0, zh, zm, 0);
    m_sign = sign;
    return m_time.SetTime(h, mi, s) == 0;
}

bool CImiVarIptcTime::ToRaw(void* buffer, int bytes, int) const
{
    long long minutes = 0;
    if (buffer == nullptr || bytes < 11 || m_time.GetStatus() != COleDateTime::valid || !IsValid() ||
        !OffsetMinutes(m_offset, minutes)) {
        return false;
    }
    const std::string time = m_time.Format("%H%M%S");
    char zone[32];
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
    out = m_time.Format(VAR_TIMEVALUEONLY) + (m_sign == '+' ? " + " : " - ") + OffsetText(m_offset);
    return true;
}

bool CImiVarIptcTime::FromString(const std::string& text, int)
{
    // Locale time texts hold no sign, so the last '+' or '-' starts the zone.
    const std::size_t signAt = text.find_last_of("+-");
    COleDateTimeSpan offset(0.0);
    if (signAt != std::string::npos && !ParseZone(std::string_view(text).substr(signAt + 1), offset)) {
        // No zone behind the sign: the whole text must then be a time (such
        // as the time of an ISO date-time); else nothing changes.
        COleDateTime time;
        if (!time.ParseDateTime(text, VAR_TIMEVALUEONLY)) {
            return false;
        }
        m_time = time;
        m_sign = '+';
        m_offset = offset;
        return true;
    }
    const char sign = signAt != std::string::npos ? text[signAt] : '+';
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
    if (IsExactClass<CImiVarSysDateTime>(dest.Get())) {
        static_cast<CImiVarSysDateTime*>(dest.Get())->m_date = m_date;
    } else {
        dest = Clone();
    }
}

int CImiVarSysDateTime::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarSysDateTime>(other)) {
        return 1;
    }
    return CompareDates(m_date, static_cast<const CImiVarSysDateTime*>(other)->m_date);
}

bool CImiVarSysDateTime::GetAt(int*, int) const
{
    return false;
}

bool CImiVarSysDateTime::SetAt(int, int)
{
    return false;
}

bool CImiVarSysDateTime::FromRaw(const void*, int, int, int)
{
    return false;
}

bool CImiVarSysDateTime::ToRaw(void*, int, int) const
{
    return false;
}

bool CImiVarSysDateTime::ToString(std::string& out, int) const
{
    out = m_date.Format("%d.%m.%Y %H:%M:%S");
    return true;
}

bool CImiVarSysDateTime::FromString(const std::string&, int)
{
    return false;
}

} // namespace ZEVUza

#include "dictionary/ValueCallbacks.h"

#include "metadata/ImiConvert.h"
#include "metadata/ImiVarNumeric.h"
#include "platform/CNumbers.h"
#include "platform/CText.h"
#include "resources/ResourceIds.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <locale.h>
#include <vector>

namespace ZEVUza {

namespace {

// printf in the C locale, whatever LC_NUMERIC says.
template <class... Args>
std::string Format(const char* format, Args... args)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(cLocale);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    uselocale(previous);
    return buffer;
}

// The blanks and tabs a typed number may have around it.
constexpr std::string_view kBlanks = " \t";

// A decimal number, whole, with a decimal point or comma, as an exact
// rational whose denominator is 100 or the number's own decimals
// (DecimalToRational). False for anything else: "12abc", "4e+06", "0x10".
bool ReadDecimalRational(std::string_view text, CImiRational& out)
{
    CNumbers::PlainDecimal number;
    return CNumbers::ReadPlainDecimal(CText::Trim(text, kBlanks), number) && DecimalToRational(out, number, 2);
}

template <class T>
T* Exactly(const CImiPtr<CImiVar>& value)
{
    return IsExactClass<T>(value.Get()) ? static_cast<T*>(value.Get()) : nullptr;
}

// Quotient of an unsigned rational; 0 when the numerator is 0.
double UnsignedQuotient(const CImiRational& r)
{
    if (r.numerator == 0) {
        return 0.0;
    }
    return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

double SignedQuotient(const CImiRational& r)
{
    if (r.numerator == 0) {
        return 0.0;
    }
    return static_cast<double>(r.SignedNumerator()) / static_cast<double>(r.SignedDenominator());
}

bool FirstRational(const CImiVarRationalBase* value, CImiRational& out)
{
    if (value == nullptr || value->GetCount() < 1) {
        return false;
    }
    value->GetRationalAt(out, 0);
    return true;
}

// Splits at ":" as a tokenizer does: empty fields are skipped.
std::vector<std::string> ColonFields(const char* text)
{
    std::vector<std::string> fields;
    std::string current;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ':') {
            if (!current.empty()) {
                fields.push_back(current);
                current.clear();
            }
        } else {
            current.push_back(*p);
        }
    }
    if (!current.empty()) {
        fields.push_back(current);
    }
    return fields;
}

} // namespace

bool FormatVersionBytes(CImiPtr<CImiVar> value, std::string& out)
{
    const auto* bytes = Exactly<CImiVarUndefined>(value);
    if (bytes == nullptr) {
        return false;
    }
    std::string text;
    for (const std::uint8_t b : bytes->GetItems()) {
        if (b == 0) {
            break;
        }
        text.push_back(static_cast<char>(b));
    }
    out = text;
    return true;
}

bool ParseVersionBytes(CImiPtr<CImiVar>& value, const char* text)
{
    auto* bytes = Exactly<CImiVarUndefined>(value);
    if (bytes == nullptr || text == nullptr || std::strlen(text) != 4) {
        return false;
    }
    bytes->SetBytes(reinterpret_cast<const std::uint8_t*>(text), 4);
    return true;
}

bool FormatGpsVersionId(CImiPtr<CImiVar> value, std::string& out)
{
    const auto* bytes = Exactly<CImiVarByte>(value);
    if (bytes == nullptr || bytes->GetCount() != 4) {
        return false;
    }
    const auto& b = bytes->GetItems();
    out = Format("%u.%u.%u.%u", unsigned{b[0]}, unsigned{b[1]}, unsigned{b[2]}, unsigned{b[3]});
    return true;
}

bool ParseGpsVersionId(CImiPtr<CImiVar>& value, const char* text)
{
    // Four numbers 0 to 255, separated by dots or blanks ("2.2.0.0", "2 2 0 0").
    auto* bytes = Exactly<CImiVarByte>(value);
    if (bytes == nullptr || text == nullptr) {
        return false;
    }
    std::vector<std::uint8_t> parsed;
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t' || *p == '.') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        if (*p < '0' || *p > '9') {
            return false;
        }
        unsigned number = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            number = number * 10 + static_cast<unsigned>(*p - '0');
            if (++digits > 3 || number > 255) {
                return false;
            }
            ++p;
        }
        if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '.') {
            return false;
        }
        parsed.push_back(static_cast<std::uint8_t>(number));
    }
    if (parsed.size() != 4) {
        return false;
    }
    bytes->SetItems(parsed);
    return true;
}

bool FormatGpsAltitude(CImiPtr<CImiVar> value, std::string& out)
{
    CImiRational r;
    if (!FirstRational(Exactly<CImiVarRational>(value), r)) {
        return false;
    }
    out = Format("%.2f m", static_cast<double>(static_cast<float>(UnsignedQuotient(r))));
    return true;
}

bool ParseGpsAltitude(CImiPtr<CImiVar>& value, const char* text)
{
    auto* rational = Exactly<CImiVarRational>(value);
    if (rational == nullptr || text == nullptr) {
        return false;
    }
    // The display form carries the unit ("123.45 m") and reads back. The
    // altitude is a distance; its sign belongs to AltitudeRef.
    std::string_view number = CText::Trim(text, kBlanks);
    if (!number.empty() && number.back() == 'm') {
        number.remove_suffix(1);
    }
    CImiRational r;
    if (!ReadDecimalRational(number, r)) {
        return false;
    }
    rational->Fill(1, r);
    return true;
}

namespace {

// Total seconds of a three-element time stamp, single precision as the
// display has always computed it; false when it is not a finite, non-negative
// number that fits.
bool TimeStampTotal(const CImiPtr<CImiVar>& value, float& total)
{
    const auto* rational = Exactly<CImiVarRational>(value);
    if (rational == nullptr || rational->GetCount() != 3) {
        return false;
    }
    CImiRational h;
    CImiRational m;
    CImiRational s;
    rational->GetRationalAt(h, 0);
    rational->GetRationalAt(m, 1);
    rational->GetRationalAt(s, 2);
    total = static_cast<float>(h.ToFloat() * 3600.0 + m.ToFloat() * 60.0 + s.ToFloat());
    return std::isfinite(total) && total >= 0.0f && total < 2.0e9f;
}

} // namespace

bool FormatGpsTimeStamp(CImiPtr<CImiVar> value, std::string& out)
{
    float total = 0.0f;
    if (!TimeStampTotal(value, total)) {
        return false;
    }
    const int h = static_cast<int>(total / 3600);
    const int m = static_cast<int>((total - 3600.0f * static_cast<float>(h)) / 60);
    const float s = total - 3600.0f * static_cast<float>(h) - 60.0f * static_cast<float>(m);
    const bool whole = total == std::trunc(total);
    out = Format("%02i:%02i:", h, m) + Format(whole ? "%02.0f" : "%04.1f", static_cast<double>(s));
    return true;
}

bool FormatGpsTimeStampText(CImiPtr<CImiVar> value, std::string& out)
{
    const auto* rational = Exactly<CImiVarRational>(value);
    if (rational == nullptr || rational->GetCount() != 3) {
        return false;
    }
    // Exact arithmetic in hundredths of a second, so 15.25 s stays 15.25 and
    // 59.996 s carries into the next minute instead of printing "60".
    CImiRational parts[3];
    double seconds = 0.0;
    for (unsigned i = 0; i < 3; ++i) {
        rational->GetRationalAt(parts[i], i);
        const double q = UnsignedQuotient(parts[i]);
        if (!std::isfinite(q)) {
            return false;
        }
        seconds += q * (i == 0 ? 3600.0 : i == 1 ? 60.0 : 1.0);
    }
    const double hundredths = std::round(seconds * 100.0);
    if (!std::isfinite(hundredths) || hundredths < 0.0 || hundredths > 9.0e15) {
        return false;
    }
    const auto totalHundredths = static_cast<long long>(hundredths);
    const long long h = totalHundredths / 360000;
    const long long m = (totalHundredths / 6000) % 60;
    const long long s = (totalHundredths / 100) % 60;
    const long long fraction = totalHundredths % 100;
    out = Format("%02lld:%02lld:%02lld", h, m, s);
    if (fraction != 0) {
        out += Format(".%02lld", fraction);
    }
    return true;
}

bool ParseGpsTimeStamp(CImiPtr<CImiVar>& value, const char* text)
{
    auto* rational = Exactly<CImiVarRational>(value);
    if (rational == nullptr || text == nullptr) {
        return false;
    }
    // Hours and minutes whole, the seconds a decimal number; three fields,
    // no more.
    const std::vector<std::string> fields = ColonFields(text);
    if (fields.size() != 3) {
        return false;
    }
    constexpr long long kMaxWhole = std::numeric_limits<int>::max() - 1;
    long long hours = 0;
    long long minutes = 0;
    CImiRational seconds;
    if (!CNumbers::ReadWholeInteger(CText::Trim(fields[0], kBlanks), 0, kMaxWhole, hours)
        || !CNumbers::ReadWholeInteger(CText::Trim(fields[1], kBlanks), 0, kMaxWhole, minutes)
        || !ReadDecimalRational(fields[2], seconds)) {
        return false;
    }
    rational->Fill(3, CImiRational(0, 1));
    rational->SetRationalAt(CImiRational(static_cast<std::uint32_t>(hours), 1), 0);
    rational->SetRationalAt(CImiRational(static_cast<std::uint32_t>(minutes), 1), 1);
    rational->SetRationalAt(seconds, 2);
    return true;
}

bool FormatExposureTime(CImiPtr<CImiVar> value, std::string& out)
{
    CImiRational r;
    if (!FirstRational(Exactly<CImiVarRational>(value), r)) {
        return false;
    }
    if (r.numerator == 0) {
        out = Format("%.2f sec", 0.0);
        return true;
    }
    const float x = static_cast<float>(UnsignedQuotient(r));
    if (x > 0.0f && x < 0.25001f) {
        // 1/x in single precision, then rounded half up. Very short times go
        // beyond an int, so the whole part is printed from the floating-point number.
        const float reciprocal = 1.0f / x;
        const double inverse = std::floor(static_cast<double>(reciprocal) + 0.5);
        out = Format("1/%.0f sec", inverse);
        return true;
    }
    out = Format("%.2f sec", static_cast<double>(x));
    return true;
}

bool FormatFNumber(CImiPtr<CImiVar> value, std::string& out)
{
    CImiRational r;
    if (!FirstRational(Exactly<CImiVarRational>(value), r)) {
        return false;
    }
    out = Format("f/%.1f", static_cast<double>(static_cast<float>(UnsignedQuotient(r))));
    return true;
}

bool FormatShutterSpeedValue(CImiPtr<CImiVar> value, std::string& out)
{
    CImiRational r;
    if (!FirstRational(Exactly<CImiVarSRational>(value), r)) {
        return false;
    }
    const double t = std::exp(SignedQuotient(r) * std::log(2.0));
    if (t > 1.0) {
        out = Format("1/%.0f s", t);
    } else {
        out = Format("%.1f s", 1.0 / t);
    }
    return true;
}

bool FormatApertureValue(CImiPtr<CImiVar> value, std::string& out)
{
    CImiRational r;
    if (!FirstRational(Exactly<CImiVarRational>(value), r)) {
        return false;
    }
    out = Format("f/%.1f", std::pow(2.0, UnsignedQuotient(r) * 0.5));
    return true;
}

bool FormatExposureBias(CImiPtr<CImiVar> value, std::string& out)
{
    CImiRational r;
    if (!FirstRational(Exactly<CImiVarSRational>(value), r)) {
        return false;
    }
    out = Format("%.01f EV", SignedQuotient(r));
    return true;
}

bool FormatFocalLength(CImiPtr<CImiVar> value, std::string& out)
{
    CImiRational r;
    if (!FirstRational(Exactly<CImiVarRational>(value), r)) {
        return false;
    }
    out = Format("%.2f mm", UnsignedQuotient(r));
    return true;
}

bool FormatComponentsConfiguration(CImiPtr<CImiVar> value, std::string& out)
{
    const auto* bytes = Exactly<CImiVarUndefined>(value);
    if (bytes == nullptr) {
        return false;
    }
    static const char* const kNames[] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
    std::string text;
    for (const std::uint8_t b : bytes->GetItems()) {
        text += b < 7 ? kNames[b] : "?";
    }
    out = text;
    return true;
}

TagValueToTextFn FindFormatCallback(const char* name)
{
    static const struct {
        const char* name;
        TagValueToTextFn fn;
    } kFormats[] = {
        {"FormatVersionBytes", FormatVersionBytes},
        {"FormatGpsVersionId", FormatGpsVersionId},
        {"FormatGpsAltitude", FormatGpsAltitude},
        {"FormatGpsTimeStamp", FormatGpsTimeStamp},
        {"FormatGpsTimeStampText", FormatGpsTimeStampText},
        {"FormatExposureTime", FormatExposureTime},
        {"FormatFNumber", FormatFNumber},
        {"FormatShutterSpeedValue", FormatShutterSpeedValue},
        {"FormatApertureValue", FormatApertureValue},
        {"FormatExposureBias", FormatExposureBias},
        {"FormatFocalLength", FormatFocalLength},
        {"FormatComponentsConfiguration", FormatComponentsConfiguration},
    };
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& entry : kFormats) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.fn;
        }
    }
    return nullptr;
}

TagTextToValueFn FindParseCallback(const char* name)
{
    static const struct {
        const char* name;
        TagTextToValueFn fn;
    } kParsers[] = {
        {"ParseVersionBytes", ParseVersionBytes},
        {"ParseGpsVersionId", ParseGpsVersionId},
        {"ParseGpsAltitude", ParseGpsAltitude},
        {"ParseGpsTimeStamp", ParseGpsTimeStamp},
    };
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& entry : kParsers) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.fn;
        }
    }
    return nullptr;
}

unsigned FindParseForm(const char* name)
{
    static const struct {
        const char* name;
        unsigned form;
    } kForms[] = {
        {"ParseVersionBytes", ResId::IDS_VALUE_FORM_VERSION},
        {"ParseGpsVersionId", ResId::IDS_VALUE_FORM_GPS_VERSION},
        {"ParseGpsAltitude", ResId::IDS_VALUE_FORM_ALTITUDE},
        {"ParseGpsTimeStamp", ResId::IDS_VALUE_FORM_TIME_STAMP},
    };
    if (name == nullptr) {
        return 0;
    }
    for (const auto& entry : kForms) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.form;
        }
    }
    return 0;
}

} // namespace ZEVUza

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

// A decimal number as an exact rational: a whole number as n/1 ("156" is
// 156/1), one with a decimal point or comma over 100 or the number's own
// decimals (DecimalToRational: "156,5" is 15650/100, "156.504"
// 156504/1000). False for anything else: "12abc", "4e+06", "0x10".
bool ReadDecimalRational(std::string_view text, CImiRational& out)
{
    const std::string_view trimmed = CText::Trim(text, kBlanks);
    CNumbers::PlainDecimal number;
    if (!CNumbers::ReadPlainDecimal(trimmed, number)) {
        return false;
    }
    const bool whole = trimmed.find_first_of(".,") == std::string_view::npos;
    return DecimalToRational(out, number, whole ? 0 : 2);
}

// One unsigned pair written as a rational value writes it ("156/1",
// "<infinite>" for 0/0), and read back.
std::string PairText(const CImiRational& r)
{
    CImiVarRational one;
    one.Fill(1, r);
    std::string text;
    one.ToString(text, 0);
    return text;
}

bool ReadPairText(std::string_view text, CImiRational& out)
{
    const std::vector<std::string> tokens = SplitNumberList(std::string(text));
    return tokens.size() == 1 && ReadRationalToken(tokens[0], false, out);
}

// The text of an unsigned pair that ReadExactRational reads back as the same
// pair: the number when the pair's denominator is 1 or a power of ten that
// the decimal reading gives back (156/1 "156", 15650/100 "156.50",
// 156504/1000 "156.504"), else the pair itself ("1565/10", "1/3").
std::string ExactRationalText(const CImiRational& r)
{
    unsigned decimals = 0;
    for (std::uint64_t power = 1; power < r.denominator; power *= 10) {
        ++decimals;
    }
    std::string text;
    CImiRational back;
    if (ExactDecimal(r, decimals, text) && ReadDecimalRational(text, back) && back == r) {
        return text;
    }
    return PairText(r);
}

// A decimal number (ReadDecimalRational) or one pair of whole numbers
// ("156/1"), read exactly.
bool ReadExactRational(std::string_view text, CImiRational& out)
{
    return ReadDecimalRational(text, out) || ReadPairText(text, out);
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

// The largest whole hours or minutes a time stamp text gives as a number.
constexpr std::uint32_t kMaxTimeStampWhole = std::numeric_limits<int>::max() - 1;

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

bool FormatGpsAltitudeText(CImiPtr<CImiVar> value, std::string& out)
{
    const auto* rational = Exactly<CImiVarRational>(value);
    if (rational == nullptr || rational->GetCount() < 1) {
        return false;
    }
    if (rational->GetCount() != 1) {
        // Not an altitude the tag takes: the pairs as they are, which an
        // import refuses with the form named.
        return rational->ToString(out, 0);
    }
    CImiRational r;
    rational->GetRationalAt(r, 0);
    out = ExactRationalText(r) + " m";
    return true;
}

bool ParseGpsAltitude(CImiPtr<CImiVar>& value, const char* text)
{
    auto* rational = Exactly<CImiVarRational>(value);
    if (rational == nullptr || text == nullptr) {
        return false;
    }
    // The display form carries the unit ("123.45 m") and reads back; so does
    // the exchange form ("156.504 m", "1/3 m"). The altitude is a
    // distance; its sign belongs to AltitudeRef.
    std::string_view number = CText::Trim(text, kBlanks);
    if (!number.empty() && number.back() == 'm') {
        number.remove_suffix(1);
    }
    CImiRational r;
    if (!ReadExactRational(number, r)) {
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
    // Each element exactly as stored, so that the text reads back as the
    // same pairs: whole hours and minutes as numbers ("09"), the seconds as
    // the decimals of their pair ("15.254", "15.25"), and any element those
    // would not give back as its pair ("1525/10", "1/3").
    std::string fields[3];
    for (unsigned i = 0; i < 3; ++i) {
        CImiRational r;
        rational->GetRationalAt(r, i);
        if (i < 2) {
            fields[i] =
                r.denominator == 1 && r.numerator <= kMaxTimeStampWhole ? Format("%02u", r.numerator) : PairText(r);
        } else {
            fields[i] = ExactRationalText(r);
            if (fields[i].size() == 1 || (fields[i].size() > 1 && fields[i][1] == '.')) {
                fields[i].insert(0, 1, '0');
            }
        }
    }
    out = fields[0] + ':' + fields[1] + ':' + fields[2];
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
    // A field may also be the pair the exchange form writes ("1/3").
    const auto whole = [](const std::string& field, CImiRational& out) {
        long long number = 0;
        if (CNumbers::ReadWholeInteger(CText::Trim(field, kBlanks), 0, kMaxTimeStampWhole, number)) {
            out = CImiRational(static_cast<std::uint32_t>(number), 1);
            return true;
        }
        return ReadPairText(field, out);
    };
    CImiRational hours;
    CImiRational minutes;
    CImiRational seconds;
    if (!whole(fields[0], hours) || !whole(fields[1], minutes) || !ReadExactRational(fields[2], seconds)) {
        return false;
    }
    rational->Fill(3, CImiRational(0, 1));
    rational->SetRationalAt(hours, 0);
    rational->SetRationalAt(minutes, 1);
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
        {"FormatGpsAltitudeText", FormatGpsAltitudeText},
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

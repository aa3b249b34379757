#include "app/batch/ApexConvert.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "metadata/ImiVar.h"
#include "platform/CNumbers.h"
#include "platform/CText.h"

namespace {

// A piece that is one whole number that fits an int, blanks around it
// allowed; "28x" or "2.8" is no number.
bool ReadWholeNumber(std::string_view piece, long long& number)
{
    return CNumbers::ReadWholeInteger(CText::Trim(piece, " \t"), INT_MIN, INT_MAX, number);
}

// The ratio n/d of a text "n/d": exactly two pieces between slashes (leading
// slashes skipped), both non-zero.
bool ReadRatio(const std::string& text, double& ratio)
{
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    char* state = nullptr;
    const char* numeratorText = strtok_r(copy.data(), "/", &state);
    const char* denominatorText = numeratorText != nullptr ? strtok_r(nullptr, "/", &state) : nullptr;
    if (numeratorText == nullptr || denominatorText == nullptr || strtok_r(nullptr, "/", &state) != nullptr) {
        return false;
    }
    long long numerator = 0;
    long long denominator = 0;
    if (!ReadWholeNumber(numeratorText, numerator) || !ReadWholeNumber(denominatorText, denominator) || numerator == 0
        || denominator == 0) {
        return false;
    }
    ratio = static_cast<double>(numerator) / static_cast<double>(denominator);
    return true;
}

// The APEX value as a reduced fraction in the tag's rational type. A value
// that is not a number (the logarithm of a negative ratio) or lies outside the
// type's range is refused.
bool ApexText(double value, bool isSigned, std::string& out)
{
    const float single = static_cast<float>(value);
    if (!std::isfinite(single)) {
        return false;
    }
    ZEVUza::CImiRational rational;
    if (!rational.FromFloat(single, isSigned)) {
        return false;
    }
    char buffer[32];
    if (isSigned) {
        std::snprintf(buffer, sizeof buffer, "%d/%d", rational.SignedNumerator(), rational.SignedDenominator());
    } else {
        std::snprintf(buffer, sizeof buffer, "%u/%u", rational.numerator, rational.denominator);
    }
    out = buffer;
    return true;
}

} // namespace

bool FNumberToApexAperture(const std::string& text, std::string& out)
{
    double ratio = 0;
    if (!ReadRatio(text, ratio)) {
        return false;
    }
    return ApexText(2.0 * std::log(ratio) / std::log(2.0), false, out);
}

bool ShutterToApex(const std::string& text, std::string& out)
{
    double ratio = 0;
    if (!ReadRatio(text, ratio)) {
        return false;
    }
    return ApexText(std::log(ratio) / std::log(2.0), true, out);
}

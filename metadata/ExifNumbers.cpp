/*
 * Converts the raw bytes of a numeric field from one integer or rational type to another.
 * ConvertRawNumbers checks that both types are numeric, decodes every little-endian element into a
 * numerator and denominator (DecodeNumbers), then writes them again in the target type
 * (EncodeNumbers). The conversion fails as a whole when any one element does not fit the target.
 */
#include "metadata/ExifNumbers.h"

#include "metadata/ImiConvert.h"

#include <limits>

namespace ZEVUza {

namespace {

// The types that EncodeNumbers writes as whole numbers; every other numeric target takes the
// rational path.
bool IsIntegerType(EImiVarType t)
{
    return t == itByte || t == itUShort || t == itULong || t == itSLong;
}

bool IsRationalType(EImiVarType t)
{
    return t == itURational || t == itSRational;
}

// An integer element is held with denominator 1, so integer and rational sources reach the encoder
// the same way.
struct RawNumber {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
};

// The elements of a little-endian raw field of a numeric type.
std::vector<RawNumber> DecodeNumbers(const std::vector<std::uint8_t>& raw, EImiVarType type)
{
    std::vector<RawNumber> out;
    const int size = ImiTypeSize(type);
    if (size <= 0) {
        return out;
    }
    // Trailing bytes short of a whole element are dropped: 7 bytes of itUShort give 3 elements.
    const std::size_t count = raw.size() / static_cast<std::size_t>(size);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + i * static_cast<std::size_t>(size);
        RawNumber n;
        switch (type) {
        case itByte:
            n.numerator = p[0];
            break;
        case itUShort:
            n.numerator = GetUShort(p, boLittleEndian);
            break;
        case itULong:
            n.numerator = GetULong(p, boLittleEndian);
            break;
        case itSLong:
            // The cast to int32 sign-extends, so bytes FF FF FF FF read as -1 rather than
            // 4294967295.
            n.numerator = static_cast<std::int32_t>(GetULong(p, boLittleEndian));
            break;
        case itURational:
            n.numerator = GetULong(p, boLittleEndian);
            n.denominator = GetULong(p + 4, boLittleEndian);
            break;
        case itSRational:
            n.numerator = static_cast<std::int32_t>(GetULong(p, boLittleEndian));
            n.denominator = static_cast<std::int32_t>(GetULong(p + 4, boLittleEndian));
            break;
        default:
            // A type that has a size but no case here gives no elements, which ConvertRawNumbers
            // treats as failure.
            return {};
        }
        out.push_back(n);
    }
    return out;
}

// The numbers as the raw field of `target`; false when one does not fit.
bool EncodeNumbers(const std::vector<RawNumber>& numbers, EImiVarType target, std::vector<std::uint8_t>& raw)
{
    const int size = ImiTypeSize(target);
    // The output is sized and zeroed up front and then filled element by element; on a false
    // return it holds only a partial conversion.
    raw.assign(numbers.size() * static_cast<std::size_t>(size), 0);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::uint8_t* p = raw.data() + i * static_cast<std::size_t>(size);
        std::int64_t num = numbers[i].numerator;
        std::int64_t den = numbers[i].denominator;
        if (IsIntegerType(target)) {
            // A rational becomes an integer only when it divides exactly: 6/3 gives 2, while 7/2
            // or a zero denominator fails.
            if (den == 0 || num % den != 0) {
                return false;
            }
            const std::int64_t v = num / den;
            switch (target) {
            case itByte:
                if (v < 0 || v > 0xFF) {
                    return false;
                }
                p[0] = static_cast<std::uint8_t>(v);
                break;
            case itUShort:
                if (v < 0 || v > 0xFFFF) {
                    return false;
                }
                PutUShort(p, static_cast<std::uint16_t>(v), boLittleEndian);
                break;
            case itULong:
                if (v < 0 || v > 0xFFFFFFFFll) {
                    return false;
                }
                PutULong(p, static_cast<std::uint32_t>(v), boLittleEndian);
                break;
            default: // itSLong
                // The value must lie between -2147483648 and 2147483647.
                if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
                    return false;
                }
                PutULong(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), boLittleEndian);
                break;
            }
            continue;
        }
        // The sign is moved to the numerator: 3/-4 becomes -3/4, which itURational then refuses.
        if (den < 0) {
            num = -num;
            den = -den;
        }
        if (target == itURational) {
            if (num < 0 || num > 0xFFFFFFFFll || den > 0xFFFFFFFFll) {
                return false;
            }
        } else if (num < std::numeric_limits<std::int32_t>::min() || num > std::numeric_limits<std::int32_t>::max()
                   || den > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        // For itSRational a negative numerator is stored as its two's-complement bits: -3 becomes
        // 0xFFFFFFFD.
        PutULong(p, static_cast<std::uint32_t>(num), boLittleEndian);
        PutULong(p + 4, static_cast<std::uint32_t>(den), boLittleEndian);
    }
    return true;
}

} // namespace

bool IsNumericImiType(EImiVarType t)
{
    return IsIntegerType(t) || IsRationalType(t);
}

bool ConvertRawNumbers(const std::vector<std::uint8_t>& raw, EImiVarType from, EImiVarType to,
                       std::vector<std::uint8_t>& out, int* count)
{
    if (!IsNumericImiType(from) || !IsNumericImiType(to)) {
        return false;
    }
    const std::vector<RawNumber> numbers = DecodeNumbers(raw, from);
    // Raw bytes that hold no whole element fail here, so a successful call always reports a count
    // of at least 1.
    if (numbers.empty() || !EncodeNumbers(numbers, to, out)) {
        return false;
    }
    if (count != nullptr) {
        *count = static_cast<int>(numbers.size());
    }
    return true;
}

} // namespace ZEVUza

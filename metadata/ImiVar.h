// The value model: value type ids, the rational pair, and CImiVar, the
// abstract root of the sixteen tag value classes.
//
// A value holds one tag value of one storage type. It has three forms: its
// elements (numbers, text, dates), its raw form (the bytes of the EXIF or IPTC
// field in a given byte order) and its text form (what exchange files carry and
// what the user types).
//
// Every value class derives from CImiVar, declares its class record with
// IMI_DECLARE_CLASS() and defines it with IMI_IMPLEMENT_CLASS(CImiVarXxx, CImiVar):
// the record's base is always CImiVar, also for classes that share a C++ helper
// base such as CImiVarRationalBase (which has no record of its own).
#pragma once

#include "metadata/ImiRefCounted.h"

#include <cstdint>
#include <string>

namespace ZEVUza {

// Value type ids. 0..13 form the type table; 15 and 16 are the XMP classes;
// 17 and 18 mark floating-point tags that have no value class.
enum EImiVarType : std::uint16_t {
    itInvalid0 = 0,
    itByte = 1,
    itAscii = 2,
    itUShort = 3,
    itULong = 4,
    itURational = 5,
    itInvalid6 = 6,
    itUndefined = 7,
    itInvalid8 = 8,
    itSLong = 9,
    itSRational = 10,
    itIptcDate = 11,
    itIptcTime = 12,
    itSysDateTime = 13,
    itXmpText = 15,
    itXmpArray = 16,
    itFloat = 17,
    itDouble = 18,
};

// Byte order of raw forms, numbered as exiv2's ByteOrder. Only 2 swaps; every
// other value means the host's (little-endian) order.
enum EImiByteOrder : int {
    boInvalidByteOrder = 0,
    boLittleEndian = 1,
    boBigEndian = 2,
};

// Size in bytes of one raw element of the type; 0 for every id outside 0..13
// and for the invalid ids 0, 6 and 8.
int ImiTypeSize(EImiVarType id);
// True for ids 0..13 whose size is above 0.
bool IsValidImiType(EImiVarType id);
bool IsValidImiType(const EImiVarType* id);
// Exact, case-sensitive match against the names of ids 0..13; `out` untouched
// when no name matches.
bool ImiTypeFromName(const char* name, EImiVarType* out);
// The exiv2 type map (exiv2 TypeId passed as its number): invalidTypeId
// (0x1FFFE) -> 0, 1..10 -> the same, date (0x10001) -> 11, time (0x10002) -> 12.
bool ImiTypeFromExivType(int exivTypeId, EImiVarType* out);
bool ExivTypeFromImiType(EImiVarType id, int* exivTypeId);

// A value type id with its name.
class CImiVarType {
public:
    CImiVarType(EImiVarType id = itInvalid0) : m_id(id) {}
    EImiVarType GetId() const { return m_id; }
    operator EImiVarType() const { return m_id; }
    // The name of ids 0..13 ("byte", "ascii", ...); "" for any other id.
    const char* GetName() const;
    int GetSize() const { return ImiTypeSize(m_id); }
    bool IsValid() const { return IsValidImiType(m_id); }
    bool operator==(const CImiVarType& other) const { return m_id == other.m_id; }

private:
    EImiVarType m_id;
};

// A rational pair, the element of the two rational classes and of GPS
// coordinates. The fields hold 32 bits each; the unsigned classes read them
// as unsigned numbers, the signed class (CImiVarSRational) as signed ones
// (SignedNumerator / SignedDenominator). A new element is 0/1.
struct CImiRational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;

    CImiRational() = default;
    CImiRational(std::uint32_t num, std::uint32_t den) : numerator(num), denominator(den) {}
    // Signed pair (the bits of a negative number are kept).
    static CImiRational FromSigned(std::int32_t num, std::int32_t den)
    {
        return CImiRational(static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(den));
    }

    std::int32_t SignedNumerator() const { return static_cast<std::int32_t>(numerator); }
    std::int32_t SignedDenominator() const { return static_cast<std::int32_t>(denominator); }

    // Divides both parts, read as signed numbers, by the greatest common
    // divisor of their magnitudes; the signs stay (-6/4 becomes -3/2).
    // Nothing when the denominator is 0.
    void Reduce();
    // The same for a pair of unsigned numbers (3000000000/1000 becomes 3000000/1).
    void ReduceUnsigned();

    // Sets the pair from a decimal number: the denominator a power of ten
    // (at most 10^9), then reduced. Refuses (false, pair unchanged) NaN,
    // infinities and numbers outside the range of the pair: signed
    // -2147483647..2147483647, unsigned 0..4294967295.
    bool FromFloat(float x, bool isSigned = true);

    // numerator / denominator as unsigned numbers; 0 when the numerator is 0.
    double ToDouble() const;
    float ToFloat() const;
    // numerator / denominator as signed numbers; 0 when the numerator is 0.
    double ToSignedDouble() const;

    bool operator==(const CImiRational& other) const
    {
        return numerator == other.numerator && denominator == other.denominator;
    }
};

class CImiVar;
using CImiVarPtr = CImiPtr<CImiVar>;

// The abstract value. The type id is fixed at construction.
//
// Failures are answered with false; misuse of an element index (negative)
// raises HResultException(E_INVALIDARG). Compare never throws.
class CImiVar : public CImiRefCounted {
    IMI_DECLARE_CLASS()
public:
    explicit CImiVar(EImiVarType type) : m_type(type) {}
    CImiVar(const CImiVar&) = default;
    // Assignment between objects of one class (the same type id) copies
    // nothing of the reference count.
    CImiVar& operator=(const CImiVar&) = default;

    const CImiVarType& GetType() const { return m_type; }
    EImiVarType GetTypeId() const { return m_type.GetId(); }

    // The value may be written: as a rule at least one element and a valid type id.
    virtual bool IsValid() const = 0;
    // A new object of the same class with the same contents (count 1).
    virtual CImiVarPtr Clone() const = 0;
    // When dest holds an object of exactly this class, its contents are
    // overwritten in place; otherwise dest is made to hold a clone of this.
    virtual void CopyTo(CImiVarPtr& dest) const = 0;
    // Number of elements (array length, text length, 1 for a date or time).
    virtual int GetCount() const = 0;
    // Byte length of the raw form.
    virtual int GetSize() const = 0;
    // Negative, 0 or positive; the file list sorts with it. Never throws; an
    // empty value sorts first.
    virtual int Compare(const CImiVar* other) const = 0;
    // Element `index` as an int; false when `index` is not below the count or
    // the class has no numeric elements.
    virtual bool GetAt(int* out, int index) const = 0;
    // Sets element `index` (cut to the element's width); false when `index`
    // is not below the count (no growth) or unsupported.
    virtual bool SetAt(int value, int index) = 0;
    // Replaces the contents by `count` elements read from `data` (`bytes`
    // long) in byte order `byteOrder` (2 = big endian). False, contents
    // unchanged, when data is null, too short, or the class has no raw form.
    virtual bool FromRaw(const void* data, int bytes, int count, int byteOrder) = 0;
    // Writes the raw form (GetSize() bytes). False when buffer is null,
    // `bytes` is below GetSize(), or the class has no raw form.
    virtual bool ToRaw(void* buffer, int bytes, int byteOrder) const = 0;
    // The text form; maxItems 0 means all items, n > 0 at most n items.
    virtual bool ToString(std::string& out, int maxItems) const = 0;
    // Parses the text form; maxItems 0 means no limit.
    virtual bool FromString(const std::string& text, int maxItems) = 0;
    // The display form.
    virtual bool ToShortString(std::string& out) const = 0;

    // The text form (ToString) as a return value; empty when there is none.
    std::string ToStringValue(int maxItems = 0) const
    {
        std::string out;
        ToString(out, maxItems);
        return out;
    }

protected:
    // CopyTo of a value class T: when `dest` holds an object of exactly class
    // T, `assign` copies the contents into it; otherwise `dest` is made to
    // hold a clone of `self`.
    template <class T, class Assign>
    static void CopyContentsOrClone(const T& self, CImiVarPtr& dest, Assign assign)
    {
        if (IsExactClass<T>(dest.Get())) {
            assign(*static_cast<T*>(dest.Get()));
        } else {
            dest = self.Clone();
        }
    }

private:
    CImiVarType m_type;
};

// Whether the two values are the same value as a file stores it: the same
// class, type, count and raw bytes (ToRaw); for a value without a raw form (a
// date shift, an XMP value), the same class, type and text form (ToString).
// Two null values are the same; a null value and another are not. The one
// answer to "does this value change what the file holds" of every road.
bool SameStoredValue(const CImiVar* a, const CImiVar* b);

// A new empty value of the class for `type` (no elements, an empty text or
// date zero), or null for ids without a value class: 1 CImiVarByte, 2
// CImiVarAscii, 3 CImiVarShort, 4 CImiVarLong, 5 CImiVarRational, 7
// CImiVarUndefined, 9 CImiVarSLong, 10 CImiVarSRational, 11 CImiVarIptcDate,
// 12 CImiVarIptcTime, 13 CImiVarSysDateTime, 15 CImiVarXmpText,
// 16 CImiVarXmpArray.
CImiVarPtr CreateVarForType(const CImiVarType& type);

// The date classes' share of CreateVarForType: a new empty value for ids 11,
// 12 and 13, null for any other id. Defined beside the date classes
// (ImiVarDateFactory.cpp).
CImiVarPtr CreateDateVarForType(EImiVarType id);

} // namespace ZEVUza

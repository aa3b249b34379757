// The numeric value classes: arrays of bytes, 16-bit and 32-bit numbers and
// rational pairs. Their text form is a list of numbers separated by blanks.
#pragma once

#include "metadata/ImiVar.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZEVUza {

// Storage and the shared operations of the integer arrays (byte, short, long,
// slong, undefined). Has no class record of its own.
template <class TElem>
class CImiVarIntegerBase : public CImiVar {
public:
    using Element = TElem;

    bool IsValid() const override { return !m_items.empty(); }
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    int GetSize() const override { return static_cast<int>(m_items.size() * sizeof(TElem)); }
    bool GetAt(int* out, int index) const override;
    bool SetAt(int value, int index) override;
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;
    bool ToString(std::string& out, int maxItems) const override;
    // The numbers of the text (ScanElement each) overwrite the elements from
    // the front and grow the array; elements after the last one keep their
    // values. False, nothing changed, when a token is not a number of the
    // element's range, when there are more than maxItems (above 0), or when
    // the text holds no number at all (empty, blanks, separators only).
    bool FromString(const std::string& text, int maxItems) override;
    bool ToShortString(std::string& out) const override { return ToString(out, 16); }

    const std::vector<TElem>& GetItems() const { return m_items; }
    void SetItems(std::vector<TElem> items) { m_items = std::move(items); }

protected:
    CImiVarIntegerBase(EImiVarType type, int count, TElem fill);
    // One element in the text form.
    virtual void AppendElement(std::string& out, TElem value) const;
    // Reads one token whole; false when it is not a number of the element's
    // range (decimal digits for the integers, see CNumbers::ReadWholeInteger).
    virtual bool ScanElement(const std::string& token, TElem& value) const;
    // Compare by element 0 (the unsigned classes): this element 0 minus
    // other's element 0 as GetAt gives it.
    int CompareFirstElement(const CImiVar* other) const;
    template <class TDerived>
    void CopyItemsTo(CImiVarPtr& dest) const;

    std::vector<TElem> m_items;
};

extern template class CImiVarIntegerBase<std::uint8_t>;
extern template class CImiVarIntegerBase<std::uint16_t>;
extern template class CImiVarIntegerBase<std::uint32_t>;
extern template class CImiVarIntegerBase<std::int32_t>;

// The integer array class `TDerived`: Clone gives a copy of it, CopyTo copies
// the elements into another `TDerived` (anything else becomes a clone), and
// Compare goes by element 0 (CompareFirstElement). Has no class record of its
// own.
template <class TDerived, class TElem>
class CImiVarIntegerArray : public CImiVarIntegerBase<TElem> {
public:
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    int Compare(const CImiVar* other) const override { return this->CompareFirstElement(other); }

protected:
    using CImiVarIntegerBase<TElem>::CImiVarIntegerBase;
};

class CImiVarByte : public CImiVarIntegerArray<CImiVarByte, std::uint8_t> {
    IMI_DECLARE_CLASS()
public:
    CImiVarByte() : CImiVarIntegerArray(itByte, 0, 0) {}
    CImiVarByte(int count, std::uint8_t fill) : CImiVarIntegerArray(itByte, count, fill) {}
    // `length` bytes copied from data, or zeros when data is null.
    CImiVarByte(const std::uint8_t* data, int length);
};

class CImiVarShort : public CImiVarIntegerArray<CImiVarShort, std::uint16_t> {
    IMI_DECLARE_CLASS()
public:
    CImiVarShort() : CImiVarIntegerArray(itUShort, 0, 0) {}
    CImiVarShort(int count, std::uint16_t fill) : CImiVarIntegerArray(itUShort, count, fill) {}
};

class CImiVarLong : public CImiVarIntegerArray<CImiVarLong, std::uint32_t> {
    IMI_DECLARE_CLASS()
public:
    CImiVarLong() : CImiVarIntegerArray(itULong, 0, 0) {}
    CImiVarLong(int count, std::uint32_t fill) : CImiVarIntegerArray(itULong, count, fill) {}
};

class CImiVarSLong : public CImiVarIntegerArray<CImiVarSLong, std::int32_t> {
    IMI_DECLARE_CLASS()
public:
    CImiVarSLong() : CImiVarIntegerArray(itSLong, 0, 0) {}
    CImiVarSLong(int count, std::int32_t fill) : CImiVarIntegerArray(itSLong, count, fill) {}

    // Against another slong value: element 0 minus other's element 0; any
    // other type id gives 1.
    int Compare(const CImiVar* other) const override;
};

extern template class CImiVarIntegerArray<CImiVarByte, std::uint8_t>;
extern template class CImiVarIntegerArray<CImiVarShort, std::uint16_t>;
extern template class CImiVarIntegerArray<CImiVarLong, std::uint32_t>;
extern template class CImiVarIntegerArray<CImiVarSLong, std::int32_t>;

// Bytes of an undefined field. Its text form is two hexadecimal characters per
// byte ("%2X"), and FromString reads hexadecimal back: each token a hexadecimal
// number up to FF, by the integer arrays' rule otherwise.
class CImiVarUndefined : public CImiVarIntegerArray<CImiVarUndefined, std::uint8_t> {
    IMI_DECLARE_CLASS()
public:
    CImiVarUndefined() : CImiVarIntegerArray(itUndefined, 0, 0) {}
    CImiVarUndefined(int count, std::uint8_t fill) : CImiVarIntegerArray(itUndefined, count, fill) {}

    // The array becomes `length` bytes copied from data, or zeros when data is null.
    void SetBytes(const std::uint8_t* data, unsigned length);

protected:
    void AppendElement(std::string& out, std::uint8_t value) const override;
    bool ScanElement(const std::string& token, std::uint8_t& value) const override;
};

extern template class CImiVarIntegerArray<CImiVarUndefined, std::uint8_t>;

// Storage and the shared operations of arrays of rational pairs: the two
// rational classes and the GPS coordinate. Has no class record of its own.
class CImiVarRationalBase : public CImiVar {
public:
    bool IsValid() const override { return !m_items.empty(); }
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    int GetSize() const override { return static_cast<int>(m_items.size() * 8); }
    bool GetAt(int* out, int index) const override;
    bool SetAt(int value, int index) override;
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;

    // Element `index`; an index not below the count raises E_INVALIDARG.
    void GetRationalAt(CImiRational& out, unsigned index) const;
    // False when `index` is not below the count (no growth).
    bool SetRationalAt(const CImiRational& value, int index);
    // Empties the array, then appends `count` copies of value.
    void Fill(int count, CImiRational value);
    const std::vector<CImiRational>& GetRationals() const { return m_items; }

protected:
    CImiVarRationalBase(EImiVarType type, int count, CImiRational fill);

    std::vector<CImiRational> m_items;
};

// The rational array class `TDerived`, of unsigned pairs or (`Signed`) of
// signed ones: Clone gives a copy of it, CopyTo copies the pairs into another
// `TDerived` (anything else becomes a clone), Compare goes by element 0 as a
// float against the same class, and the text form is the pairs as stored
// ("28/10", "<infinite>" for 0/0), so that it reads back as the same pairs;
// the display form (ToShortString) reduces them ("14/5"). FromString reads
// pairs (ReadRationalToken) by the integer arrays' rule. Has no class record
// of its own.
template <class TDerived, bool Signed>
class CImiVarRationalArray : public CImiVarRationalBase {
public:
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    int Compare(const CImiVar* other) const override;
    bool ToString(std::string& out, int maxItems) const override;
    bool FromString(const std::string& text, int maxItems) override;
    bool ToShortString(std::string& out) const override;

protected:
    using CImiVarRationalBase::CImiVarRationalBase;
};

class CImiVarRational : public CImiVarRationalArray<CImiVarRational, false> {
    IMI_DECLARE_CLASS()
public:
    CImiVarRational() : CImiVarRationalArray(itURational, 0, CImiRational()) {}
    CImiVarRational(int count, std::uint32_t numerator, std::uint32_t denominator)
        : CImiVarRationalArray(itURational, count, CImiRational(numerator, denominator))
    {
    }
};

class CImiVarSRational : public CImiVarRationalArray<CImiVarSRational, true> {
    IMI_DECLARE_CLASS()
public:
    CImiVarSRational() : CImiVarRationalArray(itSRational, 0, CImiRational()) {}
    CImiVarSRational(int count, std::int32_t numerator, std::int32_t denominator)
        : CImiVarRationalArray(itSRational, count, CImiRational::FromSigned(numerator, denominator))
    {
    }
};

extern template class CImiVarRationalArray<CImiVarRational, false>;
extern template class CImiVarRationalArray<CImiVarSRational, true>;

// The separators of a number list: blanks, commas, tabs and line ends (a
// carriage return, typed or pasted on Windows, separates like a line feed).
inline constexpr char kNumberListSeparators[] = " ,\t\n\r";
// The tokens of a number list: split at kNumberListSeparators, runs of them
// counting as one.
std::vector<std::string> SplitNumberList(const std::string& text);

// One pair of a rational list: "n/d" of two whole numbers in decimal digits
// (CNumbers::ReadWholeInteger), each within 32 unsigned bits or (`isSigned`)
// 32 signed ones, or "<infinite>" for 0/0. False, `out` untouched, for
// anything else: "4294967296/1" is refused, never cut to 32 bits.
bool ReadRationalToken(std::string_view token, bool isSigned, CImiRational& out);

// One pair as a person types it: "n/d" as ReadRationalToken takes it (kept
// as typed, "28/10" stays 28/10), or a number in plain decimal notation
// (CNumbers::ReadPlainDecimal, a point or a comma) as its exact fraction in
// lowest terms ("2.8" gives 14/5, "1234567.89" 123456789/100, "16777217"
// 16777217/1; a minus sign only when `isSigned`). False, `out` untouched,
// for anything else and for a number no 32-bit pair holds exactly: nothing
// is rounded.
bool ReadDecimalOrRationalToken(std::string_view token, bool isSigned, CImiRational& out);
// The text of one pair that ReadDecimalOrRationalToken reads back as the
// same pair: the exact decimal where there is one ("180" for 180/1, "2.8"
// for 14/5, "-0.5" for -1/2 when `isSigned`), else the pair as stored
// ("28/10", "1/3", "<infinite>" for 0/0).
std::string DecimalOrRationalText(const CImiRational& r, bool isSigned);

// The rational array behind a value of type 5 or 10 (urational, srational:
// CImiVarRational, CImiVarSRational, CImiVarExifGpsCoord); null for any other.
const CImiVarRationalBase* AsRationalArray(const CImiVar* var);
CImiVarRationalBase* AsRationalArray(CImiVar* var);

} // namespace ZEVUza

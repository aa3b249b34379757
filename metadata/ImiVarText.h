// The text value classes: EXIF and IPTC strings, XMP simple texts, XMP arrays
// and the EXIF UserComment. Texts are UTF-8; a text may hold characters of
// code 0 (a fresh value of an ascii tag with a minimum count N is N of them).
// Operations that cut a text at a byte count cut at a character boundary.
#pragma once

#include "metadata/ImiVar.h"

#include <string>
#include <vector>

namespace ZEVUza {

// Shared storage of the single-text classes. Has no class record of its own.
class CImiVarTextBase : public CImiVar {
public:
    int GetCount() const override { return static_cast<int>(m_text.size()); }
    // The byte at `index` as a signed 8-bit number; false when `index` is not
    // below the length.
    bool GetAt(int* out, int index) const override;
    // Sets the byte at `index` to the low 8 bits of value. False when `index`
    // is not below the length (no growth), when the byte there is part of a
    // multi-byte character, or when the new byte is not an ASCII character.
    bool SetAt(int value, int index) override;
    // The text, or its first maxItems bytes (cut back to a character boundary).
    bool ToString(std::string& out, int maxItems) const override;
    // The text becomes `text`, or its first maxItems bytes (cut back to a
    // character boundary).
    bool FromString(const std::string& text, int maxItems) override;
    bool ToShortString(std::string& out) const override { return ToString(out, 0); }

    const std::string& GetText() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }

protected:
    CImiVarTextBase(EImiVarType type, std::string text) : CImiVar(type), m_text(std::move(text)) {}
    // Byte comparison of the two texts up to their first character of code 0
    // (the order of code points for UTF-8).
    static int CompareTexts(const std::string& a, const std::string& b);

    std::string m_text;
};

class CImiVarAscii : public CImiVarTextBase {
    IMI_DECLARE_CLASS()
public:
    CImiVarAscii() : CImiVarTextBase(itAscii, std::string()) {}
    // The first `length` characters of text (0: all of it), cut at the first
    // character of code 0.
    CImiVarAscii(const char* text, int length);
    // `count` copies of fill (none for 0 or less).
    CImiVarAscii(int count, char fill);

    bool IsValid() const override { return !m_text.empty(); }
    int GetSize() const override { return static_cast<int>(m_text.size()); }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    // Text order against an exact CImiVarAscii; 0 against any other class.
    int Compare(const CImiVar* other) const override;
    // The first `count` bytes, cut at the first zero byte (an Exif text's
    // terminator; what follows it is a field's padding).
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    // The text's bytes, no terminating zero.
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;
};

// An XMP simple property. Never valid for writing (type 15 is not a valid
// type id) and without raw output.
class CImiVarXmpText : public CImiVarTextBase {
    IMI_DECLARE_CLASS()
public:
    CImiVarXmpText() : CImiVarTextBase(itXmpText, std::string()) {}
    CImiVarXmpText(int count, char fill);

    bool IsValid() const override { return false; }
    int GetSize() const override { return 0; }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    int Compare(const CImiVar* other) const override;
    // The property's text: `bytes` bytes at data (cut at a zero byte); `count`
    // (exiv2's element count) and the byte order are not used. False when
    // data is null (and bytes is not 0) or bytes is negative.
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;
};

// An XMP bag, sequence or language alternative: a list of texts. Its text form
// joins the items with "; ".
class CImiVarXmpArray : public CImiVar {
    IMI_DECLARE_CLASS()
public:
    CImiVarXmpArray() : CImiVar(itXmpArray) {}

    bool IsValid() const override { return false; }
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    int GetSize() const override { return static_cast<int>(m_items.size() * 4); }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    int Compare(const CImiVar*) const override { return 0; }
    bool GetAt(int*, int) const override { return false; }
    bool SetAt(int, int) override { return false; }
    // `data` is the exiv2 value itself (const Exiv2::Value*): the items of an
    // array value (XmpArrayValue), the entries of a language alternative
    // (LangAltValue: the x-default text as it is, any other language as
    // lang="xx-XX" and the text), or the text form of any other value as one
    // item. False, items unchanged, when data is null.
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    bool ToRaw(void*, int, int) const override { return false; }
    bool ToString(std::string& out, int maxItems) const override;
    // Changes nothing.
    bool FromString(const std::string&, int) override { return true; }
    bool ToShortString(std::string& out) const override { return ToString(out, 0); }

    const std::vector<std::string>& GetItems() const { return m_items; }
    void SetItems(std::vector<std::string> items) { m_items = std::move(items); }

private:
    std::vector<std::string> m_items;
};

// The EXIF UserComment: the comment text without its eight-byte character
// code header. A plain ASCII text is written with the "ASCII" header, any
// other text with the "UNICODE" header and UTF-16LE code units.
class CImiVarExifComment : public CImiVarTextBase {
    IMI_DECLARE_CLASS()
public:
    CImiVarExifComment() : CImiVarTextBase(itUndefined, std::string()) {}

    bool IsValid() const override { return true; }
    // The raw length: 8 plus the text length (ASCII) or plus two bytes per
    // UTF-16 code unit (UNICODE).
    int GetCount() const override { return GetSize(); }
    int GetSize() const override;
    bool GetAt(int*, int) const override { return false; }
    bool SetAt(int, int) override { return false; }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    int Compare(const CImiVar* other) const override;
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;

    // True when the text is written under the "UNICODE" header.
    bool NeedsUnicode() const;
};

// A value whose stored bytes its tag's own class cannot read, or would not
// write back as they are (an Iptc date "20240100", a time "123015" without
// zone, a two-byte number stored in one or three bytes): kept as those bytes
// under the tag's type id, so that a write and every export keep them. Its
// text form names the bytes in hexadecimal, "<bytes 32 30 32 34>", a text
// no date, time or number takes, so that it reads back as the same bytes.
class CImiVarStoredBytes : public CImiVar {
    IMI_DECLARE_CLASS()
public:
    CImiVarStoredBytes(EImiVarType type, std::string bytes) : CImiVar(type), m_bytes(std::move(bytes)) {}

    // The text form of `bytes`, and the bytes of such a text: false for any
    // other text (also one without a byte).
    static std::string TextOf(const std::string& bytes);
    static bool ReadText(const std::string& text, std::string& bytes);

    const std::string& GetBytes() const { return m_bytes; }

    bool IsValid() const override { return true; }
    int GetCount() const override { return static_cast<int>(m_bytes.size()); }
    int GetSize() const override { return static_cast<int>(m_bytes.size()); }
    CImiVarPtr Clone() const override;
    void CopyTo(CImiVarPtr& dest) const override;
    // By bytes against another such value; 1 against any other class.
    int Compare(const CImiVar* other) const override;
    bool GetAt(int*, int) const override { return false; }
    bool SetAt(int, int) override { return false; }
    // The bytes as stored; the byte order is not used.
    bool FromRaw(const void* data, int bytes, int count, int byteOrder) override;
    bool ToRaw(void* buffer, int bytes, int byteOrder) const override;
    bool ToString(std::string& out, int maxItems) const override;
    bool FromString(const std::string& text, int maxItems) override;
    bool ToShortString(std::string& out) const override { return ToString(out, 0); }

private:
    std::string m_bytes;
};

} // namespace ZEVUza

/*
 * Tests the text value classes. CImiVarAscii holds zero-terminated text, CImiVarXmpText and
 * CImiVarXmpArray hold XMP properties read from exiv2 values, and CImiVarExifComment holds the
 * comment type whose raw form starts with an eight-byte character-code header. Each value is
 * filled through FromRaw, FromString or a constructor, then read back through ToString, ToRaw,
 * GetText, GetCount and GetSize. Compare, CopyTo and Clone are checked against other classes as
 * well. TextOf, RawOf, B, Header and Concat build the inputs and capture the outputs, and kPrivet
 * supplies multi-byte UTF-8 for the cutting and Unicode checks.
 */
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"
#include "platform/HResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exiv2/exiv2.hpp>

namespace ZEVUza {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Starts from a marker text, so a ToString that writes nothing shows up as "<unset>" in the
// comparison. A maxItems of 0 means no limit, as the tests below show.
std::string TextOf(const CImiVar& var, int maxItems = 0)
{
    std::string text = "<unset>";
    var.ToString(text, maxItems);
    return text;
}

Bytes B(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Sizes the buffer from GetSize, so ToRaw gets exactly the room the value reports. A false return
// is recorded as a test failure, but the buffer is still returned.
Bytes RawOf(const CImiVar& var, int byteOrder = boLittleEndian)
{
    Bytes raw(static_cast<std::size_t>(var.GetSize()));
    EXPECT_TRUE(var.ToRaw(raw.data(), static_cast<int>(raw.size()), byteOrder));
    return raw;
}

const std::string kPrivet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет, 12 bytes

TEST(AsciiValue, RawFormIsTheTextUpToItsFirstZero)
{
    const std::string maker("Canon\0", 6);
    for (const int order : {int(boLittleEndian), int(boBigEndian)}) {
        CImiVarAscii var;
        // Byte order plays no part for text: both orders give the same result. Count and size
        // leave out the terminating zero, so the raw form written back is five bytes with no zero
        // after them.
        ASSERT_TRUE(var.FromRaw(maker.data(), 6, 6, order));
        EXPECT_EQ(var.GetText(), "Canon");
        EXPECT_EQ(var.GetCount(), 5);
        EXPECT_EQ(var.GetSize(), 5);
        EXPECT_EQ(RawOf(var, order), B("Canon"));
        char small[4];
        // A buffer shorter than GetSize is refused, and so is a null buffer.
        EXPECT_FALSE(var.ToRaw(small, 4, order));
        EXPECT_FALSE(var.ToRaw(nullptr, 10, order));
    }
    CImiVarAscii var("kept", 0);
    // A size below the count, or a null pointer, is refused, and the previous text stays in place.
    EXPECT_FALSE(var.FromRaw(maker.data(), 3, 6, boLittleEndian));
    EXPECT_FALSE(var.FromRaw(nullptr, 6, 6, boLittleEndian));
    EXPECT_EQ(var.GetText(), "kept");
    // Only `count` bytes are taken.
    ASSERT_TRUE(var.FromRaw(maker.data(), 6, 3, boLittleEndian));
    EXPECT_EQ(var.GetText(), "Can");
}

TEST(AsciiValue, ConstructorsAndValidity)
{
    // The length argument caps the bytes read, and an embedded zero ends the text earlier. A
    // length of 0 reads up to the first zero. A null pointer gives an empty text, and so does a
    // negative fill count.
    EXPECT_EQ(CImiVarAscii("abc\0def", 7).GetText(), "abc");
    EXPECT_EQ(CImiVarAscii("abcdef", 3).GetText(), "abc");
    EXPECT_EQ(CImiVarAscii("abcdef", 0).GetText(), "abcdef");
    EXPECT_EQ(CImiVarAscii(nullptr, 3).GetText(), "");
    EXPECT_EQ(CImiVarAscii(3, 'x').GetText(), "xxx");
    EXPECT_EQ(CImiVarAscii(-1, 'x').GetText(), "");

    // A fresh value of a fixed-length tag: N characters of code 0.
    const CImiVarAscii zeros(4, '\0');
    EXPECT_EQ(zeros.GetCount(), 4);
    EXPECT_TRUE(zeros.IsValid());
    // A default value has no characters and is not valid, while four zero characters make a valid
    // value of count 4.
    EXPECT_FALSE(CImiVarAscii().IsValid());
    EXPECT_EQ(CImiVarAscii().GetTypeId(), itAscii);
}

TEST(AsciiValue, TextFormAndCountLimits)
{
    CImiVarAscii var("abcdef", 0);
    // A maxItems above the length, or 0, returns the whole text.
    EXPECT_EQ(TextOf(var, 3), "abc");
    EXPECT_EQ(TextOf(var, 0), "abcdef");
    EXPECT_EQ(TextOf(var, 10), "abcdef");
    std::string shortText;
    ASSERT_TRUE(var.ToShortString(shortText));
    EXPECT_EQ(shortText, "abcdef");
    // FromString also honours the count limit, so only two characters are kept.
    ASSERT_TRUE(var.FromString("uvwxyz", 2));
    EXPECT_EQ(var.GetText(), "uv");
    ASSERT_TRUE(var.FromString("", 0));
    EXPECT_EQ(var.GetText(), "");
    EXPECT_EQ(TextOf(var), ""); // TRUE with an empty text
}

// A cut at a byte count must not split a UTF-8 character.
TEST(AsciiValue, CutsFallOnCharacterBoundaries)
{
    CImiVarAscii var(kPrivet.c_str(), 0);
    // A limit of 3 would end inside the second two-byte character, so the cut falls back to 2
    // bytes. A limit of 1 falls inside the first character and gives an empty text.
    EXPECT_EQ(TextOf(var, 3), "\xD0\x9F");
    EXPECT_EQ(TextOf(var, 4), "\xD0\x9F\xD1\x80");
    EXPECT_EQ(TextOf(var, 1), "");
    ASSERT_TRUE(var.FromString(kPrivet, 5));
    EXPECT_EQ(var.GetText(), "\xD0\x9F\xD1\x80");

    // Old single-byte text cuts between any two bytes.
    CImiVarAscii latin("caf\xE9s", 0);
    // Here 0xE9 is followed by 's', which is not a continuation byte. The text is therefore not
    // valid UTF-8 and is cut at exactly 4 bytes.
    EXPECT_EQ(TextOf(latin, 4), "caf\xE9");
}

TEST(AsciiValue, ElementAccess)
{
    // Five bytes: 'a' at index 0, a two-byte UTF-8 character at indexes 1 and 2, 'b' at 3, and a
    // lone 0xE9 at 4. Indexes count bytes, not characters.
    CImiVarAscii var(("a\xD0\x9F"
                      "b\xE9"),
                     0);
    int out = 0;
    ASSERT_TRUE(var.GetAt(&out, 0));
    EXPECT_EQ(out, 'a');
    ASSERT_TRUE(var.GetAt(&out, 4));
    // Bytes are read as signed char, so 0xE9 (233) comes back as 233 - 256 = -23.
    EXPECT_EQ(out, static_cast<signed char>(0xE9)); // above 127: negative
    EXPECT_LT(out, 0);
    // An index past the end returns false, while a negative index throws HResultException for both
    // reading and writing.
    EXPECT_FALSE(var.GetAt(&out, 5));
    EXPECT_THROW(var.GetAt(&out, -1), HResultException);
    EXPECT_THROW(var.SetAt('x', -1), HResultException);

    // Only the low 8 bits of the value are stored, so 'B' + 0x100 writes 'B' over the 'b' at index
    // 3.
    EXPECT_TRUE(var.SetAt('B' + 0x100, 3)); // low 8 bits
    EXPECT_EQ(var.GetText(), "a\xD0\x9F"
                             "B\xE9");
    // Neither a byte of a multi-byte character nor a byte above 0x7F.
    EXPECT_FALSE(var.SetAt('x', 1));
    EXPECT_FALSE(var.SetAt('x', 2));
    EXPECT_FALSE(var.SetAt(0xC3, 0));
    EXPECT_FALSE(var.SetAt('x', 5)); // no growth
    EXPECT_EQ(var.GetText(), "a\xD0\x9F"
                             "B\xE9");
    // A lone byte of an older code page is a character of its own.
    EXPECT_TRUE(var.SetAt('e', 4));
    EXPECT_EQ(var.GetText(), "a\xD0\x9F"
                             "Be");
}

TEST(AsciiValue, CompareAndCopy)
{
    const CImiVarAscii upper("Word", 0);
    // Comparison goes by byte and is case-sensitive: 'W' sorts before 'w', and an empty text sorts
    // before any other.
    EXPECT_LT(upper.Compare(CImiVarPtr(new CImiVarAscii("word", 0))), 0);
    EXPECT_GT(CImiVarAscii("word", 0).Compare(CImiVarPtr(new CImiVarAscii("Word", 0))), 0);
    EXPECT_EQ(upper.Compare(CImiVarPtr(new CImiVarAscii("Word", 0))), 0);
    EXPECT_LT(CImiVarAscii().Compare(CImiVarPtr(new CImiVarAscii("a", 0))), 0);
    // UTF-8 orders by code point.
    EXPECT_LT(CImiVarAscii("z", 0).Compare(CImiVarPtr(new CImiVarAscii(kPrivet.c_str(), 0))), 0);
    // Other classes count as equal.
    CImiVarPtr comment = new CImiVarExifComment();
    comment->FromString("Word", 0);
    EXPECT_EQ(upper.Compare(comment), 0);
    EXPECT_EQ(upper.Compare(CImiVarPtr(new CImiVarXmpText())), 0);
    // A null pointer also compares as equal.
    EXPECT_EQ(upper.Compare(nullptr), 0);

    CImiVarPtr dest = new CImiVarAscii("old", 0);
    CImiVarPtr holder = dest;
    // CopyTo into a value of the same class overwrites it in place, so every holder of that
    // pointer sees the new text.
    upper.CopyTo(dest);
    EXPECT_EQ(dest.Get(), holder.Get());
    EXPECT_EQ(TextOf(*holder), "Word");
    CImiVarPtr xmp = new CImiVarXmpText();
    // Into a value of another class, CopyTo replaces the object held by the pointer with a
    // CImiVarAscii.
    upper.CopyTo(xmp);
    EXPECT_TRUE(IsExactClass<CImiVarAscii>(xmp));
    CImiVarPtr clone = upper.Clone();
    EXPECT_TRUE(IsExactClass<CImiVarAscii>(clone));
    EXPECT_EQ(TextOf(*clone), "Word");
}

TEST(XmpTextValue, NeverWritableAndWithoutRawOutput)
{
    CImiVarXmpText var;
    const std::string text = "Sunset over the sea";
    // XMP text accepts raw bytes, but it reports size 0, is not valid and gives no raw output. Its
    // count is still the byte length of the text.
    ASSERT_TRUE(var.FromRaw(text.data(), static_cast<int>(text.size()), 1, boLittleEndian));
    EXPECT_EQ(TextOf(var), text);
    EXPECT_FALSE(var.IsValid());
    EXPECT_EQ(var.GetSize(), 0);
    EXPECT_EQ(var.GetCount(), static_cast<int>(text.size()));
    char buffer[64];
    EXPECT_FALSE(var.ToRaw(buffer, sizeof buffer, boLittleEndian));
    EXPECT_EQ(var.GetTypeId(), itXmpText);
    // An empty property is a value too.
    ASSERT_TRUE(var.FromRaw("", 0, 0, boLittleEndian));
    EXPECT_EQ(TextOf(var), "");
    EXPECT_FALSE(var.FromRaw(nullptr, 4, 4, boLittleEndian));

    EXPECT_EQ(CImiVarXmpText(2, 'q').GetText(), "qq");
    CImiVarXmpText a;
    a.FromString("alpha", 0);
    CImiVarPtr b = new CImiVarXmpText();
    b->FromString("beta", 0);
    EXPECT_LT(a.Compare(b), 0);
    // As with the ASCII class, comparing with a value of another class answers equal.
    EXPECT_EQ(a.Compare(CImiVarPtr(new CImiVarAscii("beta", 0))), 0);
    CImiVarPtr holder = b;
    a.CopyTo(b);
    EXPECT_EQ(b.Get(), holder.Get());
    EXPECT_EQ(TextOf(*holder), "alpha");
    EXPECT_EQ(TextOf(a, 3), "alp");
}

TEST(XmpArrayValue, WalksTheItemsOfAnExivArray)
{
    Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
    bag.read("a");
    bag.read("b");
    bag.read("c");
    CImiVarXmpArray var;
    // For an XMP array, FromRaw takes a pointer to the exiv2 value itself, not bytes. The size is
    // taken from exiv2's text form of the bag, and the count from its item count.
    ASSERT_TRUE(var.FromRaw(&bag, static_cast<int>(static_cast<const Exiv2::Value&>(bag).toString().size()),
                            static_cast<int>(bag.count()), 1));
    EXPECT_EQ(var.GetItems(), (std::vector<std::string>{"a", "b", "c"}));
    std::string out = "previous contents";
    // The items are joined with "; ", and the result replaces the previous contents of the string.
    ASSERT_TRUE(var.ToString(out, 0));
    EXPECT_EQ(out, "a; b; c");
    ASSERT_TRUE(var.ToShortString(out));
    EXPECT_EQ(out, "a; b; c");
    // The item limit does not apply: asking for one item still gives all three.
    EXPECT_EQ(TextOf(var, 1), "a; b; c"); // no cut
    EXPECT_EQ(var.GetCount(), 3);
    EXPECT_EQ(var.GetSize(), 12);
    EXPECT_FALSE(var.IsValid());

    // Text input changes nothing.
    EXPECT_TRUE(var.FromString("x; y", 0));
    EXPECT_EQ(TextOf(var), "a; b; c");
    int element = 0;
    EXPECT_FALSE(var.GetAt(&element, 0));
    EXPECT_FALSE(var.SetAt(1, 0));
    char buffer[64];
    EXPECT_FALSE(var.ToRaw(buffer, sizeof buffer, 1));
    // Two arrays compare as equal whatever their items.
    EXPECT_EQ(var.Compare(CImiVarPtr(new CImiVarXmpArray())), 0);
    // A null source is refused, and the three items are kept.
    EXPECT_FALSE(var.FromRaw(nullptr, 0, 0, 1));
    EXPECT_EQ(var.GetCount(), 3);

    CImiVarXmpArray empty;
    out = "previous";
    // An array with no items writes an empty text, not the previous contents.
    ASSERT_TRUE(empty.ToString(out, 0));
    EXPECT_EQ(out, "");
}

// exiv2 0.27.6 answers toString(n) of a language alternative with the
// default text for every n, so the entries are walked one by one.
TEST(XmpArrayValue, WalksEveryEntryOfALanguageAlternative)
{
    Exiv2::LangAltValue title;
    title.read("lang=\"de-DE\" Sonnenuntergang");
    title.read("lang=\"x-default\" Sunset");
    title.read("lang=\"ru\" " + std::string("\xD0\x97\xD0\xB0\xD0\xBA\xD0\xB0\xD1\x82"));
    CImiVarXmpArray var;
    // The default-language entry comes first, as bare text. The other entries keep their lang
    // qualifier in the item text, and their order after the first is not checked.
    ASSERT_TRUE(var.FromRaw(&title, 0, static_cast<int>(title.count()), 1));
    ASSERT_EQ(var.GetCount(), 3);
    EXPECT_EQ(var.GetItems()[0], "Sunset");
    EXPECT_NE(std::find(var.GetItems().begin(), var.GetItems().end(), "lang=\"de-DE\" Sonnenuntergang"),
              var.GetItems().end());
    EXPECT_NE(
        std::find(var.GetItems().begin(), var.GetItems().end(), "lang=\"ru\" \xD0\x97\xD0\xB0\xD0\xBA\xD0\xB0\xD1\x82"),
        var.GetItems().end());

    // Any other exiv2 value gives one item, its text.
    Exiv2::XmpTextValue simple("plain");
    ASSERT_TRUE(var.FromRaw(&simple, 5, 1, 1));
    EXPECT_EQ(TextOf(var), "plain");
}

TEST(XmpArrayValue, CloneAndCopy)
{
    CImiVarXmpArray var;
    // SetItems fills the list directly, with no exiv2 value behind it.
    var.SetItems({"one", "two"});
    CImiVarPtr clone = var.Clone();
    EXPECT_TRUE(IsExactClass<CImiVarXmpArray>(clone));
    EXPECT_EQ(TextOf(*clone), "one; two");
    CImiVarPtr dest = new CImiVarXmpArray();
    CImiVarPtr holder = dest;
    var.CopyTo(dest);
    EXPECT_EQ(dest.Get(), holder.Get());
    EXPECT_EQ(TextOf(*holder), "one; two");
}

// Takes the first eight bytes of a nine-byte literal and leaves out its closing zero, so headers
// with embedded zeros can be written inline.
Bytes Header(const char (&h)[9])
{
    return Bytes(h, h + 8);
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ExifCommentValue, ReadsTheKnownCharacterCodes)
{
    struct Case {
        const char* name;
        Bytes raw;
        bool ok;
        std::string text;
    };
    // UTF-16LE "Hi", then a zero code unit, then 'x', which the reader must stop before.
    const Bytes hiUtf16 = {'H', 0, 'i', 0, 0, 0, 'x', 0};
    // The header is matched by its leading letters, and UNICODE is matched regardless of case. An
    // odd trailing byte is dropped, and JIS gives a fixed text. The zero-filled header and an
    // unknown one are refused, and the previous text stays.
    const Case cases[] = {
        {"Ascii", Concat(Header("ASCII\0\0\0"), B("Hello")), true, "Hello"},
        {"AsciiStopsAtZero", Concat(Header("ASCII\0\0\0"), Bytes{'a', 'b', 0, 'c'}), true, "ab"},
        {"AsciiHeaderTailNotExamined", Concat(Header("ASCIIxyz"), B("ok")), true, "ok"},
        {"Unicode", Concat(Header("UNICODE\0"), hiUtf16), true, "Hi"},
        {"UnicodeMixedCase", Concat(Header("Unicode\0"), hiUtf16), true, "Hi"},
        {"UnicodeOddByte", Concat(Header("UNICODE\0"), Bytes{'A', 0, 'B'}), true, "A"},
        {"Jis", Concat(Header("JIS\0\0\0\0\0"), Bytes{1, 2, 3}), true, "Unsupported JIS string"},
        {"Undefined", Concat(Header("\0\0\0\0\0\0\0\0"), B("text")), false, "kept"},
        {"UnknownHeader", Concat(Header("UTF8\0\0\0\0"), B("text")), false, "kept"},
    };
    for (const Case& c : cases) {
        for (const int order : {int(boLittleEndian), int(boBigEndian)}) {
            CImiVarExifComment var;
            var.FromString("kept", 0);
            EXPECT_EQ(var.FromRaw(c.raw.data(), static_cast<int>(c.raw.size()), static_cast<int>(c.raw.size()), order),
                      c.ok)
                << c.name;
            EXPECT_EQ(TextOf(var), c.text) << c.name;
        }
    }
    CImiVarExifComment var;
    const Bytes shortRaw = B("ASCII");
    // Five bytes cannot hold the eight-byte header.
    EXPECT_FALSE(var.FromRaw(shortRaw.data(), 5, 5, 1));
    EXPECT_FALSE(var.FromRaw(nullptr, 20, 20, 1));
    const Bytes raw = Concat(Header("ASCII\0\0\0"), B("Hello"));
    // A size of 10 below a count of 13 is refused.
    EXPECT_FALSE(var.FromRaw(raw.data(), 10, 13, 1));
    EXPECT_FALSE(var.FromRaw(raw.data(), 13, 4, 1)); // count below the header
}

TEST(ExifCommentValue, AsciiTextRoundTrips)
{
    const Bytes raw = Concat(Header("ASCII\0\0\0"), B("Hello"));
    CImiVarExifComment var;
    // ASCII text gives the same bytes for both byte orders. Count and size both cover the 8 header
    // bytes plus the 5 text bytes, 13 in all.
    ASSERT_TRUE(var.FromRaw(raw.data(), 13, 13, boLittleEndian));
    EXPECT_EQ(var.GetCount(), 13);
    EXPECT_EQ(var.GetSize(), 13);
    EXPECT_EQ(RawOf(var, boLittleEndian), raw);
    EXPECT_EQ(RawOf(var, boBigEndian), raw);
    Bytes small(12);
    EXPECT_FALSE(var.ToRaw(small.data(), 12, 1));

    // Read as Unicode, an ASCII text is written back under the ASCII header.
    const Bytes unicode = Concat(Header("UNICODE\0"), Bytes{'H', 0, 'i', 0, 0, 0});
    ASSERT_TRUE(var.FromRaw(unicode.data(), 14, 14, 1));
    // The UNICODE input decodes to "Hi", which is all ASCII, so the size becomes 8 header bytes
    // plus 2 text bytes.
    EXPECT_EQ(var.GetSize(), 10);
    EXPECT_EQ(RawOf(var), Concat(Header("ASCII\0\0\0"), B("Hi")));

    const CImiVarExifComment empty;
    // An empty comment is valid, and its raw form is the 8-byte ASCII header alone.
    EXPECT_TRUE(empty.IsValid());
    EXPECT_EQ(empty.GetSize(), 8);
    EXPECT_EQ(RawOf(empty), Header("ASCII\0\0\0"));
}

// A comment that is not plain ASCII went out under the ASCII header with its
// UTF-8 bytes, which other readers show as mojibake: it is written with the
// UNICODE header and UTF-16LE code units, and reads back unchanged.
TEST(ExifCommentValue, NonAsciiTextIsWrittenAsUnicode)
{
    CImiVarExifComment var;
    const std::string text = kPrivet + " \xC2\xB0 \xF0\x9F\x93\xB7"; // Привет ° and a camera (surrogate pair)
    ASSERT_TRUE(var.FromString(text, 0));
    // NeedsUnicode reports characters outside ASCII, and that switches the raw form to the UNICODE
    // header.
    ASSERT_TRUE(var.NeedsUnicode());
    const std::u16string wide = u"\u041F\u0440\u0438\u0432\u0435\u0442 \u00B0 \U0001F4F7";
    // The size is the 8 header bytes plus two bytes per UTF-16 code unit. The camera character
    // takes two units, and wide.size() counts both of them.
    EXPECT_EQ(var.GetSize(), static_cast<int>(8 + 2 * wide.size()));
    EXPECT_EQ(var.GetCount(), var.GetSize());
    const Bytes raw = RawOf(var);
    ASSERT_EQ(raw.size(), 8 + 2 * wide.size());
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 8), Header("UNICODE\0"));
    // Each code unit is stored low byte first.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(raw[8 + 2 * i], wide[i] & 0xFF) << i;
        EXPECT_EQ(raw[8 + 2 * i + 1], wide[i] >> 8) << i;
    }
    CImiVarExifComment back;
    ASSERT_TRUE(back.FromRaw(raw.data(), static_cast<int>(raw.size()), static_cast<int>(raw.size()), 1));
    // Reading back converts the UTF-16 to UTF-8 and gives the original bytes.
    EXPECT_EQ(back.GetText(), text);

    // Old single-byte text keeps its characters (U+0080..U+00FF).
    CImiVarExifComment latin;
    latin.FromString("caf\xE9", 0);
    const Bytes latinRaw = RawOf(latin);
    // The byte 0xE9, which is not valid UTF-8 here, is stored as the character U+00E9 in one code
    // unit.
    EXPECT_EQ(latinRaw, Concat(Header("UNICODE\0"), Bytes{'c', 0, 'a', 0, 'f', 0, 0xE9, 0}));
    CImiVarExifComment latinBack;
    ASSERT_TRUE(latinBack.FromRaw(latinRaw.data(), 16, 16, 1));
    // Reading back gives the two-byte UTF-8 form of U+00E9, so the text keeps its characters but
    // not its original bytes.
    EXPECT_EQ(latinBack.GetText(), "caf\xC3\xA9");
}

TEST(ExifCommentValue, CompareCopyAndElements)
{
    CImiVarExifComment a;
    a.FromString("apple", 0);
    CImiVarPtr b = new CImiVarExifComment();
    b->FromString("banana", 0);
    EXPECT_LT(a.Compare(b), 0);
    EXPECT_EQ(a.Compare(CImiVarPtr(new CImiVarAscii("banana", 0))), 0);
    int out = 0;
    // Comments offer no element access.
    EXPECT_FALSE(a.GetAt(&out, 0));
    EXPECT_FALSE(a.SetAt('x', 0));
    EXPECT_EQ(TextOf(a, 3), "app");
    CImiVarPtr holder = b;
    a.CopyTo(b);
    EXPECT_EQ(b.Get(), holder.Get());
    EXPECT_EQ(TextOf(*holder), "apple");
    CImiVarPtr undefined = new CImiVarUndefined(1, 0);
    // CopyTo replaces a CImiVarUndefined with a comment, even though both report the undefined
    // type id.
    a.CopyTo(undefined);
    EXPECT_TRUE(IsExactClass<CImiVarExifComment>(undefined));
}

} // namespace
} // namespace ZEVUza

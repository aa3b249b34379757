/*
 * Checks Utf's conversions between UTF-8 and UTF-16 and its byte-level helpers. A table of
 * DecodeCase rows drives one parameterised test: valid sequences of one to four bytes decode to
 * their code points, and a four-byte one becomes a surrogate pair. Every byte outside a valid
 * sequence decodes alone. The other tests cover round trips, repair with ToValidUtf8, replacement
 * of unpaired surrogates, cut points that keep characters whole, and the ASCII check.
 */
#include "platform/Utf.h"

#include <gtest/gtest.h>

namespace {

// One table row: name becomes the generated test's suffix, and utf8 must decode to exactly the
// units of utf16.
struct DecodeCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class Utf8ToUtf16Cases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8ToUtf16Cases, DecodesEveryByte)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(Utf::Utf8ToUtf16(c.utf8), c.utf16);
}

// The final lambda turns each row's name into the test name, so names must stay unique and use
// only letters, digits or underscores. EmbeddedZero builds both strings with explicit lengths so
// the zero is kept and doesn't end the literal.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8ToUtf16Cases,
                         ::testing::Values(DecodeCase{"Empty", "", u""}, DecodeCase{"Ascii", "Canon EOS", u"Canon EOS"},
                                           DecodeCase{"EmbeddedZero", std::string("a\0b", 3),
                                                      std::u16string(u"a\0b", 3)},
                                           DecodeCase{"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", u"\u041F\u0440\u0438"},
                                           DecodeCase{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
                                           DecodeCase{"FourBytesBecomeSurrogates", "\xF0\x9F\x93\xB7", u"\U0001F4F7"},
                                           // Old Latin-1 text: the byte becomes the character of the same number.
                                           DecodeCase{"Latin1", "caf\xE9", u"caf\u00E9"},
                                           // CP1251 "При": every byte that is no valid sequence stands alone.
                                           DecodeCase{"Cp1251", "\xCF\xF0\xE8", u"\u00CF\u00F0\u00E8"},
                                           DecodeCase{"Overlong", "\xC0\xAF", u"\u00C0\u00AF"},
                                           DecodeCase{"EncodedSurrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
                                           DecodeCase{"AboveMaximum", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
                                           DecodeCase{"TruncatedAtEnd", "a\xD0", u"a\u00D0"},
                                           DecodeCase{"LoneContinuation", "\x80z", u"\u0080z"}),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Utf, ValidTextsRoundTripUnchanged)
{
    // Valid text must pass the validity check and survive UTF-8 to UTF-16 to UTF-8 byte for byte.
    // ToValidUtf8 must leave it unchanged.
    for (const std::string text :
         {"", "plain", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xC2\xB0", "\xF0\x9F\x93\xB7 photo"}) {
        EXPECT_TRUE(Utf::IsValidUtf8(text)) << text;
        EXPECT_EQ(Utf::Utf16ToUtf8(Utf::Utf8ToUtf16(text)), text);
        EXPECT_EQ(Utf::ToValidUtf8(text), text);
    }
}

TEST(Utf, InvalidBytesSurviveAsLatin1Characters)
{
    // The literal is split because a hex escape takes every hex digit after it: "\xDFe" would be
    // one escape, not a byte followed by 'e'.
    const std::string latin1 = "Stra\xDF"
                               "e \xB0";
    EXPECT_FALSE(Utf::IsValidUtf8(latin1));
    // Each stray byte becomes the code point of the same value and is re-encoded as two bytes:
    // 0xDF gives U+00DF, written as 110 00011 10 011111, that is C3 9F.
    const std::string repaired = Utf::Utf16ToUtf8(Utf::Utf8ToUtf16(latin1));
    EXPECT_EQ(repaired, "Stra\xC3\x9F"
                        "e \xC2\xB0");
    // ToValidUtf8 must match the round trip, and its output must now count as valid UTF-8.
    EXPECT_EQ(Utf::ToValidUtf8(latin1), repaired);
    EXPECT_TRUE(Utf::IsValidUtf8(repaired));
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacter)
{
    // A high surrogate with no low one after it becomes U+FFFD (EF BF BD in UTF-8), and the
    // following unit still converts normally.
    EXPECT_EQ(Utf::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    std::u16string trailing = u"x";
    // A low surrogate alone at the end of the text gets the same replacement.
    trailing.push_back(char16_t(0xDC00));
    EXPECT_EQ(Utf::Utf16ToUtf8(trailing), "x\xEF\xBF\xBD");
}

TEST(Utf, CutPointNeverSplitsACharacter)
{
    // a, П (2 bytes), € (3 bytes), an invalid byte, b
    const std::string text = "a\xD0\x9F\xE2\x82\xAC\xFF"
                             "b";
    struct Case {
        std::size_t max;
        std::size_t cut;
    };
    // Each case expects the largest character boundary not above max. A max of 2 falls inside the
    // sequence at 1 to 2, so the cut is 1. A max of 4 or 5 falls inside 3 to 5, giving 3. The
    // invalid byte counts as a character of its own, so 7 is a boundary. A max of 100 is clamped
    // to the size 8.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 3}, Case{4, 3}, Case{5, 3}, Case{6, 6}, Case{7, 7},
                         Case{8, 8}, Case{100, 8}}) {
        EXPECT_EQ(Utf::CutPoint(text, c.max), c.cut) << "max " << c.max;
    }
    EXPECT_TRUE(Utf::IsBoundary(text, 3));
    EXPECT_FALSE(Utf::IsBoundary(text, 2));
    EXPECT_FALSE(Utf::IsBoundary(text, 5));
    // CharLength is the byte count of the character starting at the offset: 2 at offset 1, 1 for
    // the invalid byte at 6, and 0 at the end of the text.
    EXPECT_EQ(Utf::CharLength(text, 1), 2u);
    EXPECT_EQ(Utf::CharLength(text, 6), 1u);
    EXPECT_EQ(Utf::CharLength(text, 8), 0u);
}

TEST(Utf, IsAscii)
{
    // The empty string counts as ASCII. Any byte of 0x80 or above makes text non-ASCII, whether it
    // begins valid UTF-8 or stands alone.
    EXPECT_TRUE(Utf::IsAscii("Hello, world"));
    EXPECT_TRUE(Utf::IsAscii(""));
    EXPECT_FALSE(Utf::IsAscii("caf\xC3\xA9"));
    EXPECT_FALSE(Utf::IsAscii("\x80"));
}

} // namespace

#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"
#include "platform/HResult.h"

#include <gtest/gtest.h>
#include <cstdio>

#include <algorithm>
#include <vector>

namespace ZEVUza {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RawOf(const CImiVar& var, int byteOrder)
{
    Bytes raw(static_cast<std::size_t>(var.GetSize()));
    EXPECT_TRUE(var.ToRaw(raw.data(), static_cast<int>(raw.size()), byteOrder));
    return raw;
}

std::string TextOf(const CImiVar& var, int maxItems = 0)
{
    std::string text = "<unset>";
    var.ToString(text, maxItems);
    return text;
}

// One row per class: a text as the user types it, the canonical text it reads
// back as, and the raw forms in both byte orders.
struct RoundTripCase {
    const char* name;
    EImiVarType type;
    const char* input;
    const char* text;
    int count;
    Bytes little;
    Bytes big;
};

class NumericRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(NumericRoundTrip, TextElementsAndRawAgree)
{
    const RoundTripCase& c = GetParam();
    CImiVarPtr var = CreateVarForType(CImiVarType(c.type));
    ASSERT_TRUE(var);
    ASSERT_TRUE(var->FromString(c.input, 0));
    EXPECT_TRUE(var->IsValid());
    EXPECT_EQ(var->GetCount(), c.count);
    EXPECT_EQ(var->GetSize(), static_cast<int>(c.little.size()));
    EXPECT_EQ(TextOf(*var), c.text);
    EXPECT_EQ(RawOf(*var, boLittleEndian), c.little);
    EXPECT_EQ(RawOf(*var, boBigEndian), c.big);

    // Too small a buffer, or none, is refused.
    Bytes small(c.little.size() - 1);
    EXPECT_FALSE(var->ToRaw(small.data(), static_cast<int>(small.size()), boLittleEndian));
    EXPECT_FALSE(var->ToRaw(nullptr, 100, boLittleEndian));

    for (const int order : {int(boLittleEndian), int(boBigEndian)}) {
        const Bytes& raw = order == boBigEndian ? c.big : c.little;
        CImiVarPtr back = CreateVarForType(CImiVarType(c.type));
        ASSERT_TRUE(back->FromRaw(raw.data(), static_cast<int>(raw.size()), c.count, order));
        EXPECT_EQ(TextOf(*back), c.text) << "byte order " << order;
        EXPECT_EQ(back->Compare(var), 0);
        // Too few bytes for the count: refused, contents kept.
        EXPECT_FALSE(back->FromRaw(raw.data(), static_cast<int>(raw.size()) - 1, c.count, order));
        EXPECT_FALSE(back->FromRaw(nullptr, 100, 1, order));
        EXPECT_EQ(TextOf(*back), c.text);
    }

    // A clone is an independent copy of the same class.
    CImiVarPtr clone = var->Clone();
    EXPECT_NE(clone.Get(), var.Get());
    EXPECT_EQ(clone->GetClassInfo(), var->GetClassInfo());
    EXPECT_EQ(clone->RefCount(), 1);
    EXPECT_EQ(TextOf(*clone), c.text);
    EXPECT_EQ(clone->GetTypeId(), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, NumericRoundTrip,
    ::testing::Values(RoundTripCase{"Byte", itByte, "1, 2 255", "1 2 255", 3, {1, 2, 255}, {1, 2, 255}},
                      RoundTripCase{"Short", itUShort, "258\t513", "258 513", 2, {2, 1, 1, 2}, {1, 2, 2, 1}},
                      RoundTripCase{"Long",
                                    itULong,
                                    "16909060 4294967295",
                                    "16909060 4294967295",
                                    2,
                                    {4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF},
                                    {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}},
                      RoundTripCase{"SLong",
                                    itSLong,
                                    "-2 016",
                                    "-2 16",
                                    2,
                                    {0xFE, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0},
                                    {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0x10}},
                      RoundTripCase{
                          "Undefined", itUndefined, "41 ff 0", "41 FF  0", 3, {0x41, 0xFF, 0}, {0x41, 0xFF, 0}},
                      // Every pair prints as it is stored, 0/0 as "<infinite>": all
                      // read back unchanged.
                      RoundTripCase{"Rational",
                                    itURational,
                                    "300/100\n5/0 <infinite>",
                                    "300/100 5/0 <infinite>",
                                    3,
                                    {0x2C, 1, 0, 0, 100, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {0, 0, 1, 0x2C, 0, 0, 0, 100, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      RoundTripCase{"SRational",
                                    itSRational,
                                    "-6/4 1/0",
                                    "-6/4 1/0",
                                    2,
                                    {0xFA, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
                                    {0xFF, 0xFF, 0xFF, 0xFA, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(NumericValues, CutListsAndCountLimits)
{
    CImiVarShort var;
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += std::to_string(i) + " ";
    }
    ASSERT_TRUE(var.FromString(text, 0));
    ASSERT_EQ(var.GetCount(), 20);
    std::string shortText;
    ASSERT_TRUE(var.ToShortString(shortText));
    EXPECT_EQ(shortText, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15  ...");
    const std::string all = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19";
    EXPECT_EQ(TextOf(var, 0), all);
    EXPECT_EQ(TextOf(var, 20), all);
    EXPECT_EQ(TextOf(var, 25), all);
    EXPECT_EQ(TextOf(var, 1), "0  ...");

    // Tokens overwrite from the front; maxItems is how many a text may hold:
    // a longer list is refused whole, never cut.
    CImiVarShort three;
    ASSERT_TRUE(three.FromString("7 8 9", 0));
    ASSERT_TRUE(three.FromString("1, 2", 0));
    EXPECT_EQ(TextOf(three), "1 2 9");
    ASSERT_TRUE(three.FromString("7 8 9", 0));
    ASSERT_TRUE(three.FromString("1", 1));
    EXPECT_EQ(TextOf(three), "1 8 9");
    EXPECT_FALSE(three.FromString("4, 5", 1));
    EXPECT_EQ(TextOf(three), "1 8 9");

    CImiVarRational rationals(20, 1, 2);
    std::string rationalText;
    ASSERT_TRUE(rationals.ToShortString(rationalText));
    EXPECT_EQ(std::count(rationalText.begin(), rationalText.end(), '/'), 16);
    EXPECT_EQ(rationalText.substr(rationalText.size() - 5), "  ...");
}

TEST(NumericValues, EmptyValuesAreInvalidAndPrintNothing)
{
    for (const EImiVarType type : {itByte, itUShort, itULong, itSLong, itUndefined, itURational, itSRational}) {
        CImiVarPtr var = CreateVarForType(CImiVarType(type));
        EXPECT_FALSE(var->IsValid()) << type;
        std::string out = "kept";
        EXPECT_FALSE(var->ToString(out, 0)) << type;
        EXPECT_FALSE(var->ToShortString(out)) << type;
        EXPECT_EQ(out, "kept");
        Bytes raw(1, 0xAA);
        EXPECT_TRUE(var->ToRaw(raw.data(), 0, boLittleEndian)) << type;
        EXPECT_EQ(raw[0], 0xAA);
        // Nothing to read: the value stays empty.
        EXPECT_FALSE(var->FromString("", 0)) << type;
        EXPECT_FALSE(var->FromString("letters only", 0)) << type;
        EXPECT_EQ(var->GetCount(), 0);
    }
}

TEST(NumericValues, NumbersAreReadWholeOrTheTextIsRefused)
{
    struct Case {
        const char* name;
        EImiVarType type;
        const char* input;
        const char* text; // "" when refused
    };
    const Case cases[] = {
        {"list with blanks, commas, tabs and line ends", itByte, "  ,, 4,\t\n5\r\n", "4 5"},
        {"largest short", itUShort, "65535", "65535"},
        {"leading zeros are decimal", itSLong, "017 -5 +7", "17 -5 7"},
        {"signed range", itSLong, "-2147483648 2147483647", "-2147483648 2147483647"},
        {"largest long", itULong, "4294967295", "4294967295"},
        {"pairs", itURational, "300/1 <infinite> 5/0", "300/1 <infinite> 5/0"},
        {"signed pair", itSRational, "-6/4", "-6/4"},
        // Too large for the element: refused, never cut (65537 is no 1).
        {"short beyond its range", itUShort, "65537", ""},
        {"byte beyond its range in a list", itByte, "7 256", ""},
        {"long beyond 32 bits", itULong, "4294967296", ""},
        {"signed beyond 32 bits", itSLong, "2147483648", ""},
        // A minus sign is no unsigned number (the C scan wrapped it).
        {"minus one unsigned", itULong, "-1", ""},
        {"minus one byte", itByte, "-1", ""},
        // Text after the number: the whole text is refused.
        {"letters after digits", itULong, "12abc 7", ""},
        {"decimal point in an integer", itUShort, "3.9", ""},
        {"exponent in an integer", itULong, "4e+06", ""},
        {"word in a list", itULong, "5 x 7", ""},
        // Other notations: hexadecimal is not read as decimal numbers are.
        {"hexadecimal unsigned", itUShort, "0x10", ""},
        {"hexadecimal signed", itSLong, "0x1F", ""},
        {"lone sign", itSLong, "-", ""},
        {"number as a rational", itURational, "72", ""},
        {"pair with a token after it", itURational, "1/2 3 4/5", ""},
        {"pair with blanks", itURational, "1 / 2", ""},
        {"pair with a decimal", itURational, "2.8/1", ""},
        {"pair with letters", itURational, "300/1dpi", ""},
        {"hexadecimal pair", itSRational, "-0x10/4", ""},
        {"unsigned pair with a sign", itURational, "-1/2", ""},
        {"pair beyond 32 bits", itURational, "4294967296/1", ""},
        {"pair far beyond 64 bits", itURational, "99999999999999999999/1", ""},
        {"signed pair beyond 32 bits", itSRational, "1/2147483648", ""},
        // No number at all.
        {"empty text", itUShort, "", ""},
        {"blanks", itSLong, "  \t ", ""},
        {"comma alone", itURational, ",", ""},
        {"separators only", itUndefined, " ,\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImiVarPtr var = CreateVarForType(CImiVarType(c.type));
        const bool ok = var->FromString(c.input, 0);
        EXPECT_EQ(ok, c.text[0] != 0) << c.input;
        EXPECT_EQ(ok ? TextOf(*var) : std::string(), c.text) << c.input;
        // A refused text leaves a value that held something as it was.
        if (!ok) {
            CImiVarPtr held = CreateVarForType(CImiVarType(c.type));
            ASSERT_TRUE(held->FromString(c.type == itURational || c.type == itSRational ? "9/1 8/1" : "9 8", 0));
            const std::string before = TextOf(*held);
            EXPECT_FALSE(held->FromString(c.input, 0));
            EXPECT_EQ(TextOf(*held), before);
        }
    }
    // A fresh fixed-count value keeps the elements after the last number.
    CImiVarByte version(4, 0);
    ASSERT_TRUE(version.FromString("3", 0));
    EXPECT_EQ(TextOf(version), "3 0 0 0");
    CImiVarRational fixed(3, 0, 1);
    ASSERT_TRUE(fixed.FromString("5/1", 0));
    EXPECT_EQ(TextOf(fixed), "5/1 0/1 0/1");
    // A text without a number leaves a value that holds elements as it was
    // and answers false: the zeros a fixed count starts with are no value
    // anybody typed.
    for (CImiVarPtr held :
         {CImiVarPtr(new CImiVarByte(1, 9)), CImiVarPtr(new CImiVarShort(1, 9)), CImiVarPtr(new CImiVarLong(1, 9)),
          CImiVarPtr(new CImiVarSLong(1, 9)), CImiVarPtr(new CImiVarUndefined(1, 9)),
          CImiVarPtr(new CImiVarRational(1, 9, 1)), CImiVarPtr(new CImiVarSRational(1, 9, 1))}) {
        const std::string before = TextOf(*held);
        for (const char* blank : {"", " ", ",", " , \t\r\n"}) {
            EXPECT_FALSE(held->FromString(blank, 0)) << held->GetTypeId() << " \"" << blank << "\"";
            EXPECT_FALSE(held->FromString(blank, 1)) << held->GetTypeId() << " \"" << blank << "\"";
            EXPECT_EQ(TextOf(*held), before);
        }
    }
    // A refused text changes nothing, also in a fixed-count value (a Long
    // 77240 read back as a Short used to become 11704).
    CImiVarShort model(1, 7);
    EXPECT_FALSE(model.FromString("77240", 0));
    EXPECT_EQ(TextOf(model), "7");
}

TEST(NumericValues, UnsignedRationalsReduceAsUnsignedNumbers)
{
    // The text form is the pair as stored, so that it reads back as the same
    // bytes; the display reduces it.
    CImiVarRational var(1, 3000000000u, 1000u);
    EXPECT_EQ(TextOf(var), "3000000000/1000");
    std::string shown;
    ASSERT_TRUE(var.ToShortString(shown));
    EXPECT_EQ(shown, "3000000/1");
    // The stored pair is not changed by printing.
    CImiRational r;
    var.GetRationalAt(r, 0);
    EXPECT_EQ(r, CImiRational(3000000000u, 1000u));
}

TEST(NumericValues, ElementAccess)
{
    CImiVarLong longs(2, 0);
    ASSERT_TRUE(longs.SetAt(-1, 0));
    int out = 0;
    ASSERT_TRUE(longs.GetAt(&out, 0));
    EXPECT_EQ(out, -1); // 4294967295 comes out negative
    EXPECT_FALSE(longs.GetAt(&out, 2));
    EXPECT_FALSE(longs.SetAt(1, 2));
    EXPECT_EQ(longs.GetCount(), 2);

    CImiVarShort shorts(1, 0);
    ASSERT_TRUE(shorts.SetAt(65537, 0));
    shorts.GetAt(&out, 0);
    EXPECT_EQ(out, 1);
    CImiVarByte bytes(1, 200);
    bytes.GetAt(&out, 0);
    EXPECT_EQ(out, 200);
    CImiVarSLong slongs(1, -7);
    slongs.GetAt(&out, 0);
    EXPECT_EQ(out, -7);

    for (CImiVar* var : std::initializer_list<CImiVar*>{&longs, &shorts, &bytes, &slongs}) {
        try {
            var->GetAt(&out, -1);
            ADD_FAILURE() << "no exception";
        } catch (const HResultException& e) {
            EXPECT_EQ(e.Code(), E_INVALIDARG);
        }
        EXPECT_THROW(var->SetAt(0, -1), HResultException);
    }

    // The rationals have no int elements.
    CImiVarRational rationals(2, 1, 2);
    EXPECT_FALSE(rationals.GetAt(&out, 0));
    EXPECT_FALSE(rationals.SetAt(1, 0));
    CImiRational r;
    rationals.GetRationalAt(r, 1);
    EXPECT_EQ(r, CImiRational(1, 2));
    EXPECT_THROW(rationals.GetRationalAt(r, 2), HResultException);
    EXPECT_TRUE(rationals.SetRationalAt(CImiRational(5, 6), 1));
    EXPECT_FALSE(rationals.SetRationalAt(CImiRational(5, 6), 2));
    EXPECT_EQ(TextOf(rationals), "1/2 5/6");
    rationals.Fill(3, CImiRational(0, 1));
    EXPECT_EQ(TextOf(rationals), "0/1 0/1 0/1");
    rationals.Fill(0, CImiRational(0, 1));
    EXPECT_EQ(rationals.GetCount(), 0);

    // The rational helpers reach both rational classes through their shared base.
    CImiVarSRational signedValue(1, -1, 3);
    ASSERT_NE(AsRationalArray(&signedValue), nullptr);
    AsRationalArray(&signedValue)->GetRationalAt(r, 0);
    EXPECT_EQ(r.SignedNumerator(), -1);
    EXPECT_EQ(AsRationalArray(&longs), nullptr);
}

TEST(NumericValues, ConstructorsAndSetBytes)
{
    const std::uint8_t data[] = {9, 8, 7};
    EXPECT_EQ(TextOf(CImiVarByte(data, 3)), "9 8 7");
    EXPECT_EQ(TextOf(CImiVarByte(nullptr, 2)), "0 0");
    EXPECT_EQ(CImiVarByte(data, 0).GetCount(), 0);
    EXPECT_EQ(CImiVarShort(-3, 1).GetCount(), 0);
    EXPECT_EQ(TextOf(CImiVarSRational(2, -1, 2)), "-1/2 -1/2");

    CImiVarUndefined undefined;
    undefined.SetBytes(data, 3);
    EXPECT_EQ(TextOf(undefined), " 9  8  7");
    undefined.SetBytes(nullptr, 2);
    EXPECT_EQ(TextOf(undefined), " 0  0");
}

// The text of an undefined value was written in hexadecimal but read in
// decimal, never grew, and answered TRUE when it had read nothing.
TEST(NumericValues, UndefinedReadsBackTheHexadecimalItWrites)
{
    CImiVarUndefined written;
    const std::uint8_t data[] = {5, 30, 0xAB};
    written.SetBytes(data, 3);
    const std::string text = TextOf(written);
    EXPECT_EQ(text, " 5 1E AB");
    // Every byte as printf's "%2X" writes it.
    for (unsigned byte = 0; byte < 256; ++byte) {
        char expected[4];
        std::snprintf(expected, sizeof expected, "%2X", byte);
        EXPECT_EQ(TextOf(CImiVarUndefined(1, static_cast<std::uint8_t>(byte))), expected);
    }

    // Into an empty value: it grows.
    CImiVarUndefined read;
    ASSERT_TRUE(read.FromString(text, 0));
    EXPECT_EQ(read.GetItems(), (std::vector<std::uint8_t>{5, 30, 0xAB}));

    // Overwrites from the front and keeps the rest.
    CImiVarUndefined longer(5, 0xEE);
    ASSERT_TRUE(longer.FromString("01 2", 0));
    EXPECT_EQ(longer.GetItems(), (std::vector<std::uint8_t>{1, 2, 0xEE, 0xEE, 0xEE}));
    ASSERT_TRUE(longer.FromString("aa bb", 2));
    EXPECT_EQ(longer.GetItems(), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xEE, 0xEE, 0xEE}));
    EXPECT_FALSE(longer.FromString("01 02 03", 2));

    // A bad token: FALSE and nothing changed.
    for (const char* bad : {"5 ZZ", "100", "1 -1", "0x10", "1G"}) {
        CImiVarUndefined value(2, 7);
        EXPECT_FALSE(value.FromString(bad, 0)) << bad;
        EXPECT_EQ(value.GetItems(), (std::vector<std::uint8_t>{7, 7})) << bad;
    }
    // Nothing read into an empty value: FALSE.
    CImiVarUndefined empty;
    EXPECT_FALSE(empty.FromString("", 0));
    EXPECT_FALSE(empty.FromString(" , ", 0));
}

TEST(NumericValues, CopyToKeepsAnExactDestinationAndReplacesAnyOther)
{
    CImiVarPtr source = new CImiVarShort(2, 9);

    CImiVarPtr otherClass = new CImiVarLong(1, 1);
    CImiVar* oldObject = otherClass.Get();
    CImiVarPtr keepAlive = oldObject;
    source->CopyTo(otherClass);
    EXPECT_NE(otherClass.Get(), oldObject);
    EXPECT_TRUE(IsExactClass<CImiVarShort>(otherClass));
    EXPECT_EQ(TextOf(*otherClass), "9 9");
    EXPECT_EQ(TextOf(*keepAlive), "1");

    CImiVarPtr sameClass = new CImiVarShort(5, 1);
    CImiVarPtr holder = sameClass;
    source->CopyTo(sameClass);
    EXPECT_EQ(sameClass.Get(), holder.Get());
    EXPECT_EQ(TextOf(*holder), "9 9");

    CImiVarPtr empty;
    source->CopyTo(empty);
    ASSERT_TRUE(empty);
    EXPECT_EQ(TextOf(*empty), "9 9");

    // Same storage, other class: a Rational does not take an SRational in place.
    CImiVarPtr rational = new CImiVarRational(1, 1, 2);
    CImiVarSRational(1, -1, 2).CopyTo(rational);
    EXPECT_TRUE(IsExactClass<CImiVarSRational>(rational));

    CImiVarPtr undefinedTarget = new CImiVarUndefined(1, 1);
    CImiVarPtr undefinedHolder = undefinedTarget;
    CImiVarByte(2, 3).CopyTo(undefinedTarget);
    EXPECT_TRUE(IsExactClass<CImiVarByte>(undefinedTarget));
    EXPECT_EQ(TextOf(*undefinedHolder), " 1");

    // Every class copies into its own kind in place.
    for (const EImiVarType type : {itByte, itUShort, itULong, itSLong, itUndefined, itURational, itSRational}) {
        CImiVarPtr a = CreateVarForType(CImiVarType(type));
        ASSERT_TRUE(a->FromString(type == itURational || type == itSRational ? "3/4 1/2" : "3 4", 0));
        CImiVarPtr b = CreateVarForType(CImiVarType(type));
        CImiVar* bObject = b.Get();
        a->CopyTo(b);
        EXPECT_EQ(b.Get(), bObject) << type;
        EXPECT_EQ(TextOf(*b), TextOf(*a)) << type;
    }
}

TEST(NumericValues, CompareAcrossClasses)
{
    const CImiVarShort five(1, 5);
    EXPECT_EQ(five.Compare(CImiVarPtr(new CImiVarLong(1, 7))), -2);
    EXPECT_EQ(five.Compare(CImiVarPtr(new CImiVarByte(1, 5))), 0);
    EXPECT_EQ(five.Compare(CImiVarPtr(new CImiVarRational(1, 7, 1))), 1);
    EXPECT_EQ(five.Compare(CImiVarPtr(new CImiVarAscii())), 1);
    EXPECT_EQ(five.Compare(CImiVarPtr(new CImiVarAscii("0", 0))), -43);
    EXPECT_EQ(five.Compare(nullptr), 1);

    const CImiVarSLong minusTwo(1, -2);
    EXPECT_EQ(minusTwo.Compare(CImiVarPtr(new CImiVarSLong(1, 3))), -5);
    EXPECT_EQ(minusTwo.Compare(CImiVarPtr(new CImiVarLong(1, 3))), 1); // other type id

    const CImiVarRational half(1, 1, 2);
    EXPECT_EQ(half.Compare(CImiVarPtr(new CImiVarRational(1, 3, 4))), -1);
    EXPECT_EQ(half.Compare(CImiVarPtr(new CImiVarRational(1, 2, 4))), 0);
    EXPECT_EQ(half.Compare(CImiVarPtr(new CImiVarRational(1, 1, 4))), 1);
    EXPECT_EQ(half.Compare(CImiVarPtr(new CImiVarSRational(1, 1, 4))), 1); // other class
    const CImiVarSRational minusHalf(1, -1, 2);
    EXPECT_EQ(minusHalf.Compare(CImiVarPtr(new CImiVarSRational(1, 1, 4))), -1);

    // Extreme elements do not overflow the difference.
    const CImiVarSLong lowest(1, -2147483647 - 1);
    EXPECT_LT(lowest.Compare(CImiVarPtr(new CImiVarSLong(1, 1))), 0);
    EXPECT_GT(CImiVarSLong(1, 2147483647).Compare(CImiVarPtr(new CImiVarSLong(1, -1))), 0);
}

// Comparing a value without elements threw E_INVALIDARG, so sorting a file
// list with an empty numeric value in a column threw: an empty value now
// sorts first and Compare never throws.
TEST(NumericValues, CompareOfEmptyValuesNeverThrowsAndSortsThemFirst)
{
    for (const EImiVarType type : {itByte, itUShort, itULong, itSLong, itUndefined, itURational, itSRational}) {
        SCOPED_TRACE(type);
        CImiVarPtr empty = CreateVarForType(CImiVarType(type));
        CImiVarPtr otherEmpty = CreateVarForType(CImiVarType(type));
        CImiVarPtr full = CreateVarForType(CImiVarType(type));
        ASSERT_TRUE(full->FromString(type == itURational || type == itSRational ? "1/2" : "1", 0));
        int result = 99;
        EXPECT_NO_THROW(result = empty->Compare(full));
        EXPECT_LT(result, 0);
        EXPECT_NO_THROW(result = full->Compare(empty));
        EXPECT_GT(result, 0);
        EXPECT_NO_THROW(result = empty->Compare(otherEmpty));
        EXPECT_EQ(result, 0);
        EXPECT_NO_THROW(empty->Compare(nullptr));
    }

    // A column of mixed values sorts without throwing, empty ones first.
    std::vector<CImiVarPtr> column = {new CImiVarShort(1, 7), new CImiVarShort(), new CImiVarShort(1, 2),
                                      new CImiVarShort(), new CImiVarShort(1, 5)};
    EXPECT_NO_THROW(std::sort(column.begin(), column.end(),
                              [](const CImiVarPtr& a, const CImiVarPtr& b) { return a->Compare(b) < 0; }));
    std::vector<std::string> texts;
    for (const CImiVarPtr& v : column) {
        texts.push_back(v->IsValid() ? TextOf(*v) : "");
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"", "", "2", "5", "7"}));
}

} // namespace
} // namespace ZEVUza

namespace ZEVUza {
namespace {

TEST(NumericValues, RawInputOfBadSizesIsRefused)
{
    const std::uint8_t data[16] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0};
    for (const EImiVarType type : {itByte, itUShort, itULong, itSLong, itUndefined, itURational, itSRational}) {
        SCOPED_TRACE(type);
        CImiVarPtr var = CreateVarForType(CImiVarType(type));
        ASSERT_TRUE(var->FromRaw(data, 16, 1, boLittleEndian));
        const std::string before = var->ToStringValue();
        EXPECT_FALSE(var->FromRaw(data, 16, -1, boLittleEndian));
        EXPECT_FALSE(var->FromRaw(data, -8, 1, boLittleEndian));
        EXPECT_FALSE(var->FromRaw(data, 16, 0x7FFFFFFF, boLittleEndian));
        EXPECT_EQ(var->ToStringValue(), before);
        // Zero elements: the value becomes empty.
        EXPECT_TRUE(var->FromRaw(data, 0, 0, boLittleEndian));
        EXPECT_EQ(var->GetCount(), 0);
    }
}

} // namespace
} // namespace ZEVUza

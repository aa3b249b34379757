/*
 * Checks the type-id layer under the value classes. It covers the size, name and validity of each
 * EImiVarType, lookup by name, the mapping to and from exiv2 type numbers, the factories that turn
 * a type id into a value object, and the class records that link each value class to CImiVar.
 * kTypes is the reference table for ids 0 through 18 and a few large ids, while the factory tests
 * hold their own expected class names.
 */
#include "metadata/ImiVar.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ZEVUza {
namespace {

struct TypeCase {
    int id;
    const char* name; // null: no name
    // Bytes per element, 0 for ids that are not valid.
    int size;
    bool valid;
};

// Ids 0, 6 and 8 have placeholder names but are not valid. The ids from 14 up have no name at all,
// and 11 and 12 differ in size (8 and 11).
const TypeCase kTypes[] = {
    {0, "invalid0", 0, false},  {1, "byte", 1, true},         {2, "ascii", 1, true},      {3, "ushort", 2, true},
    {4, "ulong", 4, true},      {5, "urational", 8, true},    {6, "invalid6", 0, false},  {7, "undefined", 1, true},
    {8, "invalid8", 0, false},  {9, "slong", 4, true},        {10, "srational", 8, true}, {11, "iptcdate", 8, true},
    {12, "iptctime", 11, true}, {13, "sysdatetime", 8, true}, {14, nullptr, 0, false},    {15, nullptr, 0, false},
    {16, nullptr, 0, false},    {17, nullptr, 0, false},      {18, nullptr, 0, false},    {255, nullptr, 0, false},
    {65535, nullptr, 0, false},
};

TEST(ValueTypes, TableOfSizesNamesAndValidity)
{
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.id);
        const auto id = static_cast<EImiVarType>(c.id);
        EXPECT_EQ(ImiTypeSize(id), c.size);
        EXPECT_EQ(IsValidImiType(id), c.valid);
        // The pointer overload must agree with the value overload. A null pointer is checked below
        // and counts as not valid.
        EXPECT_EQ(IsValidImiType(&id), c.valid);
        EXPECT_EQ(CImiVarType(id).IsValid(), c.valid);
        if (c.name != nullptr) {
            EXPECT_STREQ(CImiVarType(id).GetName(), c.name);
            // itFloat is not in the table, so a lookup that fails to write shows up as a mismatch.
            EImiVarType found = itFloat;
            ASSERT_TRUE(ImiTypeFromName(c.name, &found));
            EXPECT_EQ(found, id);
        } else {
            EXPECT_STREQ(CImiVarType(id).GetName(), "");
        }
    }
    EXPECT_FALSE(IsValidImiType(nullptr));
}

TEST(ValueTypes, NamesAreExactAndCaseSensitive)
{
    EImiVarType out = itFloat;
    EXPECT_TRUE(ImiTypeFromName("ulong", &out));
    EXPECT_EQ(out, itULong);
    out = itFloat;
    // A failed lookup must leave the output untouched. Names match only in their exact spelling,
    // with no case folding and no surrounding spaces.
    for (const char* name : {"ULONG", "float", "double", "", "ulong ", "xmptext"}) {
        EXPECT_FALSE(ImiTypeFromName(name, &out)) << name;
        EXPECT_EQ(out, itFloat) << name;
    }
    EXPECT_FALSE(ImiTypeFromName(nullptr, &out));
}

TEST(ValueTypes, ExivTypeMapBothWays)
{
    struct Pair {
        int exiv;
        int id;
    };
    // Ids 1 to 10 map to the same exiv2 numbers, while 0, 11 and 12 map to larger ones. Each pair
    // is checked in both directions.
    for (const Pair p : {Pair{0x1FFFE, 0}, Pair{1, 1}, Pair{2, 2}, Pair{3, 3}, Pair{4, 4}, Pair{5, 5}, Pair{6, 6},
                         Pair{7, 7}, Pair{8, 8}, Pair{9, 9}, Pair{10, 10}, Pair{0x10001, 11}, Pair{0x10002, 12}}) {
        EImiVarType id = itFloat;
        ASSERT_TRUE(ImiTypeFromExivType(p.exiv, &id)) << p.exiv;
        EXPECT_EQ(id, p.id);
        int exiv = -1;
        ASSERT_TRUE(ExivTypeFromImiType(static_cast<EImiVarType>(p.id), &exiv)) << p.id;
        EXPECT_EQ(exiv, p.exiv);
    }
    EImiVarType id = itFloat;
    // tiffFloat, tiffDouble, tiffIfd, xmpText and the like have no id.
    for (int exiv : {0, 11, 12, 13, 0x10000, 0x10003, 0x10004, 0x1FFFF}) {
        EXPECT_FALSE(ImiTypeFromExivType(exiv, &id)) << exiv;
    }
    EXPECT_EQ(id, itFloat);
    int exiv = -1;
    // The ids from 13 up have no exiv2 number, and a failed mapping leaves the output at -1.
    for (int bad : {13, 14, 15, 16, 17, 18}) {
        EXPECT_FALSE(ExivTypeFromImiType(static_cast<EImiVarType>(bad), &exiv)) << bad;
    }
    EXPECT_EQ(exiv, -1);
}

// The class record's name of what the factory made, or "" for null.
std::string ClassOf(const CImiVarPtr& var)
{
    return var ? var->GetClassInfo()->name : "";
}

TEST(ValueFactory, EveryTypeIdGivesItsClassOrNull)
{
    struct Case {
        int id;
        const char* className;
    };
    // Ids 0, 6, 8 and 14 give no object, even though 15 and 16 do. The date ids 11 to 13 are
    // checked in the next test.
    const Case cases[] = {
        {0, ""},
        {1, "ZEVUza::CImiVarByte"},
        {2, "ZEVUza::CImiVarAscii"},
        {3, "ZEVUza::CImiVarShort"},
        {4, "ZEVUza::CImiVarLong"},
        {5, "ZEVUza::CImiVarRational"},
        {6, ""},
        {7, "ZEVUza::CImiVarUndefined"},
        {8, ""},
        {9, "ZEVUza::CImiVarSLong"},
        {10, "ZEVUza::CImiVarSRational"},
        {14, ""},
        {15, "ZEVUza::CImiVarXmpText"},
        {16, "ZEVUza::CImiVarXmpArray"},
        {17, ""},
        {18, ""},
        {19, ""},
        {1000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CImiVarPtr var = CreateVarForType(CImiVarType(static_cast<EImiVarType>(c.id)));
        EXPECT_EQ(ClassOf(var), c.className);
        if (var) {
            // The factory hands back its object with a single reference, the one held by the
            // returned CImiVarPtr.
            EXPECT_EQ(var->RefCount(), 1);
            EXPECT_EQ(var->GetTypeId(), c.id);
            EXPECT_TRUE(var->IsKindOf(&CImiVar::s_classInfo));
            EXPECT_EQ(var->GetClassInfo()->base, &CImiVar::s_classInfo);
            // Empty: no elements, an empty text.
            EXPECT_EQ(var->GetCount(), 0);
            EXPECT_EQ(var->GetSize(), 0);
        }
    }
}

TEST(ValueFactory, DateIdsAreTheDateClassesShare)
{
    struct Case {
        EImiVarType id;
        const char* className;
    };
    for (const Case c : {Case{itIptcDate, "ZEVUza::CImiVarIptcDate"}, Case{itIptcTime, "ZEVUza::CImiVarIptcTime"},
                         Case{itSysDateTime, "ZEVUza::CImiVarSysDateTime"}}) {
        const CImiVarPtr var = CreateVarForType(CImiVarType(c.id));
        // The general factory must agree with the date factory, which gives null for a non-date id
        // such as itByte.
        const CImiVarPtr direct = CreateDateVarForType(c.id);
        EXPECT_EQ(static_cast<bool>(var), static_cast<bool>(direct));
        if (var) {
            EXPECT_EQ(ClassOf(var), c.className);
            EXPECT_EQ(var->GetTypeId(), c.id);
            // A fresh date value has one element, while fresh values of the other classes have
            // none.
            EXPECT_EQ(var->GetCount(), 1);
        }
    }
    EXPECT_FALSE(CreateDateVarForType(itByte));
}

TEST(ValueClasses, EveryRecordHangsDirectlyBelowCImiVar)
{
    const CImiClassInfo* records[] = {
        &CImiVarByte::s_classInfo,      &CImiVarShort::s_classInfo,       &CImiVarLong::s_classInfo,
        &CImiVarSLong::s_classInfo,     &CImiVarRational::s_classInfo,    &CImiVarSRational::s_classInfo,
        &CImiVarUndefined::s_classInfo, &CImiVarAscii::s_classInfo,       &CImiVarXmpText::s_classInfo,
        &CImiVarXmpArray::s_classInfo,  &CImiVarExifComment::s_classInfo,
    };
    for (const CImiClassInfo* record : records) {
        EXPECT_EQ(record->base, &CImiVar::s_classInfo) << record->name;
        // Every record name starts with the 15 characters "ZEVUza::CImiVar".
        EXPECT_EQ(std::strncmp(record->name, "ZEVUza::CImiVar", 15), 0) << record->name;
    }
    // CImiVar itself sits directly below the reference-counting base record.
    EXPECT_EQ(CImiVar::s_classInfo.base, &CImiRefCounted::s_classInfo);
    EXPECT_STREQ(CImiVar::s_classInfo.name, "ZEVUza::CImiVar");
    // The comment stores like undefined but is no CImiVarUndefined.
    CImiVarPtr comment = new CImiVarExifComment();
    EXPECT_EQ(comment->GetTypeId(), itUndefined);
    EXPECT_FALSE(IsExactClass<CImiVarUndefined>(comment));
}

} // namespace
} // namespace ZEVUza

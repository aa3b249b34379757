// Our raw forms as exiv2 reads them: exiv2 is an independent reader of the
// same EXIF field layouts.
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

namespace ZEVUza {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Any order other than big-endian, including 0, maps to exiv2's little-endian.
Exiv2::ByteOrder ExivOrder(int byteOrder)
{
    return byteOrder == boBigEndian ? Exiv2::bigEndian : Exiv2::littleEndian;
}

TEST(ExivOracle, ExivReadsOurNumericRawFormsInBothByteOrders)
{
    struct Case {
        EImiVarType type;
        const char* text;
        const char* exivText; // exiv2's own text of the same elements
    };
    // exivText is kept apart from text so that exiv2's spelling could differ, but in every row
    // here it matches.
    for (const Case c : {Case{itByte, "1 2 255", "1 2 255"}, Case{itUShort, "258 65535", "258 65535"},
                         Case{itULong, "16909060 4294967295", "16909060 4294967295"}, Case{itSLong, "-2 16", "-2 16"},
                         Case{itURational, "3/4 7/1", "3/4 7/1"}, Case{itSRational, "-3/2 5/7", "-3/2 5/7"}}) {
        CImiVarPtr var = CreateVarForType(CImiVarType(c.type));
        ASSERT_TRUE(var->FromString(c.text, 0)) << c.text;
        int exivType = 0;
        // The type id comes back as an int and is cast to exiv2's TypeId when the value is
        // created.
        ASSERT_TRUE(ExivTypeFromImiType(c.type, &exivType));
        for (const int order : {int(boLittleEndian), int(boBigEndian)}) {
            Bytes raw(static_cast<std::size_t>(var->GetSize()));
            ASSERT_TRUE(var->ToRaw(raw.data(), static_cast<int>(raw.size()), order));
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(static_cast<Exiv2::TypeId>(exivType));
            // exiv2's read answers 0 on success, and its element count must match ours, which
            // confirms the element sizes agree.
            ASSERT_EQ(value->read(raw.data(), static_cast<long>(raw.size()), ExivOrder(order)), 0);
            EXPECT_EQ(value->count(), var->GetCount()) << c.text;
            EXPECT_EQ(value->toString(), c.exivText) << c.text << " order " << order;

            // And what exiv2 writes, we read.
            Bytes exivRaw(static_cast<std::size_t>(value->size()));
            // exiv2 writes in the same byte order, and the read-back is compared through the
            // canonical text, not through the bytes.
            value->copy(exivRaw.data(), ExivOrder(order));
            CImiVarPtr back = CreateVarForType(CImiVarType(c.type));
            ASSERT_TRUE(back->FromRaw(exivRaw.data(), static_cast<int>(exivRaw.size()),
                                      static_cast<int>(value->count()), order));
            EXPECT_EQ(back->ToStringValue(), var->ToStringValue());
        }
    }
}

TEST(ExivOracle, ExivReadsOurUserComments)
{
    struct Case {
        std::string text;
        const char* charset;
    };
    for (const Case& c :
         {Case{"Hello", "Ascii"}, Case{"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xC2\xB0", "Unicode"}}) {
        CImiVarExifComment var;
        ASSERT_TRUE(var.FromString(c.text, 0));
        Bytes raw(static_cast<std::size_t>(var.GetSize()));
        ASSERT_TRUE(var.ToRaw(raw.data(), static_cast<int>(raw.size()), boLittleEndian));
        Exiv2::CommentValue comment;
        ASSERT_EQ(comment.read(raw.data(), static_cast<long>(raw.size()), Exiv2::littleEndian), 0);
        EXPECT_STREQ(Exiv2::CommentValue::CharsetInfo::name(comment.charsetId()), c.charset);
        // comment() must return the original UTF-8 text, whichever charset the raw form was
        // written in.
        EXPECT_EQ(comment.comment(), c.text);
    }
}

} // namespace
} // namespace ZEVUza

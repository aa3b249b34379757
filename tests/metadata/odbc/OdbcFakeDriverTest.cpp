// The ODBC access layer against a strict test driver of our own: more
// diagnostic records than the layer keeps, a NUMERIC column, a long text
// column without a size, and no SQLGetData extensions.
#include "tests/metadata/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using OdbcTest::ErrorText;
using OdbcTest::ReadError;

bool ValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

class FakeDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.Init());
        ASSERT_TRUE(db.Open(nullptr, std::string("ODBC;DRIVER=") + ZANDREL_FAKE_ODBC_DRIVER + ";", "", "", 0))
            << OdbcTest::FirstError(db);
    }

    COdbcSystem system;
    COdbcDatabase db{&system};
};

TEST_F(FakeDb, ATenRecordFailureKeepsTheFirstSix)
{
    EXPECT_FALSE(db.Execute("FAIL", dbcForwardReadOnly, 0));
    IDbErrors* errors = db.GetErrors();
    ASSERT_EQ(errors->GetCount(), COdbcErrors::kMaxErrors);
    EXPECT_EQ(errors->GetError(6), nullptr);
    EXPECT_EQ(errors->GetError(-1), nullptr);

    // The first message is longer than a record holds: it is cut, but never
    // inside a letter.
    const ErrorText first = ReadError(errors->GetError(0));
    EXPECT_EQ(first.state, "42000");
    EXPECT_EQ(first.source, "[Fake][Checker]"); // the blank after the groups is skipped
    EXPECT_EQ(first.description.rfind("!Ошибка Ошибка", 0), 0u) << first.description;
    EXPECT_LE(first.message.size(), 512u);
    EXPECT_GE(first.message.size(), 500u);
    EXPECT_TRUE(ValidUtf8(first.message));
    EXPECT_TRUE(ValidUtf8(first.description));

    for (int i = 1; i < COdbcErrors::kMaxErrors; ++i) {
        const ErrorText error = ReadError(errors->GetError(i));
        EXPECT_EQ(error.description, "problem " + std::to_string(i + 1));
        EXPECT_EQ(error.native, i + 1);
        EXPECT_EQ(error.source, "[Fake][Checker]");
    }
}

// NUMERIC texts get room for sign and point; the long text column and every
// column after it are read with SQLGetData, in order, since the driver allows
// nothing else.
TEST_F(FakeDb, ColumnsOfEveryKindReadWholeFromAStrictDriver)
{
    COdbcRecordset rs(&db);
    EXPECT_EQ(rs.GetRowNumber(), -1);
    ASSERT_TRUE(rs.Open("SELECT MIXED", dbcForwardReadOnly, 0)) << OdbcTest::FirstError(db);
    ASSERT_EQ(rs.GetFieldCount(), 4);
    EXPECT_EQ(rs.GetFieldType(0), dbftDouble);
    EXPECT_EQ(rs.GetFieldType(1), dbftUnknown);
    EXPECT_EQ(rs.GetFieldType(2), dbftText);
    EXPECT_EQ(rs.GetFieldType(3), dbftLong);

    struct Row {
        const char* amount;
        double number;
        std::string memo;
        const char* code;
        std::int32_t count;
    };
    const Row expected[] = {{"-123.45", -123.45, std::string(1000, 'm') + "end", "abcde", 42},
                            {"0.5", 0.5, "", "xy", -7}};
    for (const Row& row : expected) {
        ASSERT_FALSE(rs.IsEOF());
        std::string text;
        ASSERT_TRUE(rs.GetFieldString(0, text));
        EXPECT_EQ(text, row.amount);
        double number = 0;
        ASSERT_TRUE(rs.GetFieldDouble(0, number));
        EXPECT_DOUBLE_EQ(number, row.number);
        ASSERT_TRUE(rs.GetFieldString(1, text));
        EXPECT_EQ(text, row.memo);
        ASSERT_TRUE(rs.GetFieldString(2, text));
        EXPECT_EQ(text, row.code);
        std::int32_t count = 0;
        ASSERT_TRUE(rs.GetFieldLong(3, count));
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(rs.GetRowNumber(), &row - expected + 1);
        ASSERT_TRUE(rs.MoveNext()) << OdbcTest::FirstError(db);
    }
    EXPECT_TRUE(rs.IsEOF());
    // This driver cannot scroll: the failure is reported, and the end is reached.
    EXPECT_FALSE(rs.MoveFirst());
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(ReadError(db.GetErrors()->GetError(0)).state, "HY106");
}

// A value longer than its described size that the driver will not give again
// through SQLGetData: the row is refused, never handed out cut.
TEST_F(FakeDb, AValueThatCannotBeReadWholeFailsTheFetch)
{
    COdbcRecordset rs(&db);
    EXPECT_FALSE(rs.Open("SELECT TIGHT", dbcForwardReadOnly, 0));
    EXPECT_TRUE(rs.IsEOF());
    ASSERT_GE(db.GetErrors()->GetCount(), 1);
    EXPECT_EQ(ReadError(db.GetErrors()->GetError(0)).description, "SQLGetData on a bound column");
}

// The second result is read through the columns bound for the first.
TEST_F(FakeDb, NextResultMovesToTheFirstRowOfTheNextResult)
{
    COdbcRecordset rs(&db);
    ASSERT_TRUE(rs.Open("SELECT TWO", dbcForwardReadOnly, 0)) << OdbcTest::FirstError(db);
    std::string text;
    ASSERT_TRUE(rs.GetFieldString(0, text));
    EXPECT_EQ(text, "first");
    ASSERT_TRUE(rs.NextResult()) << OdbcTest::FirstError(db);
    ASSERT_FALSE(rs.IsEOF());
    ASSERT_TRUE(rs.GetFieldString(0, text));
    EXPECT_EQ(text, "second");
    ASSERT_TRUE(rs.MoveNext());
    ASSERT_TRUE(rs.GetFieldString(0, text));
    EXPECT_EQ(text, "third");
    ASSERT_TRUE(rs.MoveNext());
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_FALSE(rs.NextResult());
    EXPECT_EQ(db.GetErrors()->GetCount(), 0); // no more results is no error
}

} // namespace

// Trimming by a named set: each set takes off exactly its characters, in any
// mix at both ends, and nothing inside; NUL and non-ASCII bytes stay.
#include "platform/CText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TrimCase {
    std::string text;
    std::string_view set;
    std::string both, left, right;
};

TEST(CText, TrimBySet)
{
    using namespace CText;
    // In the kWhiteSpaceOrQuotes case, " \" a \"\t" loses both runs of mixed blanks and quotes and
    // becomes "a". TrimLeft stops at 'a' and gives "a \"\t".
    const TrimCase cases[] = {
        {"", kWhiteSpace, "", "", ""},
        {" \t\n\v\f\r", kWhiteSpace, "", "", ""},
        {" a b ", kWhiteSpace, "a b", "a b ", " a b"},
        {"\r\na\f", kWhiteSpace, "a", "a\f", "\r\na"},
        {" \"a\" ", kWhiteSpace, "\"a\"", "\"a\" ", " \"a\""},
        {"\"\"a\"", kDoubleQuotes, "a", "a\"", "\"\"a"},
        {" \"a\" ", kDoubleQuotes, " \"a\" ", " \"a\" ", " \"a\" "},
        {" \" a \"\t", kWhiteSpaceOrQuotes, "a", "a \"\t", " \" a"},
        {std::string("\0a\0", 3), kWhiteSpace, std::string("\0a\0", 3), std::string("\0a\0", 3),
         std::string("\0a\0", 3)},
        {"\xC2\xA0x\xC2\xA0", kWhiteSpace, "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
    };
    for (const TrimCase& c : cases) {
        // The brackets make leading and trailing blanks of the input visible in a failure message.
        SCOPED_TRACE("[" + c.text + "]");
        EXPECT_EQ(Trim(c.text, c.set), c.both);
        EXPECT_EQ(TrimLeft(c.text, c.set), c.left);
        EXPECT_EQ(TrimRight(c.text, c.set), c.right);
    }
    for (char ch : std::string(" \t\n\v\f\r")) {
        EXPECT_TRUE(IsWhiteSpace(ch)) << int(ch);
    }
    // The length 5 keeps the leading NUL; int(ch) shows the two high bytes by number.
    for (char ch : std::string("\0a\"\x85\xA0", 5)) {
        EXPECT_FALSE(IsWhiteSpace(ch)) << int(ch);
    }
}

} // namespace

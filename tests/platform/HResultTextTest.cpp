// The platform's result texts: system errors in the system's words, its own
// code in words, every other code (the metadata library's too) in hex.
#include "platform/HResult.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(HResultText, SystemErrorsOwnCodeAndHex)
{
    EXPECT_EQ(HResultText(HResultFromErrno(EACCES)), std::strerror(EACCES));
    EXPECT_EQ(HResultText(HResultFromErrno(EFBIG)), std::strerror(EFBIG));
    EXPECT_EQ(HResultText(E_NOT_REGULAR_FILE), "не обычный файл");
    EXPECT_EQ(HResultText(E_FILE_IN_USE), "его записывает другая программа");
    EXPECT_EQ(HResultText(MakeHResult(0x80040272u)), "ошибка 0x80040272");
    EXPECT_EQ(HResultText(E_ABORT), "ошибка 0x80004004");
    EXPECT_EQ(HResultHex(MakeHResult(0x8000FFFFu)), "0x8000FFFF");
    EXPECT_STREQ(HResultException(MakeHResult(0x80070057u)).what(), "HRESULT 0x80070057");
}

} // namespace

// Result codes as message texts: the library's codes in words, system errors
// in the system's words (and not the words of another error), the rest in hex.
#include "metadata/ImiResults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct TextCase {
    const char* name;
    HRESULT hr;
    std::string text;
};

TEST(ResultText, EveryKindOfCode)
{
    const TextCase cases[] = {
        {"image not open", E_IMI_IMAGE_NOT_OPEN, "the image cannot be opened"},
        {"already open", E_IMI_IO_ALREADY_OPEN, "the file is already open"},
        {"no data", E_IMI_IO_NO_DATA, "the file is empty"},
        {"write not supported", E_IMI_WRITE_NOT_SUPPORTED, "writing this image format is not supported"},
        {"unknown format", E_IMI_UNKNOWN_FORMAT, "no known image format"},
        {"no metadata", E_IMI_NO_METADATA, "its metadata cannot be read"},
        {"write failed", E_IMI_WRITE_FAILED, "the image could not be written"},
        {"read failed", E_IMI_READ_FAILED, "the file cannot be read"},
        {"decode failed", E_IMI_DECODE_FAILED, "the picture cannot be decoded"},
        {"cancelled", E_WORK_CANCELLED, "stopped by the user"},
        {"bad format", E_IMI_BAD_FORMAT, "the file has not the expected layout"},
        {"open failed", E_IMI_FILE_OPEN_FAILED, "the file cannot be created or opened"},
        {"locked", E_IMI_FILE_LOCKED, "the file cannot be replaced or opened by the driver"},
        {"not a regular file", E_NOT_REGULAR_FILE, "not a regular file"},
        {"errno ENOENT", HResultFromErrno(ENOENT), std::strerror(ENOENT)},
        {"errno ENOSPC", HResultFromErrno(ENOSPC), std::strerror(ENOSPC)},
        {"errno EISDIR", HResultFromErrno(EISDIR), std::strerror(EISDIR)},
        {"E_FAIL", E_FAIL, "error 0x80004005"},
        {"E_NOTIMPL", E_NOTIMPL, "error 0x80004001"},
        {"a neighbour of the library's codes", MakeHResult(0x80040253u), "error 0x80040253"},
        {"success", S_OK, "error 0x00000000"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(ResultText(c.hr), c.text) << c.name;
    }
}

} // namespace

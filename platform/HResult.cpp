#include "platform/HResult.h"
#include "platform/ResultTable.h"

#include "platform/FsUtil.h"

#include <cerrno>
#include <cstdio>

HRESULT HResultFromLastError()
{
    const int err = errno;
    return err == 0 ? E_FAIL : HResultFromErrno(err);
}

std::string HResultHex(HRESULT hr)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
    return buffer;
}

namespace {

struct ResultRow {
    HRESULT code;
    bool library; // a code of the metadata library
    const char* text;
};

// The texts of the program's own codes (HResult.h), in the order defined there.
constexpr ResultRow kResultTexts[] = {
    {E_SETTINGS_TYPE_MISMATCH, false, "the setting has another type"},
    {E_IMI_IMAGE_NOT_OPEN, true, "the image cannot be opened"},
    {E_IMI_IO_ALREADY_OPEN, true, "the file is already open"},
    {E_IMI_IO_NO_DATA, true, "the file is empty"},
    {E_IMI_WRITE_NOT_SUPPORTED, true, "writing this image format is not supported"},
    {E_IMI_UNKNOWN_FORMAT, true, "no known image format"},
    {E_IMI_NO_METADATA, true, "its metadata cannot be read"},
    {E_IMI_WRITE_FAILED, true, "the image could not be written"},
    {E_IMI_READ_FAILED, true, "the file cannot be read"},
    {E_IMI_DECODE_FAILED, true, "the picture cannot be decoded"},
    {E_WORK_CANCELLED, true, "stopped by the user"},
    {E_IMI_BAD_FORMAT, true, "the file has not the expected layout"},
    {E_IMI_FILE_OPEN_FAILED, true, "the file cannot be created or opened"},
    {E_IMI_FILE_LOCKED, true, "the file cannot be replaced or opened by the driver"},
    {E_NOT_REGULAR_FILE, false, "not a regular file"},
    {E_FILE_IN_USE, false, "another program is writing it"},
    {E_TRASH_UNAVAILABLE, false, "no Trash folder can be used for it"},
    {E_FILE_CHANGED, false, "changed by another program since it was read"},
    {E_VERIFY_FAILED, false, "the new file does not read back as written"},
};

} // namespace

const char* ResultTableText(HRESULT hr, bool libraryCodes)
{
    for (const ResultRow& row : kResultTexts) {
        if (row.code == hr && (libraryCodes || !row.library)) {
            return row.text;
        }
    }
    return nullptr;
}

std::string HResultText(HRESULT hr)
{
    if (const char* text = ResultTableText(hr, false)) {
        return text;
    }
    if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) {
        return FsUtil::ErrnoText(hr & 0xFFFF);
    }
    return "error " + HResultHex(hr);
}

HResultException::HResultException(HRESULT hr) : m_hr(hr), m_text("HRESULT " + HResultHex(hr)) {}

void AtlThrow(HRESULT hr)
{
    throw HResultException(hr);
}

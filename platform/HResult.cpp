#include "platform/HResult.h"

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
    const char* text;
};

// The texts of the program's own codes (HResult.h), in the order defined there.
constexpr ResultRow kResultTexts[] = {
    {E_SETTINGS_TYPE_MISMATCH, "the setting has another type"},
    {E_IMI_IMAGE_NOT_OPEN, "the image cannot be opened"},
    {E_IMI_IO_ALREADY_OPEN, "the file is already open"},
    {E_IMI_IO_NO_DATA, "the file is empty"},
    {E_IMI_WRITE_NOT_SUPPORTED, "writing this image format is not supported"},
    {E_IMI_UNKNOWN_FORMAT, "no known image format"},
    {E_IMI_NO_METADATA, "its metadata cannot be read"},
    {E_IMI_WRITE_FAILED, "the image could not be written"},
    {E_IMI_READ_FAILED, "the file cannot be read"},
    {E_IMI_DECODE_FAILED, "the picture cannot be decoded"},
    {E_WORK_CANCELLED, "stopped by the user"},
    {E_IMI_BAD_FORMAT, "the file has not the expected layout"},
    {E_IMI_FILE_OPEN_FAILED, "the file cannot be created or opened"},
    {E_IMI_FILE_LOCKED, "the file cannot be replaced or opened by the driver"},
    {E_NOT_REGULAR_FILE, "not a regular file"},
    {E_FILE_IN_USE, "another program is writing it"},
    {E_TRASH_UNAVAILABLE, "no Trash folder can be used for it"},
    {E_FILE_CHANGED, "changed by another program since it was read"},
    {E_VERIFY_FAILED, "the new file does not read back as written"},
};

} // namespace

std::string HResultText(HRESULT hr)
{
    for (const ResultRow& row : kResultTexts) {
        if (row.code == hr) {
            return row.text;
        }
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

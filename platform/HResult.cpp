/*
 * Turns result codes into text and exceptions. HResultFromLastError maps errno to a code.
 * ResultTableText looks a code up in the table of the program's own codes, skipping the metadata
 * library's rows unless they are asked for. HResultText tries the table first, then a system
 * error's text for 0x8007xxxx codes, then a generic text carrying the hex.
 */
#include "platform/HResult.h"
#include "platform/ResultTable.h"

#include "platform/FsUtil.h"
#include "platform/PlatformText.h"

#include <cerrno>
#include <cstdio>

HRESULT HResultFromLastError()
{
    // errno is read first, before any other call can change it; 0 becomes E_FAIL so a failure
    // never reads as success.
    const int err = errno;
    return err == 0 ? E_FAIL : HResultFromErrno(err);
}

std::string HResultHex(HRESULT hr)
{
    char buffer[16];
    // E_FAIL gives "0x80004005": ten characters and the null fit in the 16 bytes.
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
    return buffer;
}

namespace {

struct ResultRow {
    HRESULT code;
    bool library; // a code of the metadata library
    TextId text;
};

// The texts of the program's own codes (HResult.h), in the order defined there.
constexpr ResultRow kResultTexts[] = {
    {E_OUTOFMEMORY, false, TextId::ResultOutOfMemory},
    {E_INVALIDARG, false, TextId::ResultInvalidArg},
    {E_HANDLE, false, TextId::ResultNotOpen},
    {E_ACCESSDENIED, false, TextId::ResultAccessDenied},
    {E_SETTINGS_TYPE_MISMATCH, false, TextId::ResultSettingsType},
    {E_IMI_IMAGE_NOT_OPEN, true, TextId::ResultImageNotOpen},
    {E_IMI_IO_ALREADY_OPEN, true, TextId::ResultAlreadyOpen},
    {E_IMI_IO_NO_DATA, true, TextId::ResultNoData},
    {E_IMI_WRITE_NOT_SUPPORTED, true, TextId::ResultWriteNotSupported},
    {E_IMI_UNKNOWN_FORMAT, true, TextId::ResultUnknownFormat},
    {E_IMI_NO_METADATA, true, TextId::ResultNoMetadata},
    {E_IMI_WRITE_FAILED, true, TextId::ResultWriteFailed},
    {E_IMI_READ_FAILED, true, TextId::ResultReadFailed},
    {E_IMI_DECODE_FAILED, true, TextId::ResultDecodeFailed},
    {E_WORK_CANCELLED, true, TextId::ResultCancelled},
    {E_IMI_BAD_FORMAT, true, TextId::ResultBadFormat},
    {E_IMI_FILE_OPEN_FAILED, true, TextId::ResultFileOpenFailed},
    {E_IMI_FILE_LOCKED, true, TextId::ResultFileLocked},
    {E_NOT_REGULAR_FILE, false, TextId::ResultNotRegularFile},
    {E_FILE_IN_USE, false, TextId::ResultFileInUse},
    {E_TRASH_UNAVAILABLE, false, TextId::ResultTrashUnavailable},
    {E_FILE_CHANGED, false, TextId::ResultFileChanged},
    {E_VERIFY_FAILED, false, TextId::ResultVerifyFailed},
};

} // namespace

std::string ResultTableText(HRESULT hr, bool libraryCodes)
{
    // A linear scan in which the first matching row wins; no match answers an empty string.
    for (const ResultRow& row : kResultTexts) {
        if (row.code == hr && (libraryCodes || !row.library)) {
            return PlatformText(row.text, {});
        }
    }
    return {};
}

std::string HResultText(HRESULT hr)
{
    if (std::string text = ResultTableText(hr, false); !text.empty()) {
        return text;
    }
    // Here the low 16 bits are the errno, so 0x80070002 gives ErrnoText(2); codes in the table,
    // such as E_ACCESSDENIED, never reach this point.
    if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) {
        return FsUtil::ErrnoText(hr & 0xFFFF);
    }
    return PlatformText(TextId::ResultOther, {HResultHex(hr)});
}

// E_INVALIDARG gives what() the text "HRESULT 0x80070057".
HResultException::HResultException(HRESULT hr) : m_hr(hr), m_text("HRESULT " + HResultHex(hr)) {}

void AtlThrow(HRESULT hr)
{
    throw HResultException(hr);
}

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

std::string HResultText(HRESULT hr)
{
    if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) {
        return FsUtil::ErrnoText(hr & 0xFFFF);
    }
    if (hr == E_NOT_REGULAR_FILE) {
        return "not a regular file";
    }
    if (hr == E_FILE_IN_USE) {
        return "another program is writing it";
    }
    return "error " + HResultHex(hr);
}

HResultException::HResultException(HRESULT hr) : m_hr(hr), m_text("HRESULT " + HResultHex(hr)) {}

void AtlThrow(HRESULT hr)
{
    throw HResultException(hr);
}

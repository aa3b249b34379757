// Result codes in the HRESULT style: 32-bit signed numbers whose top bit marks
// a failure. The values are those the program has always used, so codes that
// appear in messages and logs stay the same.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

using HRESULT = std::int32_t;

constexpr HRESULT MakeHResult(std::uint32_t value)
{
    return static_cast<HRESULT>(value);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
// A path names a folder, FIFO, device or socket where a file's content is wanted.
constexpr HRESULT E_NOT_REGULAR_FILE = MakeHResult(0x80040A01u);
// Another writer held the file's write lock for the whole wait (FileLock).
constexpr HRESULT E_FILE_IN_USE = MakeHResult(0x80040A02u);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// A system error (errno) as a result code: 0x80070000 or'd with the error number.
constexpr HRESULT HResultFromErrno(int err)
{
    return err == 0 ? S_OK : MakeHResult(0x80070000u | (static_cast<std::uint32_t>(err) & 0xFFFFu));
}
// The last system error (errno) as a result code; E_FAIL when errno is 0.
HRESULT HResultFromLastError();

// A result code as text for messages: a system error's own text (as
// strerror gives it), the text of a code of this layer, and any other code
// as "error 0x%08X". The metadata library's ResultText adds its own codes.
std::string HResultText(HRESULT hr);
// The code as eight hexadecimal digits after "0x".
std::string HResultHex(HRESULT hr);

// The exception that internal misuse raises (bad index, overflow, out of memory).
class HResultException : public std::exception {
public:
    explicit HResultException(HRESULT hr);
    HRESULT Code() const noexcept { return m_hr; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    HRESULT m_hr;
    std::string m_text;
};

// Throws HResultException with the given code.
[[noreturn]] void AtlThrow(HRESULT hr);

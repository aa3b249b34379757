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

// ---- The result table ---------------------------------------------------
// Every result code of the program is defined here, and nowhere else; each
// of its own codes has its text in the one table in HResult.cpp
// (platform/ResultTable.h), which HResultText and the metadata library's
// ResultText read (tests/platform/ResultTableTest.cpp fails for a code
// defined elsewhere or without a text). Headers of other layers may name a
// code in their namespace (`using ::E_FILE_CHANGED;`).

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

// Generic failures that say no more than that a call failed; messages show
// them by number ("error 0x80004005").
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);

// Codes in the system errors' range (0x8007xxxx, see HResultFromErrno):
// messages show the text of the system error of that number.
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
// A settings value that does not exist (as ENOENT and the system's "file not found").
constexpr HRESULT E_SETTINGS_NOT_FOUND = MakeHResult(0x80070002u);

// The program's own codes, each with a text in HResult.cpp.
// A settings value that exists but has another type.
constexpr HRESULT E_SETTINGS_TYPE_MISMATCH = MakeHResult(0x8007065Du);
// The metadata library: images, their files and the exchange files.
constexpr HRESULT E_IMI_IMAGE_NOT_OPEN = MakeHResult(0x80040250u);
constexpr HRESULT E_IMI_IO_ALREADY_OPEN = MakeHResult(0x80040251u);
constexpr HRESULT E_IMI_IO_NO_DATA = MakeHResult(0x80040252u);
constexpr HRESULT E_IMI_WRITE_NOT_SUPPORTED = MakeHResult(0x80040261u);
constexpr HRESULT E_IMI_UNKNOWN_FORMAT = MakeHResult(0x80040262u);
constexpr HRESULT E_IMI_NO_METADATA = MakeHResult(0x80040271u);
constexpr HRESULT E_IMI_WRITE_FAILED = MakeHResult(0x80040272u);
constexpr HRESULT E_IMI_READ_FAILED = MakeHResult(0x80040300u);
constexpr HRESULT E_IMI_DECODE_FAILED = MakeHResult(0x80040301u);
constexpr HRESULT E_WORK_CANCELLED = MakeHResult(0x80040902u);
constexpr HRESULT E_IMI_BAD_FORMAT = MakeHResult(0x80040903u);
constexpr HRESULT E_IMI_FILE_OPEN_FAILED = MakeHResult(0x80040904u);
constexpr HRESULT E_IMI_FILE_LOCKED = MakeHResult(0x80040905u);
// Files: a path names a folder, FIFO, device or socket where a file's
// content is wanted.
constexpr HRESULT E_NOT_REGULAR_FILE = MakeHResult(0x80040A01u);
// Another writer held the file's write lock for the whole wait (FileLock).
constexpr HRESULT E_FILE_IN_USE = MakeHResult(0x80040A02u);
// No Trash folder can be had for the file's device (none exists and none can
// be made, or the one there is unsafe to use).
constexpr HRESULT E_TRASH_UNAVAILABLE = MakeHResult(0x80040A10u);
// The old file was changed by another program since it was read.
constexpr HRESULT E_FILE_CHANGED = MakeHResult(0x80040A11u);
// The new file does not read back as it should.
constexpr HRESULT E_VERIFY_FAILED = MakeHResult(0x80040A12u);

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

// A result code as text for messages: the text of one of this layer's own
// codes (the table), a system error's own text (as strerror gives it), and
// any other code as "error 0x%08X". The metadata library's ResultText adds
// the texts of its codes from the same table.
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

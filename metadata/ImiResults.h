// The metadata library's own result codes.
#pragma once

#include "platform/HResult.h"

#include <string>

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

// A result code as text for messages: the library's own codes in words, a
// system error's own text, any other code as "error 0x%08X" (HResultText).
std::string ResultText(HRESULT hr);

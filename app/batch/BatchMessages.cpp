#include "app/batch/BatchMessages.h"

#include <cstdint>

#include "app/batch/BatchDeferral.h"
#include "metadata/ImiResults.h"
#include "platform/FsUtil.h"

void BatchMessageSink::Show(const std::string& text)
{
    if (BatchDeferral* deferral = BatchDeferral::Current()) {
        deferral->Add([this, text] { Show(text); });
        return;
    }
    Write(text);
    ++m_count;
}

void BatchMessageSink::Notice(const std::string& text)
{
    if (BatchDeferral* deferral = BatchDeferral::Current()) {
        deferral->Add([this, text] { Notice(text); });
        return;
    }
    Write(text);
}

void StreamMessageSink::Write(const std::string& text)
{
    const std::string framed = "\n" + text + "\n";
    std::fwrite(framed.data(), 1, framed.size(), m_stream);
    std::fflush(m_stream);
}

std::string ResultText(HRESULT hr)
{
    if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) {
        return FsUtil::ErrnoText(hr & 0xFFFF);
    }
    switch (hr) {
    case E_IMI_WRITE_NOT_SUPPORTED:
        return "writing this image format is not supported";
    case E_IMI_WRITE_FAILED:
        return "the image could not be written";
    case E_IMI_IMAGE_NOT_OPEN:
        return "the image cannot be opened";
    case E_IMI_UNKNOWN_FORMAT:
        return "no known image format";
    case E_IMI_NO_METADATA:
        return "its metadata cannot be read";
    case E_IMI_READ_FAILED:
        return "the file cannot be read";
    case E_IMI_IO_NO_DATA:
        return "the file is empty";
    default:
        break;
    }
    return HResultText(hr);
}

std::string ReadFailureText(HRESULT hr, const std::vector<std::string>& exivMessages)
{
    static const std::string kError = "Error: ";
    for (const std::string& message : exivMessages) {
        if (message.compare(0, kError.size(), kError) == 0 && message.size() > kError.size()) {
            return ResultText(hr) + " (" + message.substr(kError.size()) + ")";
        }
    }
    return ResultText(hr);
}

#include "app/batch/BatchMessages.h"

#include <cstdint>

#include "app/batch/BatchDeferral.h"
#include "metadata/ImiResults.h"
#include "platform/FsUtil.h"

namespace {

std::FILE* g_stream = nullptr;
std::size_t g_count = 0;

void Write(const std::string& text)
{
    std::FILE* stream = g_stream != nullptr ? g_stream : stderr;
    const std::string framed = "\n" + text + "\n";
    std::fwrite(framed.data(), 1, framed.size(), stream);
    std::fflush(stream);
}

} // namespace

void ShowBatchMessage(const std::string& text)
{
    if (BatchDeferral* deferral = BatchDeferral::Current()) {
        deferral->Add([text] { ShowBatchMessage(text); });
        return;
    }
    Write(text);
    ++g_count;
}

void ShowBatchNotice(const std::string& text)
{
    if (BatchDeferral* deferral = BatchDeferral::Current()) {
        deferral->Add([text] { ShowBatchNotice(text); });
        return;
    }
    Write(text);
}

std::size_t BatchMessageCount()
{
    return g_count;
}

void SetBatchMessageStream(std::FILE* stream)
{
    g_stream = stream;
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

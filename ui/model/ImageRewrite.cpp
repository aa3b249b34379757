#include "ui/model/ImageRewrite.h"

#include "metadata/ImiImage.h"
#include "metadata/ImiResults.h"

using namespace ZEVUza;

namespace {

// The written file must open as an image and its metadata must read.
HRESULT VerifyWrittenImage(const std::string& path, std::string& message)
{
    CImiPtr<CImiImage> check = new CImiImage;
    HRESULT hr = check->Open(path.c_str());
    if (SUCCEEDED(hr)) {
        hr = check->ReadMetadata();
    }
    check->Close();
    if (FAILED(hr)) {
        message = ResultText(hr);
    }
    return hr;
}

} // namespace

RewriteResult RewriteImageFile(CImiImage& image, const RewritePolicy& policy)
{
    RewriteResult out;
    const std::string path = image.GetPath();
    const CImiMemFileIo& io = image.GetIo();
    if (io.GetData() == nullptr) {
        out.hr = E_IMI_IMAGE_NOT_OPEN;
        out.message = path + ": " + ResultText(out.hr);
        return out;
    }
    // 1. What was read: the file at its path now and a digest of exactly the
    // bytes the image holds. Another program's change since then is refused.
    SafeReplace::FileState state;
    out.hr = SafeReplace::CaptureFileState(path, state);
    if (FAILED(out.hr)) {
        out.message = path + ": " + ResultText(out.hr);
        return out;
    }
    SafeReplace::AddContentDigest(state, io.GetData(), static_cast<std::size_t>(io.GetSize()));

    // 2. The image writes itself into the open temporary file (by its name in
    // /proc, since the image layer writes to a path); the replace flushes,
    // reads back and puts it in place.
    const SafeReplace::Writer writer = [&image](int fd, std::string& message) {
        const HRESULT written = image.SaveToFile(("/proc/self/fd/" + std::to_string(fd)).c_str());
        if (FAILED(written)) {
            message = ResultText(written);
            if (!image.GetWriteRefusal().empty()) {
                message += ": " + image.GetWriteRefusal();
            }
        }
        return written;
    };
    SafeReplace::Options options;
    options.oldFile = policy.oldFile;
    options.verify = VerifyWrittenImage;
    options.faultHook = policy.faultHook;
    const SafeReplace::Result result = SafeReplace::ReplaceFileWith(path, writer, state, options);
    out.hr = result.hr;
    out.message = result.message;
    out.warning = result.warning;
    return out;
}

#include "metadata/ImageSave.h"

#include "metadata/ImiImage.h"
#include "metadata/ImiResults.h"

namespace ZEVUza {

namespace {

// What was seen of the image file when it was read: the file at its path now,
// and a digest of the bytes the image holds in memory (exactly those read).
// A file that another program changed since then has other bytes, and the
// replace refuses it.
HRESULT ReadStateOf(const CImiImage& image, SafeReplace::FileState& state)
{
    const HRESULT hr = SafeReplace::CaptureFileState(image.GetPath(), state);
    if (FAILED(hr)) {
        return hr;
    }
    const CImiMemFileIo& io = image.GetIo();
    if (io.GetData() == nullptr) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    SafeReplace::AddContentDigest(state, io.GetData(), static_cast<std::size_t>(io.GetSize()));
    return S_OK;
}

} // namespace

HRESULT VerifyImageFile(const std::string& path, std::string& message)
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

SafeReplace::Result SaveImageFile(CImiImage& image, const ImageSaveOptions& options)
{
    const std::string path = image.GetPath();

    SafeReplace::FileState state;
    const HRESULT hr = ReadStateOf(image, state);
    if (FAILED(hr)) {
        SafeReplace::Result result;
        result.hr = hr;
        result.step = SafeReplace::Step::Resolve;
        result.message = path + ": cannot examine it: " + ResultText(hr);
        result.realPath = path;
        return result;
    }

    SafeReplace::Options replace;
    replace.oldFile = options.oldFile;
    replace.verify = options.verify ? options.verify : SafeReplace::Verifier(VerifyImageFile);
    replace.faultHook = options.faultHook;
    replace.lockWait = options.lockWait;
    // An image opened for writing holds the lock since its read; where the
    // path names another file by now, the replace locks that one (and its
    // change check refuses it).
    replace.callerHoldsLock = image.HoldsWriteLock(state.device, state.inode);
    const SafeReplace::Writer write = [&image](int fd, std::string& message) {
        const HRESULT written = image.SaveToDescriptor(fd);
        if (FAILED(written)) {
            message = ResultText(written);
            if (!image.GetWriteRefusal().empty()) {
                message += ": " + image.GetWriteRefusal();
            }
        }
        return written;
    };
    return SafeReplace::ReplaceFileWith(path, write, state, replace);
}

} // namespace ZEVUza

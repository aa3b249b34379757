// The job image source of the program: its own standard tag registry, and
// images opened through the registry with their metadata read.
#include "app/JobImageSource.h"

#include "app/BatchMessages.h"

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiImage.h"
#include "metadata/TagsRegistry.h"

namespace {

class StandardJobImage final : public IJobImage {
public:
    explicit StandardJobImage(JobImagePtr image) : m_image(std::move(image)) {}
    ~StandardJobImage() override
    {
        if (m_image) {
            m_image->Close();
        }
    }
    JobImagePtr& Image() override { return m_image; }

private:
    JobImagePtr m_image;
};

class StandardJobImageSource final : public IJobImageSource {
public:
    StandardJobImageSource() { ZEVUza::CreateStandardRegistry(m_server); }
    ~StandardJobImageSource() override { ZEVUza::DestroyStandardRegistry(m_server); }
    StandardJobImageSource(const StandardJobImageSource&) = delete;
    StandardJobImageSource& operator=(const StandardJobImageSource&) = delete;

    std::uint32_t GetTagKey(const std::string& tagPath) override
    {
        return ZEVUza::KeyOfPath(tagPath);
    }

    std::unique_ptr<IJobImage> Open(const std::string& path, std::string& reason) override
    {
        if (m_server == nullptr) {
            reason = "no tag registry";
            return nullptr;
        }
        JobImagePtr image = new ZEVUza::CImiImage;
        // A job may rewrite any image it opens: another writer of the file
        // waits until this job is done with it.
        HRESULT hr = image->OpenForWriting(path.c_str());
        if (SUCCEEDED(hr)) {
            hr = image->ReadMetadata();
        }
        if (FAILED(hr)) {
            reason = ReadFailureText(hr, image->GetReadMessages());
            image->Close();
            return nullptr;
        }
        return std::make_unique<StandardJobImage>(std::move(image));
    }

private:
    ZEVUza::CTagsRegistryServer* m_server = nullptr;
};

} // namespace

std::unique_ptr<IJobImageSource> CreateStandardJobImageSource()
{
    return std::make_unique<StandardJobImageSource>();
}

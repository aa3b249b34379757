// The job image source of the program: the standard tag registry, shared by
// the sources alive at the same time, and images opened through the registry
// with their metadata read.
#include "app/batch/JobImageSource.h"
#include "resources/StringTable.h"
#include "resources/ResourceIds.h"

#include "app/batch/BatchInterrupt.h"
#include "app/batch/BatchMessages.h"
#include "app/batch/Command.h"

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiImage.h"
#include "metadata/TagsRegistry.h"
#include "platform/SafeReplace.h"

#include <cerrno>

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

// The standard registry, built once and shared by every source alive at the
// same time; read-only once built. The last holder destroys it. Where the
// process already has a standard registry of its own, that one is used and
// left alone.
class SharedRegistry {
public:
    SharedRegistry()
    {
        m_server = ZEVUza::GetStandardTagsRegistry();
        if (m_server == nullptr) {
            ZEVUza::CreateStandardRegistry(m_server);
            m_owned = true;
        }
    }
    ~SharedRegistry()
    {
        if (m_owned) {
            ZEVUza::DestroyStandardRegistry(m_server);
        }
    }
    SharedRegistry(const SharedRegistry&) = delete;
    SharedRegistry& operator=(const SharedRegistry&) = delete;
    ZEVUza::CTagsRegistryServer* Server() const { return m_server; }

private:
    ZEVUza::CTagsRegistryServer* m_server = nullptr;
    bool m_owned = false;
};

std::shared_ptr<SharedRegistry> HoldSharedRegistry()
{
    static std::weak_ptr<SharedRegistry> shared;
    std::shared_ptr<SharedRegistry> held = shared.lock();
    if (!held) {
        held = std::make_shared<SharedRegistry>();
        shared = held;
    }
    return held;
}

class StandardJobImageSource final : public IJobImageSource {
public:
    StandardJobImageSource() : m_registry(HoldSharedRegistry()), m_server(m_registry->Server()) {}
    StandardJobImageSource(const StandardJobImageSource&) = delete;
    StandardJobImageSource& operator=(const StandardJobImageSource&) = delete;

    std::uint32_t GetTagKey(const std::string& tagPath) override { return ZEVUza::KeyOfPath(tagPath); }

    bool OpensInParallel() const override { return true; }

    void SetBlocksOnly() override { m_blocksOnly = true; }

    std::unique_ptr<IJobImage> Open(const std::string& path, std::string& reason) override
    {
        if (m_server == nullptr) {
            reason = LoadResString(ResId::IDS_BATCH_NO_REGISTRY);
            return nullptr;
        }
        JobImagePtr image = new ZEVUza::CImiImage;
        // No batch command shows or re-encodes the thumbnail.
        image->SetDecodeThumbnail(false);
        if (m_blocksOnly) {
            // The command clears every block: what it clears is not decoded.
            image->SetClearsEveryBlock();
        }
        // A job may rewrite any image it opens: another writer of the file
        // waits until this job is done with it.
        HRESULT hr = image->OpenForWriting(path.c_str());
        // A lock that could not be taken names its step and reason.
        const std::string lockFailure = FAILED(hr) ? image->GetLastErrorText() : std::string();
        if (SUCCEEDED(hr) && BatchInterrupt::NamedInHook("ZANDREL_FAIL_OPEN", path)) {
            // The test hook: the read through the lock meets a file system shut down.
            hr = HResultFromErrno(EIO);
        }
        if (SUCCEEDED(hr)) {
            hr = image->ReadMetadata();
        }
        if (FAILED(hr)) {
            reason = !lockFailure.empty() ? lockFailure : ReadFailureText(hr, image->GetReadMessages());
            image->Close();
            // A file system that takes no more work fails every later file
            // too, at whatever step: the job stops here.
            if (SafeReplace::FileSystemGone(hr)) {
                throw WriteStopsJob(LoadResString(ResId::IDS_ERROR), path + ": " + reason);
            }
            return nullptr;
        }
        return std::make_unique<StandardJobImage>(std::move(image));
    }

private:
    std::shared_ptr<SharedRegistry> m_registry;
    ZEVUza::CTagsRegistryServer* m_server = nullptr;
    bool m_blocksOnly = false;
};

} // namespace

std::shared_ptr<void> HoldStandardRegistry()
{
    return HoldSharedRegistry();
}

std::unique_ptr<IJobImageSource> CreateStandardJobImageSource()
{
    return std::make_unique<StandardJobImageSource>();
}

#include "app/batch/BatchSave.h"

#include "app/batch/BatchDeferral.h"
#include "app/batch/BatchInterrupt.h"
#include "app/batch/BatchMessages.h"
#include "app/batch/Command.h"
#include "app/batch/Exception.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace ZEVUza;

namespace {

// What the batch tells of a save: the leftovers of earlier saves that were
// stopped are named; a failure refuses the file (a folder job goes on with
// the next one) unless every later file would fail too, which ends the job;
// a warning is shown.
void ReportSave(const SafeReplace::Result& result, BatchMessageSink& messages)
{
    for (const std::string& leftover : result.removedLeftovers) {
        messages.Notice(FormatResString(ResId::IDS_BATCH_TEMP_REMOVED, {leftover, result.realPath}));
    }
    for (const std::string& leftover : result.leftovers) {
        messages.Notice(FormatResString(ResId::IDS_BATCH_TEMP_KEPT, {leftover, result.realPath}));
    }
    if (!result.Succeeded()) {
        if (SafeReplace::FailsEveryLaterFile(result)) {
            throw WriteStopsJob(LoadResString(ResId::IDS_ERROR), result.message);
        }
        throw FileRefused{Exception(LoadResString(ResId::IDS_ERROR), result.message)};
    }
    // A new file that a power cut may still take back (its folder could not
    // be flushed) is not done: it is named with the reason and counted with
    // the files not written.
    if (FAILED(result.folderFlush)) {
        throw FileRefused{Exception(LoadResString(ResId::IDS_ERROR), result.warning)};
    }
}

#ifdef ZANDREL_TEST_HOOKS

// ZANDREL_FAIL_FOLDER_FLUSH=<name>[|<name>...]: the flush of the folder after
// the rename of a file of that name fails with an I/O error (what a file
// system shut down under the job gives).
std::function<HRESULT(SafeReplace::Step)> FaultHookFor(const std::string& path)
{
    if (!BatchInterrupt::NamedInHook("ZANDREL_FAIL_FOLDER_FLUSH", path)) {
        return {};
    }
    return [](SafeReplace::Step step) { return step == SafeReplace::Step::FlushFolder ? HResultFromErrno(EIO) : S_OK; };
}

#else

std::function<HRESULT(SafeReplace::Step)> FaultHookFor(const std::string&)
{
    return {};
}

#endif

} // namespace

void SaveImageInPlace(CImiPtr<CImiImage>& image, BatchMessageSink& messages, const SafeReplace::Verifier& verify)
{
    if (!image) {
        throw Exception(LoadResString(ResId::IDS_ERROR), LoadResString(ResId::IDS_BATCH_NO_IMAGE));
    }
    // The caller's pointer goes whatever happens; the image closes with it.
    CImiPtr<CImiImage> owned = std::move(image);
    ImageSaveOptions options;
    // Batch mode always keeps the old file in the Trash: where no Trash
    // takes it, the file is not rewritten.
    options.oldFile = SafeReplace::OldFile::Trash;
    options.verify = verify;
    options.faultHook = FaultHookFor(owned->GetPath());
    if (BatchDeferral* deferral = BatchDeferral::Current()) {
        // On a worker: the new file is made and checked here; the change
        // check, the Trash and the rename wait for the main thread, which
        // reports as below. Only the file's write lock (when the image holds
        // one) waits with them: the image, with the file's bytes and the
        // rebuilt ones, closes now, so a file waiting for its turn holds no
        // more memory than the copy its change check compares with.
        std::unique_ptr<SafeReplace::Pending> pending;
        const SafeReplace::Result prepared = PrepareImageSave(*owned, options, pending);
        if (!prepared.Succeeded() || prepared.unchanged) {
            owned->Close();
            ReportSave(prepared, messages);
            return;
        }
        auto held = std::shared_ptr<SafeReplace::Pending>(std::move(pending));
        auto lock = std::make_shared<FileLock>(owned->TakeWriteLock());
        owned->Close();
        owned.Release();
        deferral->AddCommit(held, [held, lock, &messages] {
            const SafeReplace::Result result = held->Commit();
            lock->Release();
            ReportSave(result, messages);
        });
        return;
    }
    const SafeReplace::Result result = SaveImageFile(*owned, options);
    owned->Close();
    ReportSave(result, messages);
}

void ApplyAndSaveImageInPlace(CImiPtr<CImiImage>& image, const CImiMetadata* changes, BatchMessageSink& messages)
{
    if (image && changes != nullptr) {
        CImiPtr<CImiMetadata> metadata = image->GetMetadata();
        if (!metadata) {
            metadata = CImiMetadata::CreateInstance();
            image->SetMetadata(metadata);
        }
        metadata->ApplyChanges(*changes);
    }
    SaveImageInPlace(image, messages);
}

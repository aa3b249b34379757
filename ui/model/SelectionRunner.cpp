// The window's file work of a run: see SelectionRunner.h.
#include "ui/model/SelectionRunner.h"

#include <exception>

#include "metadata/ImageSave.h"
#include "ui/model/OpenFileMetadata.h"

using namespace ZEVUza;

namespace SelectionRunner {

CRunner::CRunner(const CTagsRegistryServer& registry, CEflList& cameras,
                 const std::function<HRESULT(SafeReplace::Step)>& faultHook, ISink& sink)
    : m_registry(registry), m_cameras(cameras), m_faultHook(faultHook), m_sink(sink)
{
}

HRESULT CRunner::RunFile(int row, int code, const FileWork::StepSettings& settings)
{
    // 1. - 4. The progress, the path as the start of the file's line.
    const std::string path = m_sink.BeginFile(row, code);
    if (path.empty()) {
        return S_OK;
    }

    // 5. The code's work on the file, with the run's own inputs.
    FileWork::StepOutcome outcome;
    try {
        outcome = FileWork::RunFileStep(path, code, settings);
    } catch (const std::exception& e) {
        outcome.hr = E_FAIL;
        outcome.message = path + ": " + e.what();
    }

    // 6. The row shows the file as it is on disk now, whatever happened;
    // done rows leave the selection.
    try {
        RereadRow(row, path);
    } catch (const std::exception&) {
        // The row keeps its old values; the file's result stands.
    }

    // 7. The end of the file's line.
    m_sink.EndFile(row, code, outcome);
    if (SUCCEEDED(outcome.hr)) {
        return outcome.hr;
    }
    // The run goes on past a file of its own failure, as batch mode's folder
    // jobs do; a failure that every later file would meet ends it.
    return outcome.stopsRun ? outcome.hr : S_OK;
}

SafeReplace::Result CRunner::Rewrite(CImiImage& image, bool recycle, const SafeReplace::Verifier& verify) const
{
    ImageSaveOptions options;
    // The user asked for the Trash: no Trash is a failure, never a silent
    // delete for good.
    options.oldFile = recycle ? SafeReplace::OldFile::Trash : SafeReplace::OldFile::Delete;
    options.verify = verify;
    options.faultHook = m_faultHook;
    return SaveImageFile(image, options);
}

std::function<SafeReplace::Result(CImiImage&, const SafeReplace::Verifier&)> CRunner::Rewriter(bool recycle) const
{
    return [this, recycle](CImiImage& image, const SafeReplace::Verifier& verify) {
        return Rewrite(image, recycle, verify);
    };
}

CImiPtr<CImiImage> CRunner::OpenFile(const std::string& path) const
{
    return OpenFileMetadata(m_registry, m_cameras, path);
}

void CRunner::RereadRow(int row, const std::string& path)
{
    CImiPtr<CImiImage> image = OpenFile(path);
    m_sink.RowRead(row, image);
    if (image) {
        image->Close();
    }
}

} // namespace SelectionRunner

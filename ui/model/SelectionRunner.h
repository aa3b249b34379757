// The file work of a run of the command worker in the window: each selected
// file's step (open, the code's operation, the rewrite with the user's Trash
// option and its check, the row read again from the file as it now is on
// disk) and the rewrite and reads of files the window shows. The runner does
// everything that touches a file and reports through a sink; the sink is the
// window's side (the progress dialog and its log, the file list, the run's
// counts). What one step does is FileWork's (ui/model/FileWork.h).
#pragma once

#include <functional>
#include <string>

#include "metadata/ImiImage.h"
#include "metadata/TagsRegistry.h"
#include "platform/HResult.h"
#include "platform/SafeReplace.h"
#include "ui/model/CameraList.h"
#include "ui/model/FileWork.h"

namespace SelectionRunner {

// What a run's steps report to and ask of the window.
class ISink {
public:
    virtual ~ISink() = default;
    // A file's step starts on list row `row` of run `code`: the progress
    // stepped, and, when the row shows a file, its path in the text line and
    // as the start of the file's log line. Returns that path, or empty when
    // the row shows none (the step then does nothing more).
    virtual std::string BeginFile(int row, int code) = 0;
    // List row `row` shows `image` (null: the file could not be opened), the
    // file as it is on disk now.
    virtual void RowRead(int row, const ZEVUza::CImiPtr<ZEVUza::CImiImage>& image) = 0;
    // The file's step ended with `outcome`: the end of its log line and the
    // run's state (counts, failures, the export's file, the tags no import
    // could edit).
    virtual void EndFile(int row, int code, const FileWork::StepOutcome& outcome) = 0;
};

// The window's file work, bound to the frame's registry, camera list and
// rewrite fault hook (read at each rewrite; an empty hook injects none).
// Everything runs on the calling thread.
class CRunner {
public:
    CRunner(const ZEVUza::CTagsRegistryServer& registry, CEflList& cameras,
            const std::function<HRESULT(SafeReplace::Step)>& faultHook, ISink& sink);

    // One file's step of run `code` over list row `row` with the run's
    // `settings`: the sink's BeginFile, FileWork::RunFileStep on its path
    // (an exception from below is the file's failure, E_FAIL with the path
    // and its text), the row read again (RereadRow; an exception there
    // leaves the row as it was), the sink's EndFile. Results: S_OK for a
    // row without a file, a file done, or a failure of this file alone (the
    // run goes on); the failure when every later file would meet it too
    // (StepOutcome::stopsRun): the run ends with it.
    HRESULT RunFile(int row, int code, const FileWork::StepSettings& settings);

    // Replaces the image's file with the image as it is now, through the
    // image's safe save: the old file into the Trash when `recycle` (no
    // Trash is then a failure, never a delete for good), else deleted;
    // `verify` checks the new file further when not empty. The image stays
    // open. Result: SaveImageFile's.
    SafeReplace::Result Rewrite(ZEVUza::CImiImage& image, bool recycle, const SafeReplace::Verifier& verify = {}) const;
    // The rewrite of a run's steps (FileWork::StepSettings::rewrite) with
    // `recycle`; valid while the runner lives.
    std::function<SafeReplace::Result(ZEVUza::CImiImage&, const SafeReplace::Verifier&)> Rewriter(bool recycle) const;

    // Opens `path` and reads its metadata as the window shows a file
    // (OpenFileMetadata, ui/model/OpenFileMetadata.h: null when it cannot be
    // opened; the camera list learns the file's camera).
    ZEVUza::CImiPtr<ZEVUza::CImiImage> OpenFile(const std::string& path) const;
    // Reads `path` again (OpenFile) and hands it to the sink's RowRead for
    // list row `row`; the file is closed again after.
    void RereadRow(int row, const std::string& path);

private:
    const ZEVUza::CTagsRegistryServer& m_registry;
    CEflList& m_cameras;
    const std::function<HRESULT(SafeReplace::Step)>& m_faultHook;
    ISink& m_sink;
};

} // namespace SelectionRunner

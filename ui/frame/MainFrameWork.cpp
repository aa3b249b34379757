// The main frame's work over the selected files: the clear, copy and edit
// commands, the start of a run, the three steps of the command worker, the
// rewrite of one image and the end of a run when the progress dialog closes.
// What happens to each file is FileWork's (ui/model/FileWork.h); the frame
// paces the rows, writes the progress log and keeps the list up to date.
#include "ui/frame/MainFrame.h"

#include <algorithm>
#include <exception>

#include "metadata/ImageSave.h"
#include "metadata/ImiResults.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"
#include "ui/model/FileWork.h"
#include "ui/model/OpenFileMetadata.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"

using namespace ZEVUza;

namespace {

QString Text(unsigned id)
{
    return QString::fromStdString(LoadResString(id));
}
QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// Hands the command worker's queries and steps to the frame.
class CFrameWorkSink final : public IWorkSink {
public:
    explicit CFrameWorkSink(CMainFrame& frame) : m_frame(frame) {}
    int GetSelectedCount() override
    {
        const CFileListView* list = m_frame.FileList();
        return list != nullptr ? static_cast<int>(list->SelectedRows().size()) : 0;
    }
    int GetNextSelectedRow(int after) override
    {
        const CFileListView* list = m_frame.FileList();
        if (list == nullptr) {
            return -1;
        }
        const std::vector<int> rows = list->SelectedRows();
        const auto next = std::upper_bound(rows.begin(), rows.end(), after);
        return next != rows.end() ? *next : -1;
    }
    void OnWorkStart(int count, int code) override { m_frame.OnWorkStart(count, code); }
    HRESULT OnWorkItem(int row, int code) override { return m_frame.OnWorkItem(row, code); }
    void OnWorkDone(HRESULT result, int code) override { m_frame.OnWorkDone(result, code); }

private:
    CMainFrame& m_frame;
};

} // namespace

void CMainFrame::BuildWork()
{
    m_workSink = std::make_unique<CFrameWorkSink>(*this);
    // Only a row of the file list opens the sheet, not a double-click
    // anywhere else.
    if (CFileListView* list = FileList()) {
        connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid()) {
                OnFileListDblClk();
            }
        });
    }
}

// --- Commands.

void CMainFrame::AskAndStartWork(unsigned question, int workCode)
{
    if (Prompts().AskYesNo(this, Text(question))) {
        StartWork(workCode);
    }
}

void CMainFrame::OnDeleteExif()
{
    AskAndStartWork(ResId::IDS_ASK_DELETE_EXIF, FileWork::kClearExif);
}
void CMainFrame::OnDeleteIptc()
{
    AskAndStartWork(ResId::IDS_ASK_DELETE_IPTC, FileWork::kClearIptc);
}
void CMainFrame::OnDeleteXmp()
{
    AskAndStartWork(ResId::IDS_ASK_DELETE_XMP, FileWork::kClearXmp);
}
void CMainFrame::OnDeleteAllMetadata()
{
    AskAndStartWork(ResId::IDS_ASK_DELETE_ALL, FileWork::kClearAll);
}
void CMainFrame::OnCopyExifToXmp()
{
    StartWork(FileWork::kCopyExifToXmp);
}
void CMainFrame::OnCopyXmpToExif()
{
    StartWork(FileWork::kCopyXmpToExif);
}
void CMainFrame::OnCopyIptcToXmp()
{
    StartWork(FileWork::kCopyIptcToXmp);
}
void CMainFrame::OnCopyXmpToIptc()
{
    StartWork(FileWork::kCopyXmpToIptc);
}

bool CMainFrame::FillEditCopy()
{
    const CImiPtr<CImiMetadata> metadata = m_currentImage ? m_currentImage->GetMetadata() : nullptr;
    if (!metadata) {
        return false;
    }
    // A copy marks every entry; the run writes only what the editor marks.
    m_editCopy->CopyFrom(*metadata);
    m_editCopy->SetAllModified(false);
    return true;
}

void CMainFrame::OnEditMetadata()
{
    // Nothing without a shown file whose metadata was read.
    if (!FillEditCopy()) {
        return;
    }
    if (Dialogs().RunEditSheet(*this)) {
        StartWork(FileWork::kEditMetadata);
    }
}

void CMainFrame::OnFileListDblClk()
{
    OnEditMetadata();
}

void CMainFrame::StartWork(int workCode)
{
    if (!m_commandWorker->StopWithMessageLoop()) {
        return;
    }
    m_commandWorker->Start(this, m_workSink.get(), workCode);
}

// --- The run.

void CMainFrame::OnWorkStart(int count, int /*code*/)
{
    // 1. - 2. The dialog (a still open one goes on with its log), its range.
    if (CProgressDialog* progress = GetProgressDialog(true)) {
        progress->SetRange(count);
    }
    // 3. No file of the run stays open in the frame; the pane keeps what it
    // shows. The folder's reader waits until the run is over.
    m_currentImage.Release();
    if (!m_exivTurn.owns_lock()) {
        m_exivTurn = std::unique_lock<CExivTurn::Mutex>(CExivTurn::Get());
    }
    // 4. The wait cursor; the rows stay where they are while addressed by
    // index.
    ShowWaitCursor();
    if (CFileListView* list = FileList()) {
        list->SetSortLocked(true);
    }
    // The run's own state.
    m_runCounter = 0;
    m_firstFailure = {};
    m_lastFailure = {};
    m_uneditableTags.clear();
}

SafeReplace::Result CMainFrame::RewriteImage(CImiImage& image)
{
    ImageSaveOptions options;
    // The user asked for the Trash: no Trash is a failure, never a silent
    // delete for good.
    options.oldFile =
        m_settings.options.bRecycleOriginal != 0 ? SafeReplace::OldFile::Trash : SafeReplace::OldFile::Delete;
    options.faultHook = m_rewriteFaultHook;
    return SaveImageFile(image, options);
}

void CMainFrame::RefreshRowFromDisk(int row, const std::string& path)
{
    CFileListView* list = FileList();
    if (list == nullptr) {
        return;
    }
    CImiPtr<CImiImage> image = OpenFileMetadata(*m_registry, m_settings.cameras, path);
    list->RefreshFileRow(row, image);
    if (image) {
        image->Close();
    }
}

HRESULT CMainFrame::OnWorkItem(int row, int code)
{
    // 1. - 2. The bar, the row's file in the text line.
    CProgressDialog* progress = GetProgressDialog(false);
    if (progress != nullptr) {
        progress->StepIt();
    }
    const CFileListView* list = FileList();
    const CFileListRow* record = list != nullptr ? list->Model()->GetRow(row) : nullptr;
    if (record == nullptr) {
        return S_OK;
    }
    const std::string path = record->path;
    if (progress != nullptr) {
        progress->SetText(FromStd(path));
    }
    // 3. - 4. The counter, the path as the start of the file's line.
    ++m_runCounter;
    if (progress != nullptr) {
        progress->AppendLog(FromStd(path));
        if (FileWork::IsExport(code)) {
            progress->SetText(Text(ResId::IDS_EXPORT_SEPARATE_FILES));
        } else if (FileWork::IsImport(code)) {
            progress->SetText(Text(ResId::IDS_IMPORT_SEPARATE_FILES));
        }
    }

    // 5. The code's work on the file.
    FileWork::StepOutcome outcome;
    try {
        FileWork::StepSettings settings;
        settings.editCopy = m_editCopy.Get();
        settings.createThumbnail = m_settings.options.bCreateThumbnail != 0;
        settings.excelWide = m_settings.options.bExcelTagNamesInFirstRow != 0;
        settings.useTemplate = m_settings.exportTemplate.useTemplate != 0;
        settings.templateKeys = m_settings.exportTemplate.keys;
        settings.importPath = m_importPath;
        settings.rewrite = [this](CImiImage& image) { return RewriteImage(image); };
        outcome = FileWork::RunFileStep(path, code, settings);
    } catch (const std::exception& e) {
        outcome.hr = E_FAIL;
        outcome.message = path + ": " + e.what();
    }
    if (FileWork::IsExport(code)) {
        m_exportPath = outcome.exportPath;
    }
    for (const std::string& name : outcome.refused) {
        if (std::find(m_uneditableTags.begin(), m_uneditableTags.end(), name) == m_uneditableTags.end()) {
            m_uneditableTags.push_back(name);
        }
    }

    // 6. The row shows the file as it is on disk now, whatever happened;
    // done rows leave the selection.
    try {
        RefreshRowFromDisk(row, path);
    } catch (const std::exception&) {
        // The row keeps its old values; the file's result stands.
    }

    // 7. The end of the file's line.
    progress = GetProgressDialog(false);
    const QString leftovers = FromStd(FileWork::LeftoversText(outcome.leftovers));
    if (SUCCEEDED(outcome.hr)) {
        if (progress != nullptr) {
            progress->AppendLog(Text(ResId::IDS_LOG_SUCCESS) + leftovers + QStringLiteral("\r\n"));
        }
        return outcome.hr;
    }
    if (progress != nullptr) {
        progress->AppendLog(Text(ResId::IDS_LOG_FAILURE) + FromStd(outcome.message) + leftovers
                            + QStringLiteral("\r\n"));
    }
    const WorkFailure failure{outcome.hr, outcome.message};
    if (SUCCEEDED(m_firstFailure.hr)) {
        m_firstFailure = failure;
    }
    m_lastFailure = failure;
    // A file that could not be opened is passed over; any other failure ends
    // the run.
    return outcome.opened ? outcome.hr : S_OK;
}

void CMainFrame::OnWorkDone(HRESULT result, int code)
{
    CProgressDialog* progress = GetProgressDialog(false);
    // 1. An empty line after the files.
    if (progress != nullptr) {
        progress->AppendLog(QStringLiteral("\r\n"));
    }
    // 2. - 3. The current file shown again, the cursor back.
    CFileListView* list = FileList();
    if (list != nullptr) {
        list->SetSortLocked(false);
        if (const CFileListRow* focused = list->GetFocusedRow()) {
            ShowFileProperties(focused->path);
        }
    }
    RestoreCursor();
    if (m_exivTurn.owns_lock()) {
        m_exivTurn.unlock();
    }
    // 4. - 5. The result: a stop, a failure (the one that ended the run, or
    // the first file that could not be opened), or the code's success.
    std::string text;
    if (result == E_WORK_CANCELLED) {
        text = FileWork::StoppedText();
    } else if (FAILED(result)) {
        text = FileWork::FailureText(result, m_importPath,
                                     result == m_lastFailure.hr ? m_lastFailure.message : std::string());
    } else if (FAILED(m_firstFailure.hr)) {
        text = FileWork::FailureText(m_firstFailure.hr, m_importPath, m_firstFailure.message);
    } else {
        text = FileWork::SuccessText(code, m_settings.options.bOneFileExchange != 0, m_uneditableTags);
    }
    progress = GetProgressDialog(false);
    if (progress != nullptr) {
        progress->AppendLog(FromStd(text));
    }
    // A dialog closed during the last step goes now that its log is complete.
    if (m_deleteProgressAfterRun) {
        m_deleteProgressAfterRun = false;
        if (progress != nullptr) {
            m_progress = nullptr;
            progress->deleteLater();
        }
    }
}

void CMainFrame::OnProgressClosed()
{
    if (!m_commandWorker->IsRunning()) {
        return;
    }
    // The run stops; its end is handled while the dialog still exists.
    if (!m_commandWorker->StopWithMessageLoop() && m_commandWorker->IsRunning()) {
        // Closed from inside a step: the stop is asked for, the run ends
        // after this step, and the dialog must outlive that end.
        if (m_progress) {
            m_progress->setAttribute(Qt::WA_DeleteOnClose, false);
            m_deleteProgressAfterRun = true;
        }
    }
}

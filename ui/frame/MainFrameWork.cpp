// The main frame's work over the selected files: the clear, copy and edit
// commands, the start of a run, the three steps of the command worker, the
// sink of the selection runner and the end of a run when the progress dialog
// closes. What happens to each file is the runner's (ui/model/SelectionRunner.h);
// the frame paces the rows, writes the progress log and keeps the list up to
// date.
#include "ui/frame/MainFrame.h"

#include <algorithm>
#include <iterator>

#include <QAction>
#include <QTimer>

#include "metadata/ImiResults.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"
#include "ui/model/FileWork.h"
#include "ui/model/SelectionRunner.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"
#include "ui/model/ResText.h"

using namespace ZEVUza;

namespace {

using ResText::Text;
QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// Hands the command worker's queries and steps to the frame. The rows are
// those the run took when it was asked for, not the selection of the moment.
class CFrameWorkSink final : public IWorkSink {
public:
    explicit CFrameWorkSink(CMainFrame& frame, const std::vector<int>& rows) : m_frame(frame), m_rows(rows) {}
    int GetSelectedCount() override { return static_cast<int>(m_rows.size()); }
    int GetNextSelectedRow(int after) override
    {
        const auto next = std::upper_bound(m_rows.begin(), m_rows.end(), after);
        return next != m_rows.end() ? *next : -1;
    }
    void OnWorkStart(int count, int code) override { m_frame.OnWorkStart(count, code); }
    HRESULT OnWorkItem(int row, int code) override { return m_frame.OnWorkItem(row, code); }
    void OnWorkDone(HRESULT result, int code) override { m_frame.OnWorkDone(result, code); }

private:
    CMainFrame& m_frame;
    const std::vector<int>& m_rows;
};

} // namespace

// Hands the runner's reports of a file's step to the frame.
struct CMainFrame::RunSink final : SelectionRunner::ISink {
    CMainFrame& frame;

    explicit RunSink(CMainFrame& f) : frame(f) {}
    std::string BeginFile(int row, int code) override { return frame.BeginRunFile(row, code); }
    void RowRead(int row, const CImiPtr<CImiImage>& image) override
    {
        if (CFileListView* list = frame.FileList()) {
            list->RefreshFileRow(row, image);
        }
    }
    void EndFile(int /*row*/, int code, const FileWork::StepOutcome& outcome) override
    {
        frame.EndRunFile(code, outcome);
    }
};

namespace {

// The commands that start a run over the selected files or a one-file
// exchange (the edit commands aside: see CMainFrame::IsRunGoing).
constexpr unsigned kRunCommands[] = {
    ResId::ID_DELETE_EXIF,      ResId::ID_DELETE_IPTC,      ResId::ID_DELETE_XMP,       ResId::ID_DELETE_ALL,
    ResId::ID_COPY_EXIF_TO_XMP, ResId::ID_COPY_XMP_TO_EXIF, ResId::ID_COPY_IPTC_TO_XMP, ResId::ID_COPY_XMP_TO_IPTC,
    ResId::ID_IMPORT_XML,       ResId::ID_EXPORT_XML,       ResId::ID_IMPORT_EXCEL,     ResId::ID_EXPORT_EXCEL,
    ResId::ID_IMPORT_CSV,       ResId::ID_EXPORT_CSV,
};

} // namespace

void CMainFrame::BuildRunner()
{
    m_runSink = std::make_unique<RunSink>(*this);
    m_runner =
        std::make_unique<SelectionRunner::CRunner>(*m_registry, m_settings.cameras, m_rewriteFaultHook, *m_runSink);
}

void CMainFrame::BuildWork()
{
    m_workSink = std::make_unique<CFrameWorkSink>(*this, m_run.rows);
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

bool CMainFrame::IsRunGoing() const
{
    return m_oneFileRunGoing || m_commandWorker->IsRunning() || m_commandWorker->IsStopWaiting();
}

void CMainFrame::EnableRunCommands(bool enable)
{
    for (QAction* action : findChildren<QAction*>()) {
        const unsigned command = action->data().toUInt();
        if (std::find(std::begin(kRunCommands), std::end(kRunCommands), command) != std::end(kRunCommands)) {
            action->setEnabled(enable);
        }
    }
}

FileWork::RunInputs CMainFrame::TakeRunInputs(int workCode)
{
    FileWork::RunInputs inputs;
    inputs.code = workCode;
    if (const CFileListView* list = FileList()) {
        inputs.rows = list->SelectedRows();
    }
    FileWork::StepSettings& settings = inputs.settings;
    if (workCode == FileWork::kEditMetadata) {
        settings.changes = FileWork::MarkedEntriesOf(*m_editCopy);
        settings.editedValue = std::move(m_editedValue);
    }
    m_editedValue.reset();
    settings.createThumbnail = m_settings.options.bCreateThumbnail != 0;
    settings.excelWide = m_settings.options.bExcelTagNamesInFirstRow != 0;
    settings.useTemplate = m_settings.exportTemplate.useTemplate != 0;
    settings.templateKeys = m_settings.exportTemplate.keys;
    settings.importPath = m_importPath;
    const bool recycle = m_settings.options.bRecycleOriginal != 0;
    settings.rewrite = m_runner->Rewriter(recycle);
    return inputs;
}

void CMainFrame::StartWork(int workCode)
{
    FileWork::RunInputs inputs = TakeRunInputs(workCode);
    // Never two runs in one log: a run asked for meanwhile waits its turn.
    if (IsRunGoing()) {
        m_queuedRuns.push_back(std::move(inputs));
        return;
    }
    BeginRun(std::move(inputs));
}

void CMainFrame::BeginRun(FileWork::RunInputs inputs)
{
    m_run = std::move(inputs);
    if (!m_commandWorker->Start(this, m_workSink.get(), m_run.code)) {
        m_queuedRuns.push_front(std::move(m_run));
        m_run = {};
        return;
    }
    EnableRunCommands(false);
}

void CMainFrame::StartQueuedRun()
{
    if (m_queuedRuns.empty()) {
        // Dropped meanwhile (another folder, the window closing).
        EnableRunCommands(!IsRunGoing());
        if (CFileListView* list = FileList(); list != nullptr && !IsRunGoing()) {
            list->SetSortLocked(false);
        }
        return;
    }
    // The worker's thread ends just after the end of its run.
    if (IsRunGoing()) {
        QTimer::singleShot(10, this, [this] { StartQueuedRun(); });
        return;
    }
    FileWork::RunInputs next = std::move(m_queuedRuns.front());
    m_queuedRuns.pop_front();
    BeginRun(std::move(next));
}

// --- The run.

void CMainFrame::OnWorkStart(int count, int /*code*/)
{
    // 1. - 2. The dialog (a still open one goes on with its log), its range.
    if (CProgressDialog* progress = GetProgressDialog(true)) {
        progress->SetRange(count);
    }
    EnableRunCommands(false);
    // 3. No file of the run stays open in the frame; the pane keeps what it
    // shows. The shown file's metadata stays (its file closed), so that the
    // edit sheet and the value editors open during the run as before it, and
    // their OK starts a run that waits its turn.
    if (m_currentImage) {
        m_currentImage->Close();
    }
    // 4. The wait cursor; the rows stay where they are while addressed by
    // index.
    ShowWaitCursor();
    if (CFileListView* list = FileList()) {
        list->SetSortLocked(true);
    }
    // The run's own state.
    m_runFiles = count;
    m_runCounter = 0;
    m_runCount = {};
    m_runCount.all = count;
    m_firstFailure = {};
    m_lastFailure = {};
    m_uneditableTags.clear();
}

std::string CMainFrame::BeginRunFile(int row, int code)
{
    // 1. - 2. The bar, the row's file in the text line.
    CProgressDialog* progress = GetProgressDialog(false);
    if (progress != nullptr) {
        progress->StepIt();
    }
    const CFileListView* list = FileList();
    const CFileListRow* record = list != nullptr ? list->Model()->GetRow(row) : nullptr;
    if (record == nullptr) {
        return {};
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
    return path;
}

void CMainFrame::EndRunFile(int code, const FileWork::StepOutcome& outcome)
{
    if (FileWork::IsExport(code)) {
        m_exportPath = outcome.exportPath;
    }
    for (const std::string& name : outcome.refused) {
        if (std::find(m_uneditableTags.begin(), m_uneditableTags.end(), name) == m_uneditableTags.end()) {
            m_uneditableTags.push_back(name);
        }
    }

    // 7. The end of the file's line.
    CProgressDialog* progress = GetProgressDialog(false);
    const QString leftovers = FromStd(FileWork::LeftoversText(outcome.leftovers));
    if (SUCCEEDED(outcome.hr)) {
        ++(outcome.unchanged ? m_runCount.unchanged : m_runCount.written);
        // An import's values not set: the file's line names them as a
        // failure, and the run counts them beside the file.
        m_runCount.valuesNotSet += static_cast<int>(outcome.refusals.size());
        if (progress != nullptr) {
            const QString result = outcome.refusals.empty()
                                       ? Text(outcome.unchanged ? ResId::IDS_LOG_UNCHANGED : ResId::IDS_LOG_SUCCESS)
                                       : Text(ResId::IDS_LOG_FAILURE) + FromStd(outcome.message);
            progress->AppendLog(result + leftovers + QStringLiteral("\r\n"));
        }
        return;
    }
    if (progress != nullptr) {
        progress->AppendLog(Text(ResId::IDS_LOG_FAILURE) + FromStd(outcome.message) + leftovers
                            + QStringLiteral("\r\n"));
    }
    ++m_runCount.notWritten;
    m_lastFailure = WorkFailure{outcome.hr, outcome.message};
}

HRESULT CMainFrame::OnWorkItem(int row, int code)
{
    // The file's step, each piece reported back through RunSink.
    return m_runner->RunFile(row, code, m_run.settings);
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
        // A run waiting for its turn addresses the rows by index too.
        list->SetSortLocked(!m_queuedRuns.empty());
        if (const CFileListRow* focused = list->GetFocusedRow()) {
            ShowFileProperties(focused->path);
        }
    }
    RestoreCursor();
    // 4. - 5. The result: no file at all, a stop, the failure that ended
    // the run, or the code's success; then, when a file was not written, how
    // many of the run's files were (never a result code alone: each file's
    // own reason is on its line).
    std::string text;
    if (m_runFiles == 0 && SUCCEEDED(result)) {
        text = LoadResString(ResId::IDS_WORK_NO_FILES) + "\r\n";
    } else if (result == E_WORK_CANCELLED) {
        text = FileWork::StoppedText();
    } else if (FAILED(result)) {
        text = FileWork::FailureText(result, m_importPath,
                                     result == m_lastFailure.hr ? m_lastFailure.message : std::string());
    } else if (FAILED(m_firstFailure.hr)) {
        text = FileWork::FailureText(m_firstFailure.hr, m_importPath, m_firstFailure.message);
    } else if (m_runCount.notWritten == 0 && m_runCount.valuesNotSet == 0) {
        text = FileWork::SuccessText(code, m_settings.options.bOneFileExchange != 0, m_uneditableTags, m_runCount);
    }
    // The count ends every run that left a file or a value behind.
    if (m_runCount.notWritten > 0 || m_runCount.valuesNotSet > 0) {
        text += FileWork::CountText(m_runCount);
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
    // The commands come back, unless a run asked for meanwhile goes next.
    if (!m_oneFileRunGoing && m_queuedRuns.empty()) {
        EnableRunCommands(true);
    }
    if (!m_queuedRuns.empty()) {
        QTimer::singleShot(0, this, [this] { StartQueuedRun(); });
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

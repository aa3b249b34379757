// The main frame's export and import commands, and the exchange of one file
// for many images that they run with option [5].
//
// Without option [5] a command starts the command worker's run of its work
// code (after the open dialog, for an import). With it, the command runs
// OneFileRunner's run on the UI thread: the selected files are taken at the
// start, and after each image the progress dialog may repaint (no user input
// is handled, so a run cannot be stopped halfway). The frame is the run's
// sink: its progress dialog, its file list, its rewrite and its run state.
#include "ui/frame/MainFrame.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include "resources/ResourceIds.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"
#include "ui/model/FileWork.h"
#include "ui/model/OneFileRunner.h"
#include "ui/model/ResText.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"

using namespace ZEVUza;

namespace {

using ResText::Text;
// fromStdString reads the bytes as UTF-8.
QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The widest workbook the format allows.
constexpr std::size_t kMaxExcelColumns = 256;

// Lets the progress dialog repaint between two images.
void LetDialogRepaint()
{
    // Paint and timer events are handled, while clicks and keys stay queued until the event loop
    // runs normally again.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// ------------------------------------------------------------ commands

bool CMainFrame::ChooseExchangeFile(bool save, const char* suffix, const char* defaultName, const char* filterText,
                                    const char* filterPattern, bool askBeforeOverwrite)
{
    // A single format filter plus All Files is offered, starting in the folder last read.
    FileDialogRequest request;
    request.defaultSuffix = QString::fromLatin1(suffix);
    // Imports pass nullptr here, which leaves the dialog's default name empty.
    request.defaultName = defaultName != nullptr ? QString::fromLatin1(defaultName) : QString();
    request.filters = {{QString::fromLatin1(filterText), QString::fromLatin1(filterPattern)},
                       {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}};
    request.askBeforeOverwrite = askBeforeOverwrite;
    // startFolder is kept in the local 8-bit file name encoding. decodeName turns it into a
    // QString, and encodeName below turns the chosen path back.
    request.startFolder = QFile::decodeName(QByteArray::fromStdString(m_settings.startFolder));
    QString path;
    const bool chosen =
        save ? Dialogs().ChooseSaveFile(this, request, path) : Dialogs().ChooseOpenFile(this, request, path);
    // A cancelled dialog or an empty path leaves both stored paths as they were.
    if (!chosen || path.isEmpty()) {
        return false;
    }
    (save ? m_exportPath : m_importPath) = QFile::encodeName(path).toStdString();
    return true;
}

void CMainFrame::OnExportXml()
{
    // With option [5] off, the export goes to the command worker with no file dialog here.
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kExportXml);
        return;
    }
    // While a one-file run or worker run is going, a second export command is dropped.
    if (IsRunGoing()) {
        return;
    }
    if (ChooseExchangeFile(true, "xml", "Export_XML", "XML Files (*.xml)", "*.xml", true)) {
        RunOneFileExchange([this] { return ExportXmlToOneFile(); });
    }
}

void CMainFrame::OnExportExcel()
{
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kExportExcel);
        return;
    }
    if (IsRunGoing()) {
        return;
    }
    // The wide workbook has a column per template tag after the file path's.
    const CExportTemplate& exportTemplate = m_settings.exportTemplate;
    // The check applies only to a wide workbook built from a template. For example, 255 template
    // columns plus the path column make 256, which is allowed. With 256 template columns the count
    // reaches 257, so the message shows and no file dialog opens.
    if (m_settings.options.bExcelTagNamesInFirstRow != 0 && exportTemplate.useTemplate != 0) {
        const std::vector<TagKey> keys = OneFileExchange::ExportKeys(*m_registry, exportTemplate.keys);
        if (1 + OneFileExchange::TemplateColumns(*m_registry, keys).size() > kMaxExcelColumns) {
            Prompts().ShowMessage(this, Text(ResId::IDS_TOO_MANY_TAGS), IFramePrompts::Icon::Question, true);
            return;
        }
    }
    // Unlike the XML and CSV exports, no overwrite question is asked.
    if (ChooseExchangeFile(true, "xls", "Export_Excel", "Microsoft Office Excel (*.xls)", "*.xls", false)) {
        RunOneFileExchange([this] { return ExportExcelToOneFile(); });
    }
}

void CMainFrame::OnExportCsv()
{
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kExportCsv);
        return;
    }
    if (IsRunGoing()) {
        return;
    }
    if (ChooseExchangeFile(true, "txt", "Export_CSV", "Text Files (*.txt)", "*.txt", true)) {
        RunOneFileExchange([this] { return ExportCsvToOneFile(); });
    }
}

void CMainFrame::OnImportXml()
{
    // For imports the file is chosen before the branch, because both modes read m_importPath. The
    // run-going check only applies in one-file mode.
    if (m_settings.options.bOneFileExchange != 0 && IsRunGoing()) {
        return;
    }
    if (!ChooseExchangeFile(false, "xml", nullptr, "XML Files (*.xml)", "*.xml", false)) {
        return;
    }
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kImportXml);
    } else {
        RunOneFileExchange([this] { return ImportXmlFromOneFile(); });
    }
}

void CMainFrame::OnImportExcel()
{
    if (m_settings.options.bOneFileExchange != 0 && IsRunGoing()) {
        return;
    }
    if (!ChooseExchangeFile(false, "xls", nullptr, "Microsoft Office Excel (*.xls)", "*.xls", false)) {
        return;
    }
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kImportExcel);
    } else {
        RunOneFileExchange([this] { return ImportExcelFromOneFile(); });
    }
}

void CMainFrame::OnImportCsv()
{
    if (m_settings.options.bOneFileExchange != 0 && IsRunGoing()) {
        return;
    }
    if (!ChooseExchangeFile(false, "txt", nullptr, "Text Files (*.txt)", "*.txt", false)) {
        return;
    }
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kImportCsv);
    } else {
        RunOneFileExchange([this] { return ImportCsvFromOneFile(); });
    }
}

void CMainFrame::RunOneFileExchange(const std::function<HRESULT()>& exchange)
{
    // The flag is true only while the exchange runs on this thread. The HRESULT is dropped here
    // because the sink's End passes the result to OnWorkDone.
    m_oneFileRunGoing = true;
    exchange();
    m_oneFileRunGoing = false;
    // Runs queued during the exchange start on a zero timer, once this handler has returned to the
    // event loop.
    EnableRunCommands(!IsRunGoing());
    if (!m_queuedRuns.empty()) {
        QTimer::singleShot(0, this, [this] { StartQueuedRun(); });
    }
}

// ------------------------------------------------------------ the run

std::vector<std::string> CMainFrame::SelectedPaths() const
{
    // Paths follow the order SelectedRows gives. A row the model no longer holds is skipped, and
    // without a file list the vector is empty.
    std::vector<std::string> paths;
    if (const CFileListView* list = FileList()) {
        for (const int row : list->SelectedRows()) {
            if (const CFileListRow* record = list->Model()->GetRow(row)) {
                paths.push_back(record->path);
            }
        }
    }
    return paths;
}

void CMainFrame::NoteRunFailure(HRESULT hr, const std::string& message)
{
    // Only the first failure is kept: m_firstFailure is replaced only while it holds a success
    // code. With failures A then B, A stays.
    if (SUCCEEDED(m_firstFailure.hr)) {
        m_firstFailure = {hr, message};
    }
}

// The frame's side of a one-file run: its progress dialog, file list,
// rewrite and run state.
struct CMainFrame::ExchangeSink final : OneFileRunner::ISink {
    // The sink only lives for one RunOneFile call, so this reference to the frame never outlives
    // it.
    CMainFrame& frame;

    explicit ExchangeSink(CMainFrame& f) : frame(f) {}
    void Start(int count, int code) override { frame.OnWorkStart(count, code); }
    void ShowProgress() override { frame.GetProgressDialog(true); }
    void SetProgressText(const std::string& text) override
    {
        if (CProgressDialog* dialog = frame.GetProgressDialog(false)) {
            dialog->SetText(FromStd(text));
        }
    }
    void AppendLog(const std::string& text) override
    {
        if (CProgressDialog* dialog = frame.GetProgressDialog(false)) {
            dialog->AppendLog(FromStd(text));
        }
    }
    void StepProgress() override
    {
        if (CProgressDialog* dialog = frame.GetProgressDialog(false)) {
            dialog->StepIt();
        }
    }
    void BetweenImages() override { LetDialogRepaint(); }
    void NoteFailure(HRESULT hr, const std::string& message) override { frame.NoteRunFailure(hr, message); }
    // m_runCounter is reset only by ExportExcelToOneFile; other runs add onto its last value.
    void ImageExported() override { ++frame.m_runCounter; }
    void NoteUneditable(const std::string& tag) override
    {
        std::vector<std::string>& tags = frame.m_uneditableTags;
        // A tag already noted is not added again, so the list keeps first-seen order without
        // duplicates.
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
            tags.push_back(tag);
        }
    }
    int ListRowOf(const std::string& path) override
    {
        const CFileListView* list = frame.FileList();
        if (list == nullptr) {
            return -1;
        }
        // Each call maps every list row anew, so the cost per image grows with the row count. A
        // path not listed gives -1.
        return OneFileExchange::MapListRowsByPath(*list->Model()).value(QByteArray::fromStdString(path), -1);
    }
    SafeReplace::Result Rewrite(CImiImage& image) override
    {
        return frame.m_runner->Rewrite(image, frame.m_settings.options.bRecycleOriginal != 0);
    }
    void FileRewritten(int row, const std::string& path) override
    {
        ++frame.m_runCount.written;
        // The row is read again from disk so the list shows the rewritten values.
        frame.m_runner->RereadRow(row, path);
    }
    void FileUnchanged() override { ++frame.m_runCount.unchanged; }
    void ValuesNotSet(std::size_t count) override { frame.m_runCount.valuesNotSet += static_cast<int>(count); }
    void FileNotWritten() override { ++frame.m_runCount.notWritten; }
    void ShowMessage(const std::string& text) override
    {
        frame.Prompts().ShowMessage(&frame, FromStd(text), IFramePrompts::Icon::None, true);
    }
    void End(HRESULT result, const std::string& message, int code) override
    {
        // Only a failed end updates m_lastFailure; a successful one leaves the previous value.
        if (FAILED(result)) {
            frame.m_lastFailure = {result, message};
        }
        frame.OnWorkDone(result, code);
    }
};

HRESULT CMainFrame::RunOneFile(HRESULT (OneFileRunner::CRunner::*run)())
{
    // The inputs copy the paths, selection and template settings at the start, so changes made
    // during the run do not reach it.
    OneFileRunner::Inputs inputs;
    inputs.exportPath = m_exportPath;
    inputs.importPath = m_importPath;
    inputs.paths = SelectedPaths();
    inputs.useTemplate = m_settings.exportTemplate.useTemplate != 0;
    inputs.templateKeys = m_settings.exportTemplate.keys;
    inputs.excelWide = m_settings.options.bExcelTagNamesInFirstRow != 0;
    ExchangeSink sink(*this);
    OneFileRunner::CRunner runner(*m_registry, std::move(inputs), sink);
    // The member pointer picks which of the six runner runs executes.
    return (runner.*run)();
}

HRESULT CMainFrame::ExportXmlToOneFile()
{
    return RunOneFile(&OneFileRunner::CRunner::ExportXml);
}

HRESULT CMainFrame::ExportCsvToOneFile()
{
    return RunOneFile(&OneFileRunner::CRunner::ExportCsv);
}

HRESULT CMainFrame::ExportExcelToOneFile()
{
    // Only the Excel export resets m_runCounter, which ImageExported then counts up for each
    // image.
    m_runCounter = 0;
    return RunOneFile(&OneFileRunner::CRunner::ExportExcel);
}

HRESULT CMainFrame::ImportXmlFromOneFile()
{
    return RunOneFile(&OneFileRunner::CRunner::ImportXml);
}

HRESULT CMainFrame::ImportCsvFromOneFile()
{
    return RunOneFile(&OneFileRunner::CRunner::ImportCsv);
}

HRESULT CMainFrame::ImportExcelFromOneFile()
{
    return RunOneFile(&OneFileRunner::CRunner::ImportExcel);
}

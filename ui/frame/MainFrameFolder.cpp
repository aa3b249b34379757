// The main frame's folders and files: the folder tree and the file list, the
// folder reader's steps, the first fill of the tree, Ctrl+A and F5, the
// settings command, and the workers' stop.
#include "ui/frame/MainFrame.h"

#include <QDockWidget>
#include <QApplication>
#include <QShortcut>
#include <QTimer>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/folders/FileListView.h"
#include "ui/folders/FoldersTreeDockView.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/model/ResText.h"

namespace {

using ResText::Text;

// Hands the folder reader's steps to the frame.
class CFrameFolderSink final : public IFolderReadSink {
public:
    explicit CFrameFolderSink(CMainFrame& frame) : m_frame(frame) {}
    void OnFolderReadStart() override { m_frame.OnFolderReadStart(); }
    void OnFolderReadRows(std::vector<CFolderReadRow>& rows) override { m_frame.OnFolderReadRows(rows); }
    void OnFolderReadDone() override { m_frame.OnFolderReadDone(); }

private:
    CMainFrame& m_frame;
};

} // namespace

void CMainFrame::BuildFolders()
{
    m_folderReader = std::make_unique<CBackgroundFolderReader>();
    m_commandWorker = std::make_unique<CBackgroundWork>();
    m_folderSink = std::make_unique<CFrameFolderSink>(*this);

    auto* list = new CFileListView(*m_registry, m_settings.columns);
    connect(list, &CFileListView::focusedRowChanged, this, &CMainFrame::OnFileListItemChanged);
    SetFileList(list);
    m_fileList = list;

    auto* folders = new CFoldersTreeDockView;
    connect(folders, &CFoldersTreeDockView::folderSelected, this, &CMainFrame::OnFolderSelChanged);
    connect(folders, &CFoldersTreeDockView::collapsedToFolder, this, [this](const CFolderTreeItem* folder) {
        if (folder != nullptr) {
            ReadFolder(*folder);
        }
    });
    SetFoldersPane(folders);
    m_foldersPane = folders;

    // Keys of this window only: another program, or a dialog of this one,
    // keeps its own Ctrl+A and F5. Qt lets a window's shortcuts act while
    // one of its tool windows (the progress window) is active, so they are
    // switched off whenever the focus is in another window than this one or
    // one of its floating panes.
    auto* selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    connect(selectAll, &QShortcut::activated, this, &CMainFrame::OnSelectAllFiles);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, &CMainFrame::OnRefreshFolder);
    connect(qApp, &QApplication::focusChanged, this, [this, selectAll, refresh](QWidget*, QWidget* now) {
        if (now == nullptr) {
            return;
        }
        QWidget* window = now->window();
        const bool mine =
            window == this || (qobject_cast<QDockWidget*>(window) != nullptr && window->parentWidget() == this);
        selectAll->setEnabled(mine);
        refresh->setEnabled(mine);
    });
}

CFoldersTreeDockView* CMainFrame::FoldersPane() const
{
    return m_foldersPane.data();
}

CFileListView* CMainFrame::FileList() const
{
    return m_fileList.data();
}

void CMainFrame::FirstIdleFill()
{
    CFoldersTreeDockView* folders = FoldersPane();
    if (folders == nullptr) {
        return;
    }
    ShowWaitCursor();
    folders->FillChildren();
    // An empty or vanished start folder selects nothing.
    LPITEMIDLIST start = nullptr;
    if (!m_settings.startFolder.empty() && SUCCEEDED(PathToPidl(&start, m_settings.startFolder))) {
        folders->SelectPath(start);
    }
    PidlFree(start);
    RestoreCursor();
}

void CMainFrame::OnFolderSelChanged(const CFolderTreeItem* folder, bool byUser)
{
    if (folder == nullptr) {
        return;
    }
    if (m_preview != nullptr) {
        m_preview->ClearBitmap();
    }
    OnFileListItemChanged({});
    if (byUser || !m_startFolderRead) {
        m_startFolderRead = true;
        ReadFolder(*folder);
    } else if (CFileListView* list = FileList()) {
        m_folderReader->StopWithMessageLoop();
        list->DeleteAllRows();
    }
}

bool CMainFrame::ReadFolder(const CFolderTreeItem& folder)
{
    // 1. Both workers stopped, dispatching.
    if (!m_folderReader->StopWithMessageLoop() || !m_commandWorker->StopWithMessageLoop()) {
        return false;
    }
    // 2. - 4. The current folder, no rows (nor the file shown of them, nor a
    // run waiting for them), the reader started.
    m_settings.startFolder = folder.Path();
    m_queuedRuns.clear();
    if (CFileListView* list = FileList()) {
        list->DeleteAllRows();
    }
    // The count belongs to the fill on screen: the last fill's goes with its
    // rows, and this fill's comes when it is done.
    SetStatusText(1, {});
    ClearFileProperties();
    m_folderReader->Start(this, m_folderSink.get(), folder, FolderReadSpec());
    return true;
}

CFolderReadSpec CMainFrame::FolderReadSpec() const
{
    CFolderReadSpec spec;
    spec.registry = m_registry;
    for (const CColumnInfo& column : m_settings.columns) {
        spec.keys.push_back(column.key);
    }
    spec.cameras = m_settings.cameras.items;
    return spec;
}

void CMainFrame::StopWorkers()
{
    m_queuedRuns.clear();
    if (m_folderReader != nullptr) {
        m_folderReader->StopWithMessageLoop();
    }
    if (m_commandWorker != nullptr) {
        m_commandWorker->StopWithMessageLoop();
    }
}

void CMainFrame::OnFolderReadStart()
{
    ShowWaitCursor();
    SetStatusText(0, Text(ResId::IDS_FOLDER_READ_START));
}

void CMainFrame::OnFolderReadFile(const std::string& folder, LPCITEMIDLIST item)
{
    if (CFileListView* list = FileList()) {
        std::string path;
        if (GetDisplayName(folder, item, SHGDN_FORPARSING, path)) {
            list->AddFile(folder, item, m_runner->OpenFile(path));
        }
    }
    SetStatusText(0, Text(ResId::IDS_FOLDER_READING));
}

void CMainFrame::OnFolderReadRows(std::vector<CFolderReadRow>& rows)
{
    std::vector<CFileListRow> listed;
    listed.reserve(rows.size());
    for (CFolderReadRow& read : rows) {
        NoteFolderReadCamera(read, m_settings.cameras);
        if (read.opened) {
            listed.push_back(std::move(read.row));
        }
    }
    if (CFileListView* list = FileList()) {
        list->AddRows(std::move(listed));
    }
    SetStatusText(0, Text(ResId::IDS_FOLDER_READING));
}

void CMainFrame::OnFolderReadDone()
{
    RestoreCursor();
    SetStatusText(0, Text(ResId::IDS_FOLDER_READ_DONE));
    const int count = FileList() != nullptr ? FileList()->Model()->rowCount() : 0;
    SetStatusText(1, QStringLiteral("Number of Files: %1").arg(count));
}

void CMainFrame::RebuildColumns()
{
    if (CFileListView* list = FileList()) {
        list->RebuildColumns();
    }
}

void CMainFrame::OnSelectAllFiles()
{
    CFileListView* list = FileList();
    if (list == nullptr || list->Model()->rowCount() == 0) {
        return;
    }
    list->setFocus(Qt::ShortcutFocusReason);
    list->selectAll();
}

void CMainFrame::OnRefreshFolder()
{
    // The rows go with the columns; the reader must not add to them
    // meanwhile, and a run must not go on over rows that are gone.
    if (!m_folderReader->StopWithMessageLoop() || !m_commandWorker->StopWithMessageLoop()) {
        return;
    }
    RebuildColumns();
    if (CFoldersTreeDockView* folders = FoldersPane()) {
        // The tree too shows the folder as it is now: its folders made or
        // removed since it was listed. (A folder that no longer lists keeps
        // its place; its files are read below as for any other.)
        (void)folders->RefillSelected();
        if (const CFolderTreeItem* folder = folders->SelectedFolder()) {
            ReadFolder(*folder);
        }
    }
}

void CMainFrame::OnSettings()
{
    RunOptionsDialog(0);
}

// The export template page of the same dialog; the column page's changes
// take effect as after the settings command.
void CMainFrame::OnCreateExportTemplate()
{
    RunOptionsDialog(3);
}

void CMainFrame::RunOptionsDialog(int page)
{
    // 1. - 3. The working key list, the options dialog on `page`.
    m_workingKeys.clear();
    for (const CColumnInfo& column : m_settings.columns) {
        m_workingKeys.push_back(column.key);
    }
    if (!Dialogs().RunOptions(*this, page)) {
        return;
    }
    // 4. Nothing shown of the old columns' file.
    OnFileListItemChanged({});
    if (m_preview != nullptr) {
        m_preview->ClearBitmap();
    }
    // 5. The new column list: a key that was a column keeps its width, a new
    // one gets 100. The reader must not add rows to the old columns, nor a
    // run go on over them.
    if (!m_folderReader->StopWithMessageLoop() || !m_commandWorker->StopWithMessageLoop()) {
        return;
    }
    std::vector<CColumnInfo> columns;
    for (const ZEVUza::TagKey key : m_workingKeys) {
        CColumnInfo column{key, CColumnInfo::kDefaultWidth};
        for (const CColumnInfo& old : m_settings.columns) {
            if (old.key == key) {
                column = old;
                break;
            }
        }
        columns.push_back(column);
    }
    m_settings.columns = std::move(columns);
    RebuildColumns();
    // 6. The selected folder read again.
    if (const CFoldersTreeDockView* folders = FoldersPane()) {
        if (const CFolderTreeItem* folder = folders->SelectedFolder()) {
            ReadFolder(*folder);
        }
    }
}

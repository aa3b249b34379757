#include "ui/frame/MainFrame.h"

#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QTimer>

#include "dictionary/StandardRegistry.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/frame/ModalDialogs.h"
#include "ui/seams/FramePrompts.h"

namespace {

CMainFrame* g_pMainFrame = nullptr;

} // namespace

CMainFrame* GetMainFrame()
{
    return g_pMainFrame;
}

CMainFrame::CMainFrame(IFramePrompts* prompts, IFrameDialogs* dialogs) : m_prompts(prompts), m_dialogs(dialogs)
{
    if (m_prompts == nullptr) {
        m_ownPrompts = std::make_unique<CFramePrompts>();
        m_prompts = m_ownPrompts.get();
    }
    if (m_dialogs == nullptr) {
        m_ownDialogs = std::make_unique<CFrameDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("mainFrame"));
    ZEVUza::CreateStandardRegistry(m_registry);
    BuildRunner();
    m_editCopy = ZEVUza::CImiMetadata::CreateInstance();
    g_pMainFrame = this;

    LoadSettings();
    BuildStatusBar();
    BuildDocks();
    BuildFolders();
    BuildWork();
    BuildPropertyPane();
    BuildMenus();
    setWindowTitle(QString::fromStdString(LoadResString(ResId::IDR_MAINFRAME)));
    // The placement and the docks' layout before the window first shows, so
    // that the docks keep their saved sizes (a layout restored into a shown
    // window is stretched to the window's size of that moment).
    RestoreLayout();
    // The rest once the event loop runs, as the window is about to show.
    QTimer::singleShot(0, this, &CMainFrame::InitLayout);
}

CMainFrame::~CMainFrame()
{
    // No worker may call into a frame being taken apart.
    StopWorkers();
    g_pMainFrame = nullptr;
    RestoreCursor();
    // Whatever holds values of the registry goes before the registry: the
    // panes and the file list with their rows, the progress dialog, the
    // current image and the edit copy. Qt would delete the child widgets only
    // after this destructor.
    delete m_progress.data();
    delete takeCentralWidget();
    for (QDockWidget* dock : {m_foldersDock, m_propertiesDock, m_previewDock}) {
        delete dock;
    }
    m_foldersDock = m_propertiesDock = m_previewDock = nullptr;
    m_preview = nullptr;
    m_propertyPane = nullptr;
    m_currentImage.Release();
    m_editCopy.Release();
    ZEVUza::DestroyStandardRegistry(m_registry);
}

void CMainFrame::InitLayout()
{
    RebuildColumns();
    if (QWidget* folders = m_foldersDock->widget()) {
        folders->setFocus(Qt::OtherFocusReason);
    }
    setWindowTitle(QString::fromStdString(LoadResString(ResId::IDR_MAINFRAME)));
    // The tree and the start folder once the window is up.
    QTimer::singleShot(0, this, &CMainFrame::FirstIdleFill);
}

void CMainFrame::ShowWaitCursor()
{
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_waitCursor = true;
    }
}

void CMainFrame::RestoreCursor()
{
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
}

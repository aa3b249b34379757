// The main frame's status bar, its three docks and their default layout.
#include "ui/frame/MainFrame.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QStatusBar>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/model/ResText.h"

namespace {

// Start sizes of the docks: widths of the left and right areas, heights of
// the properties over the preview.
constexpr int kFoldersWidth = 200;
// The right width is set on the properties dock only; the preview, split below it in the same
// area, shares that column, so the right area starts 300 wide.
constexpr int kRightWidth = 300;
constexpr int kPropertiesHeight = 100;
constexpr int kPreviewHeight = 120;

// Least width of the status bar's second pane.
constexpr int kCountPaneWidth = 200;

using ResText::Text;

} // namespace

// StatusPane and SetStatusText read the two labels stored here, so they reach a pane only after
// this has run.
void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(true);
    // Pane 0 stretches and gives way to a status tip while one shows; pane 1
    // stays.
    m_statusPanes[0] = new QLabel(Text(ResId::IDS_IDLE_MESSAGE), bar);
    m_statusPanes[0]->setObjectName(QStringLiteral("statusPane0"));
    // Stretch factor 1 gives pane 0 the leftover width. As a normal widget it is the one a
    // temporary status message covers.
    bar->addWidget(m_statusPanes[0], 1);
    m_statusPanes[1] = new QLabel(bar);
    m_statusPanes[1]->setObjectName(QStringLiteral("statusPane1"));
    m_statusPanes[1]->setMinimumWidth(kCountPaneWidth);
    // A permanent widget sits at the right end and is not covered by temporary messages. Its least
    // width of 200 keeps it from shrinking when pane 0 has long text.
    bar->addPermanentWidget(m_statusPanes[1]);
}

QLabel* CMainFrame::StatusPane(int pane) const
{
    // Only indexes 0 and 1 reach the array; any other index, such as 2 or -1, yields nullptr
    // instead of reading past it.
    return pane == 0 || pane == 1 ? m_statusPanes[pane] : nullptr;
}

void CMainFrame::SetStatusText(int pane, const QString& text)
{
    // A pane index outside 0..1 is ignored without notice.
    if (QLabel* label = StatusPane(pane)) {
        label->setText(text);
    }
}

QWidget* CMainFrame::Placeholder()
{
    auto* widget = new QWidget;
    widget->setFocusPolicy(Qt::StrongFocus);
    return widget;
}

void CMainFrame::BuildDocks()
{
    // This placeholder stands until SetFileList deletes it and puts the file list in its place.
    setCentralWidget(Placeholder());
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);

    // saveState and restoreState match docks by objectName, so each name must be unique and stay
    // the same for the saved default layout to apply.
    auto makeDock = [this](const char* name, unsigned caption, QWidget* content) {
        auto* dock = new QDockWidget(Text(caption), this);
        dock->setObjectName(QString::fromLatin1(name));
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                          | QDockWidget::DockWidgetFloatable);
        dock->setWidget(content);
        return dock;
    };
    m_foldersDock = makeDock("folders", ResId::IDS_PANE_FOLDERS, Placeholder());
    m_propertiesDock = makeDock("properties", ResId::IDS_PANE_PROPERTIES, Placeholder());
    m_preview = new CImagePreviewDockView([this] { return FitPreview(); });
    m_preview->setObjectName(QStringLiteral("previewPane"));
    m_previewDock = makeDock("preview", ResId::IDS_PANE_PREVIEW, m_preview);
    // The pane's double-click opens the file once the click is over.
    connect(m_preview, &CImagePreviewDockView::openRequested, this, &CMainFrame::OnOpenFocusedFile,
            Qt::QueuedConnection);

    // The state is saved right after docking, so m_defaultLayout holds the start places and sizes
    // that OnDefaultLayout brings back.
    DockAtStartPlaces();
    m_defaultLayout = saveState();
}

void CMainFrame::DockAtStartPlaces()
{
    // splitDockWidget places the preview relative to the properties dock, so properties must
    // already be docked on the right before the split.
    addDockWidget(Qt::LeftDockWidgetArea, m_foldersDock);
    addDockWidget(Qt::RightDockWidgetArea, m_propertiesDock);
    splitDockWidget(m_propertiesDock, m_previewDock, Qt::Vertical);
    // OnDefaultLayout also runs this when restoreState fails, so any dock the user floated or
    // closed is docked and shown again.
    for (QDockWidget* dock : {m_foldersDock, m_propertiesDock, m_previewDock}) {
        dock->setFloating(false);
        dock->show();
    }
    // Horizontally the folders get 200 and the right column 300; vertically properties get 100
    // over the preview's 120.
    resizeDocks({m_foldersDock, m_propertiesDock}, {kFoldersWidth, kRightWidth}, Qt::Horizontal);
    resizeDocks({m_propertiesDock, m_previewDock}, {kPropertiesHeight, kPreviewHeight}, Qt::Vertical);
}

QDockWidget* CMainFrame::GetDock(Dock dock) const
{
    // The switch covers the three enumerators; any other value falls through to nullptr.
    switch (dock) {
    case Dock::Folders:
        return m_foldersDock;
    case Dock::Properties:
        return m_propertiesDock;
    case Dock::Preview:
        return m_previewDock;
    }
    return nullptr;
}

void CMainFrame::SetFoldersPane(QWidget* pane)
{
    // The dock's current content (the first time, the placeholder from BuildDocks) is deleted
    // before the new pane is set. m_foldersDock must therefore already exist.
    delete m_foldersDock->widget();
    m_foldersDock->setWidget(pane);
}

void CMainFrame::SetPropertiesPane(QWidget* pane)
{
    delete m_propertiesDock->widget();
    m_propertiesDock->setWidget(pane);
}

void CMainFrame::SetFileList(QWidget* list)
{
    // takeCentralWidget detaches the current central widget and hands it back, and the delete
    // frees it before the list takes its place.
    delete takeCentralWidget();
    setCentralWidget(list);
}

void CMainFrame::OnDefaultLayout()
{
    // If the saved state cannot be applied, the docks are placed again by code.
    if (!restoreState(m_defaultLayout)) {
        DockAtStartPlaces();
    }
}

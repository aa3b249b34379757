// The main frame's settings: loaded by the constructor, saved when the window
// closes, with the window's placement and the docks' layout.
#include "ui/frame/MainFrame.h"

#include <QCloseEvent>

#include "ui/seams/FramePrompts.h"

void CMainFrame::LoadSettings() {}

bool CMainFrame::FitPreview() const { return false; }

void CMainFrame::RestoreLayout()
{
    if (!m_savedPlacement.isEmpty()) {
        restoreGeometry(m_savedPlacement);
    }
    if (!m_savedLayout.isEmpty() && !restoreState(m_savedLayout)) {
        OnDefaultLayout();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    StopWorkers();
    m_savedPlacement = saveGeometry();
    m_savedLayout = saveState();
    event->accept();
}

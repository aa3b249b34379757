// Commands of the main frame whose windows and work are not built yet: each
// does nothing until then, and moves to the file of its concern when it is.
#include "ui/frame/MainFrame.h"

void CMainFrame::OnImportXml() {}
void CMainFrame::OnExportXml() {}
void CMainFrame::OnImportExcel() {}
void CMainFrame::OnExportExcel() {}
void CMainFrame::OnImportCsv() {}
void CMainFrame::OnExportCsv() {}
void CMainFrame::OnCreateExportTemplate() {}

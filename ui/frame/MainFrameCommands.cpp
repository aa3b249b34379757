// Commands of the main frame whose windows and work are not built yet: each
// does nothing until then, and moves to the file of its concern when it is.
#include "ui/frame/MainFrame.h"

void CMainFrame::OnCreateExportTemplate() {}

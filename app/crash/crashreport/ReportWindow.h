// CrashReport's window: says that the program stopped after an internal
// error, names the report and the dump with their paths (selectable), shows
// the report text, and offers to save a copy, to open the report's folder
// and to close. All its texts are Russian, from the program's string table.
#pragma once

#include "app/crash/crashreport/ReportView.h"

#include <QDialog>

class QPushButton;

class CrashReportWindow : public QDialog {
public:
    explicit CrashReportWindow(const CrashReportFiles& files, QWidget* parent = nullptr);

    QPushButton* SaveButton() const { return m_save; }
    QPushButton* FolderButton() const { return m_folder; }
    QPushButton* CloseButton() const { return m_close; }

private:
    void SaveCopy();

    CrashReportFiles m_files;
    QPushButton* m_save = nullptr;
    QPushButton* m_folder = nullptr;
    QPushButton* m_close = nullptr;
};

// Makes the application object and shows the window until it is closed; the
// exit status. When the window system cannot be reached, the report goes to
// standard error instead (ShowCrashReport).
int ShowCrashWindow(const CrashReportFiles& files, int& argc, char** argv);

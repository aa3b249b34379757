// CrashReport's window: says that the program stopped after an internal
// error, names the report and the dump with their paths (selectable), shows
// the report text, and offers to save a copy, to open the report's folder
// and to close; what the buttons did (a copy saved, or why a copy or the
// folder could not be had) is said in a line of the window. All its texts are
// Russian, from the program's string table; Qt's dialogs take Qt's Russian
// translation (resources/language/WindowLanguage.h).
#pragma once

#include "app/crash/crashreport/ReportView.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QFileDialog;
class QLabel;
class QPushButton;

class CrashReportWindow : public QDialog {
public:
    explicit CrashReportWindow(const CrashReportFiles& files, QWidget* parent = nullptr);

    QPushButton* SaveButton() const { return m_save; }
    QPushButton* FolderButton() const { return m_folder; }
    QPushButton* CloseButton() const { return m_close; }
    // The line that says what the last button did; empty before.
    QString Status() const;

    // The seam for the save dialog: asks where to save a copy (empty: the
    // user cancelled). By default Qt's save dialog.
    using AskSavePath = std::function<QString(QWidget* parent)>;
    void SetAskSavePath(AskSavePath ask) { m_askSavePath = std::move(ask); }
    // The save dialog as the button shows it (modal, by exec).
    std::unique_ptr<QFileDialog> MakeSaveDialog();

private:
    void SaveCopy();
    void SaveCopyTo(const std::string& target);
    void OpenFolder();
    void ShowStatus(const std::string& line);

    CrashReportFiles m_files;
    AskSavePath m_askSavePath;
    QLabel* m_status = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_folder = nullptr;
    QPushButton* m_close = nullptr;
};

// Prepares the running application for the window: its name, and Qt's
// Russian translation with the program's texts of system errors.
void SetUpCrashApplication();

// Makes the application object and shows the window until it is closed; the
// exit status. With no real display (DisplayCheck::Real), or when the window
// system cannot be reached, the report goes to standard error instead
// (ShowCrashReport).
int ShowCrashWindow(const CrashReportFiles& files, int& argc, char** argv);

// Stand-ins for the frame's seams and the desktop, and a frame that records
// which command slot ran.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QUrl>

#include "ui/frame/MainFrame.h"
#include "ui/frame/ModalDialogs.h"
#include "ui/seams/FramePrompts.h"

namespace frametest {

// Answers every question with `answer` and records every text.
class RecordingPrompts final : public IFramePrompts {
public:
    struct Message {
        QString text;
        Icon icon = Icon::None;
        bool titled = false;
    };

    bool AskYesNo(QWidget*, const QString& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void ShowMessage(QWidget*, const QString& text, Icon icon, bool titled) override
    {
        messages.push_back({text, icon, titled});
    }

    bool answer = false;
    std::vector<QString> questions;
    std::vector<Message> messages;
};

// Catches the "file" URLs that the program hands to the desktop, for as long
// as it lives.
class FileUrlCatcher final : public QObject {
    Q_OBJECT

public:
    FileUrlCatcher();
    ~FileUrlCatcher() override;

    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// The local path of help page `topic` beside the test program.
QString HelpPage(unsigned topic);

// A frame whose command slots record their names instead of acting (the
// rest of the frame is the program's).
class RecordingFrame : public CMainFrame {
public:
    RecordingFrame(IFramePrompts* prompts, IFrameDialogs* dialogs) : CMainFrame(prompts, dialogs) {}

    std::vector<std::string> calls;

    void OnDefaultLayout() override { Record("OnDefaultLayout"); }
    void OnEditMetadata() override { Record("OnEditMetadata"); }
    void OnDeleteExif() override { Record("OnDeleteExif"); }
    void OnDeleteIptc() override { Record("OnDeleteIptc"); }
    void OnDeleteXmp() override { Record("OnDeleteXmp"); }
    void OnDeleteAllMetadata() override { Record("OnDeleteAllMetadata"); }
    void OnCopyExifToXmp() override { Record("OnCopyExifToXmp"); }
    void OnCopyXmpToExif() override { Record("OnCopyXmpToExif"); }
    void OnCopyIptcToXmp() override { Record("OnCopyIptcToXmp"); }
    void OnCopyXmpToIptc() override { Record("OnCopyXmpToIptc"); }
    void OnImportXml() override { Record("OnImportXml"); }
    void OnExportXml() override { Record("OnExportXml"); }
    void OnImportExcel() override { Record("OnImportExcel"); }
    void OnExportExcel() override { Record("OnExportExcel"); }
    void OnImportCsv() override { Record("OnImportCsv"); }
    void OnExportCsv() override { Record("OnExportCsv"); }
    void OnCreateExportTemplate() override { Record("OnCreateExportTemplate"); }
    void OnSettings() override { Record("OnSettings"); }
    void OnAbout() override { Record("OnAbout"); }
    void ShowHelpTopic(unsigned topic) override { Record("ShowHelpTopic(" + std::to_string(topic) + ")"); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        Record("close");
        CMainFrame::closeEvent(event);
    }

private:
    void Record(std::string name) { calls.push_back(std::move(name)); }
};

// The program's dialogs, except that the options dialog is not run (a test
// never waits in a modal loop): it records the page asked for and answers
// Cancel.
class NoOptionsDialogs final : public CFrameDialogs {
public:
    bool RunOptions(CMainFrame&, int page) override
    {
        optionPages.push_back(page);
        return false;
    }
    std::vector<int> optionPages;
};

// The program's frame with test seams, shown and active.
struct ShownFrame {
    RecordingPrompts prompts;
    NoOptionsDialogs dialogs;
    std::unique_ptr<CMainFrame> frame;

    ShownFrame();
    ~ShownFrame();
};

} // namespace frametest

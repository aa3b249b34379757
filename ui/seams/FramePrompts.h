// The questions and messages of the window mode. Every message box of the
// main frame and of the windows it opens goes through this interface, so that
// a test answers it without a modal box; the program uses CFramePrompts.
#pragma once

#include <memory>

#include <QString>

class QMessageBox;
class QWidget;

class IFramePrompts {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~IFramePrompts() = default;

    // A question with the buttons Yes and No, titled "Zandrel", owned by
    // `owner` (may be null). True when the answer is Yes.
    virtual bool AskYesNo(QWidget* owner, const QString& text) = 0;
    // A message with the button OK, owned by `owner` (may be null). Titled
    // "Zandrel" when `titled`, else with no caption of its own.
    virtual void ShowMessage(QWidget* owner, const QString& text, Icon icon, bool titled) = 0;
    // The warning of a dialog's data exchange (a number out of range), in a
    // box owned by `dialog` and titled with the application's display name.
    // By default a warning through ShowMessage, untitled.
    virtual void ShowDialogWarning(QWidget* dialog, const QString& text)
    {
        ShowMessage(dialog, text, Icon::Warning, false);
    }
    // The short alert sound of a refused input. By default the desktop's beep.
    virtual void Beep();
};

// The question box of AskYesNo, not yet shown: "Zandrel", the question
// icon, the buttons Yes (the default) and No.
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* owner, const QString& text);

// The program's prompts: modal message boxes.
class CFramePrompts final : public IFramePrompts {
public:
    bool AskYesNo(QWidget* owner, const QString& text) override;
    void ShowMessage(QWidget* owner, const QString& text, Icon icon, bool titled) override;
    void ShowDialogWarning(QWidget* dialog, const QString& text) override;
};

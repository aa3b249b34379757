// The progress dialog: the current file, a progress bar and the log of the
// runs over the selected files and of the one-file exports and imports.
//
// Modeless, a child window of the frame. It stays open after a run until the
// user closes it with its button or the close box (Esc and Enter leave it
// open); a later run while it is open goes on in the same log. Closing emits
// `closed` at once, while the dialog still exists (the frame stops a run
// there), and then the dialog deletes itself: the frame holds it through a
// QPointer and makes a new one, with an empty log, for the next run.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class CProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit CProgressDialog(QWidget* parent);

    // The text above the bar: the current file or the kind of run.
    void SetText(const QString& text);
    // The bar runs from 0 to `count` and stands at 0; for no step at all
    // (count 0) it stands full.
    void SetRange(int count);
    // One step further (never past the end).
    void StepIt();
    // Appends `text` at the end of the log, right after the previous text;
    // "\r\n" (or "\n") starts a new line.
    void AppendLog(const QString& text);
    // Appends `text` and a line break.
    void AppendLogLine(const QString& text);
    // Appends the printf-style format (UTF-8) filled with its arguments.
    void AppendLogFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    QString LogText() const;
    QProgressBar* ProgressBar() const { return m_bar; }
    QPlainTextEdit* Log() const { return m_log; }
    QLabel* TextLabel() const { return m_text; }
    QPushButton* CloseButton() const { return m_close; }

signals:
    // The user closed the dialog; it is deleted once this has returned.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QPushButton* m_close = nullptr;
    bool m_closed = false;
};

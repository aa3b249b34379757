/*
 * Lays out a current-file label, a progress bar, a read-only unwrapped log and a Close button, and
 * exposes them to the frame, which drives a run through SetText, SetRange, StepIt and the append
 * methods. Closing goes through closeEvent, which emits closed once; the delete-on-close attribute
 * then destroys the dialog.
 */
#include "ui/dialogs/ProgressDialog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

CProgressDialog::CProgressDialog(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Процесс ..."));
    resize(480, 360);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("currentFile"));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setMinimumHeight(30);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_close->setObjectName(QStringLiteral("close"));
    // Not auto-default, so Enter never presses Close; keyPressEvent swallows Enter and Escape as
    // well.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(m_log, 1);
    layout->addLayout(buttons);
}

void CProgressDialog::SetText(const QString& text)
{
    m_text->setText(text);
}

void CProgressDialog::SetRange(int count)
{
    // A run over no file has nothing left to do: a full bar, never the busy
    // one that a range of 0..0 gives.
    if (count <= 0) {
        // For a count of 0 the bar runs 0..1 and stands at 1, that is full.
        m_bar->setRange(0, 1);
        m_bar->setValue(1);
        return;
    }
    m_bar->setRange(0, count);
    m_bar->setValue(0);
}

void CProgressDialog::StepIt()
{
    // Clamped: a sixth step on a range of 0..5 leaves the bar at 5.
    if (m_bar->value() < m_bar->maximum()) {
        m_bar->setValue(m_bar->value() + 1);
    }
}

void CProgressDialog::AppendLog(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Inserting at the document's end continues the last line instead of starting a new block, so
    // one line can be built up from several appends.
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(plain);
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

void CProgressDialog::AppendLogLine(const QString& text)
{
    AppendLog(text + QStringLiteral("\r\n"));
}

void CProgressDialog::AppendLogFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // Measuring consumes a va_list, so it runs on the copy and args stays usable for the real
    // print. For "%s: %d" with a.jpg and 3 the length is 8 and the buffer 9, room for the
    // terminating zero.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty result, or a negative length from an encoding error, appends nothing.
    if (length > 0) {
        std::vector<char> text(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        AppendLog(QString::fromUtf8(text.data(), length));
    }
    va_end(args);
}

QString CProgressDialog::LogText() const
{
    return m_log->toPlainText();
}

void CProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Only the button and the close box close the dialog.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CProgressDialog::closeEvent(QCloseEvent* event)
{
    // The flag keeps closed from being emitted twice should a second close event arrive.
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
    event->accept();
}

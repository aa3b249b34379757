// The progress dialog: its log across runs, its bar, what closes it and what
// closing it does.
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "ui/dialogs/ProgressDialog.h"

using namespace frametest;

namespace {

class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override { shown = std::make_unique<ShownFrame>(); }
    void TearDown() override { shown.reset(); }

    CMainFrame& Frame() { return *shown->frame; }

    // Lets the deferred deletion of a closed dialog happen.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ShownFrame> shown;
};

TEST_F(ProgressDialogTest, TwoRunsInOneLog)
{
    CProgressDialog* dialog = Frame().GetProgressDialog(true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Процесс ..."));
    EXPECT_EQ(dialog->CloseButton()->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(dialog->Log()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(dialog->Log()->isReadOnly());

    dialog->SetRange(3);
    dialog->StepIt();
    dialog->StepIt();
    EXPECT_EQ(dialog->ProgressBar()->value(), 2);
    dialog->SetText(QStringLiteral("/photos/a.jpg"));
    EXPECT_EQ(dialog->TextLabel()->text(), QStringLiteral("/photos/a.jpg"));
    dialog->AppendLog(QStringLiteral("a"));
    dialog->AppendLog(QStringLiteral("b"));
    dialog->AppendLog(QStringLiteral("\r\n"));
    dialog->AppendLogFormat("%s ... %d\r\n", "первый", 1);

    // A second run while the dialog is open: the same dialog and log, the bar
    // from 0 with the new range.
    CProgressDialog* again = Frame().GetProgressDialog(true);
    EXPECT_EQ(again, dialog);
    again->SetRange(5);
    EXPECT_EQ(again->ProgressBar()->minimum(), 0);
    EXPECT_EQ(again->ProgressBar()->maximum(), 5);
    EXPECT_EQ(again->ProgressBar()->value(), 0);
    for (int i = 0; i < 7; ++i) {
        again->StepIt();
    }
    EXPECT_EQ(again->ProgressBar()->value(), 5);
    again->AppendLogLine(QStringLiteral("c"));
    EXPECT_EQ(again->LogText(), QStringLiteral("ab\nпервый ... 1\nc\n"));
}

TEST_F(ProgressDialogTest, EscapeAndEnterLeaveItOpen)
{
    CProgressDialog* dialog = Frame().GetProgressDialog(true);
    QSignalSpy spy(dialog, &CProgressDialog::closed);
    for (QWidget* target : {static_cast<QWidget*>(dialog), static_cast<QWidget*>(dialog->Log()),
                            static_cast<QWidget*>(dialog->CloseButton())}) {
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
        }
    }
    Settle();
    EXPECT_EQ(Frame().GetProgressDialog(false), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(spy.count(), 0);
}

// The close box: `closed` comes once, while the dialog still exists; then it
// goes, and the next run gets a new dialog with an empty log.
TEST_F(ProgressDialogTest, CloseBoxEmitsClosedOnceThenDeletes)
{
    QPointer<CProgressDialog> dialog = Frame().GetProgressDialog(true);
    dialog->AppendLogLine(QStringLiteral("old"));
    int calls = 0;
    bool existedWhileClosing = false;
    QObject::connect(dialog.data(), &CProgressDialog::closed, [&] {
        ++calls;
        existedWhileClosing = !dialog.isNull() && dialog->isVisible();
    });
    EXPECT_TRUE(dialog->close());
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(existedWhileClosing);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(Frame().GetProgressDialog(false), nullptr);

    CProgressDialog* next = Frame().GetProgressDialog(true);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->LogText().isEmpty());
}

TEST_F(ProgressDialogTest, CloseButtonCloses)
{
    QPointer<CProgressDialog> dialog = Frame().GetProgressDialog(true);
    QSignalSpy spy(dialog.data(), &CProgressDialog::closed);
    QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    Settle();
    EXPECT_TRUE(dialog.isNull());
}

// The edit keys are not bound to commands, so the log copies what is selected.
TEST_F(ProgressDialogTest, CtrlCInTheLogCopies)
{
    CProgressDialog* dialog = Frame().GetProgressDialog(true);
    dialog->AppendLogLine(QStringLiteral("/photos/a.jpg ... Успех "));
    dialog->activateWindow();
    // A dialog with a parent counts as active as soon as its parent is;
    // wait until the system has really moved the activation to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
    dialog->Log()->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(dialog->Log(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dialog->Log(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/photos/a.jpg ... Успех \n"));
}

} // namespace

/*
 * Maps the prompt icons to QMessageBox icons and shows modal boxes owned by the given widget.
 * AskYesNo builds its box through MakeQuestionBox, with Yes as the default button, and only a Yes
 * answer counts as true. ShowDialogWarning uses the application's display name as its caption.
 */
#include "ui/seams/FramePrompts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

const QString kCaption = QStringLiteral("Zandrel");

// Icon::None, or any value outside the enumeration, falls through to NoIcon.
QMessageBox::Icon BoxIcon(IFramePrompts::Icon icon)
{
    switch (icon) {
    case IFramePrompts::Icon::Information:
        return QMessageBox::Information;
    case IFramePrompts::Icon::Warning:
        return QMessageBox::Warning;
    case IFramePrompts::Icon::Error:
        return QMessageBox::Critical;
    case IFramePrompts::Icon::Question:
        return QMessageBox::Question;
    case IFramePrompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* owner, const QString& text)
{
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

bool CFramePrompts::AskYesNo(QWidget* owner, const QString& text)
{
    // The box is a temporary: it is destroyed after exec, and any result but Yes is false.
    return MakeQuestionBox(owner, text)->exec() == QMessageBox::Yes;
}

void CFramePrompts::ShowMessage(QWidget* owner, const QString& text, Icon icon, bool titled)
{
    // An untitled box gets an empty caption.
    QMessageBox box(BoxIcon(icon), titled ? kCaption : QString(), text, QMessageBox::Ok, owner);
    box.exec();
}

void IFramePrompts::Beep()
{
    QApplication::beep();
}

void CFramePrompts::ShowDialogWarning(QWidget* dialog, const QString& text)
{
    // Linux has no caption of the system's own: the application's name stands in.
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, dialog);
    box.exec();
}

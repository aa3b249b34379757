// Shared pieces of the editor tests: prompts that record instead of showing
// boxes, a standard registry, and typing into a control as the user does.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "dictionary/StandardRegistry.h"
#include "ui/seams/FramePrompts.h"

namespace editortest {

// Records every beep and message; answers questions No.
class RecordingPrompts final : public IFramePrompts {
public:
    struct Warning {
        QWidget* owner;
        QString text;
    };

    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget* owner, const QString& text, Icon, bool) override { messages.push_back({owner, text}); }
    void ShowDialogWarning(QWidget* dialog, const QString& text) override { warnings.push_back({dialog, text}); }
    void Beep() override { ++beeps; }

    void Clear()
    {
        messages.clear();
        warnings.clear();
        beeps = 0;
    }

    std::vector<Warning> messages;
    std::vector<Warning> warnings;
    int beeps = 0;
};

// Replaces a field's text by typing `text` key by key (each key is one
// user edit).
inline void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The child control with the given id (its objectName).
template <class T>
T* Control(QWidget* dialog, unsigned id)
{
    return dialog->findChild<T*>(QString::number(id));
}

inline void Click(QWidget* dialog, unsigned id)
{
    if (auto* button = Control<QAbstractButton>(dialog, id)) {
        button->click();
    }
}

} // namespace editortest

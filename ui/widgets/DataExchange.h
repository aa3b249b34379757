// The data exchange of the window mode's dialogs: one control at a time,
// loaded from a member or saved into it. A save that cannot read the
// control's text refuses it: a beep, the focus on the control and its text
// selected, and the member keeps its value. A number out of its range goes
// to OnDataValidateError. Every call answers false on failure, so a dialog
// stops its exchange at the first failing control.
#pragma once

#include <cstdint>

#include <QString>

#include "ui/model/ExchangeText.h"

class IFramePrompts;
class QLineEdit;
class QWidget;

// The shared range message of the value dialogs: the warning box owned by
// `dialog` with the text of `error`, then a beep and the focus on `control`
// (its text selected).
void OnDataValidateError(QWidget* dialog, IFramePrompts& prompts, QWidget* control,
                         const ExchangeText::RangeError& error, bool select = true);

// A refused field: a beep, the focus on the control and (with `select`)
// its text selected.
void RefuseControl(IFramePrompts& prompts, QWidget* control, bool select = true);

class CDataExchange {
public:
    // `save` true reads the controls into the members, false shows the
    // members in the controls.
    CDataExchange(QWidget* dialog, IFramePrompts& prompts, bool save)
        : m_dialog(dialog), m_prompts(prompts), m_save(save)
    {
    }

    bool IsSave() const { return m_save; }
    // A refused text is selected unless this is cleared (a check while the
    // user types keeps the text as typed).
    void SetSelectOnFailure(bool select) { m_select = select; }

    bool Text(QLineEdit* control, QString& value);
    // Unsigned 32-bit numbers (ExchangeText::ReadUnsigned).
    bool Unsigned(QLineEdit* control, std::uint32_t& value);
    // Reals shown with "%.*g" at precision 15 (ExchangeText::ReadReal).
    bool Real(QLineEdit* control, double& value);
    // The same, and on save a number outside low..high goes to
    // OnDataValidateError; the member keeps its value then.
    bool Unsigned(QLineEdit* control, std::uint32_t& value, std::uint32_t low, std::uint32_t high);
    bool Real(QLineEdit* control, double& value, double low, double high);

private:
    QWidget* m_dialog;
    IFramePrompts& m_prompts;
    bool m_save;
    bool m_select = true;
};

/*
 * Moves values between a dialog's line edits and its members, in the one direction fixed at
 * construction. Loading formats the member into the control and cannot fail. Saving parses the
 * control's text through ExchangeText, and a failed parse goes to RefuseControl. The ranged
 * overloads first run the plain overload on a local copy, then check the bounds and report through
 * OnDataValidateError. The member is assigned only after both steps succeed.
 */
#include "ui/widgets/DataExchange.h"

#include <QAbstractSpinBox>
#include <QLineEdit>

#include "ui/seams/FramePrompts.h"

void RefuseControl(IFramePrompts& prompts, QWidget* control, bool select)
{
    // The beep comes before the null check, so a call without a control still signals the refusal.
    prompts.Beep();
    if (control == nullptr) {
        return;
    }
    control->setFocus(Qt::OtherFocusReason);
    if (!select) {
        return;
    }
    // Only line edits and spin boxes get their text selected; any other widget only receives the
    // focus.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        spin->selectAll();
    }
}

void OnDataValidateError(QWidget* dialog, IFramePrompts& prompts, QWidget* control,
                         const ExchangeText::RangeError& error, bool select)
{
    // The warning comes first; the beep and the focus change of RefuseControl follow it.
    prompts.ShowDialogWarning(dialog, QString::fromStdString(ExchangeText::RangeMessage(error)));
    RefuseControl(prompts, control, select);
}

bool CDataExchange::Text(QLineEdit* control, QString& value)
{
    // Text has no parsing step, so it answers true in both directions.
    if (m_save) {
        value = control->text();
    } else {
        control->setText(value);
    }
    return true;
}

bool CDataExchange::Unsigned(QLineEdit* control, std::uint32_t& value)
{
    if (!m_save) {
        control->setText(QString::fromStdString(ExchangeText::FormatUnsigned(value)));
        return true;
    }
    // m_select, set through SetSelectOnFailure, decides whether the refused text is selected.
    if (!ExchangeText::ReadUnsigned(control->text().toStdString(), value)) {
        RefuseControl(m_prompts, control, m_select);
        return false;
    }
    return true;
}

bool CDataExchange::Real(QLineEdit* control, double& value)
{
    if (!m_save) {
        control->setText(QString::fromStdString(ExchangeText::FormatReal(value)));
        return true;
    }
    if (!ExchangeText::ReadReal(control->text().toStdString(), value)) {
        RefuseControl(m_prompts, control, m_select);
        return false;
    }
    return true;
}

bool CDataExchange::Unsigned(QLineEdit* control, std::uint32_t& value, std::uint32_t low, std::uint32_t high)
{
    // The read goes into a copy so that `value` changes only when the range check also passes. For
    // example, with low 1, high 10 and a typed 12, read becomes 12, the check fails and the member
    // keeps its old number.
    std::uint32_t read = value;
    if (!Unsigned(control, read)) {
        return false;
    }
    // The range is checked only on save, and the bounds are inclusive, so 10 with high 10 passes.
    // Loading shows a member even when it lies outside low..high.
    if (m_save && (read < low || read > high)) {
        OnDataValidateError(m_dialog, m_prompts, control, ExchangeText::RangeError::Integer(read, low, high), m_select);
        return false;
    }
    value = read;
    return true;
}

bool CDataExchange::Real(QLineEdit* control, double& value, double low, double high)
{
    double read = value;
    if (!Real(control, read)) {
        return false;
    }
    // This is the same inclusive, save-only check as the unsigned overload, reported as a real
    // range error.
    if (m_save && (read < low || read > high)) {
        OnDataValidateError(m_dialog, m_prompts, control, ExchangeText::RangeError::Real(read, low, high), m_select);
        return false;
    }
    value = read;
    return true;
}

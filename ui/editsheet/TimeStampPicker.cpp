/*
 * Pairs a check box with an HH:mm:ss time edit. The box both enables the edit and decides whether
 * HasTime reports a time, and changes to either widget are sent out through the single changed
 * signal.
 */
#include "ui/editsheet/TimeStampPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTimeEdit>

CTimeStampPicker::CTimeStampPicker(QWidget* parent) : QWidget(parent)
{
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("check"));
    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Starts disabled to match the unchecked box.
    m_time->setEnabled(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_check);
    layout->addWidget(m_time, 1);
    // Focus given to the picker goes to the time edit.
    setFocusProxy(m_time);

    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        m_time->setEnabled(on);
        emit changed();
    });
    connect(m_time, &QTimeEdit::timeChanged, this, &CTimeStampPicker::changed);
}

bool CTimeStampPicker::HasTime() const
{
    return m_check->isChecked();
}

QTime CTimeStampPicker::Time() const
{
    return m_time->time();
}

void CTimeStampPicker::SetTime(const QTime& time)
{
    // An invalid time only unchecks the box; the edit keeps its earlier time.
    if (!time.isValid()) {
        SetNone();
        return;
    }
    // Setting the time and then checking the box can emit changed twice.
    m_time->setTime(time);
    m_check->setChecked(true);
}

void CTimeStampPicker::SetNone()
{
    // The time edit keeps its value, so Time() still returns it; callers must check HasTime first.
    m_check->setChecked(false);
}

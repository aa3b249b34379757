// A time of day that may also be "none": a check box and a time field
// "HH:mm:ss" beside it. Unchecked, the time field is disabled and the picker
// holds no time.
#pragma once

#include <QTime>
#include <QWidget>

class QCheckBox;
class QTimeEdit;

class CTimeStampPicker : public QWidget {
    Q_OBJECT

public:
    explicit CTimeStampPicker(QWidget* parent = nullptr);

    // True when checked; the time is then Time().
    bool HasTime() const;
    QTime Time() const;
    // Checks the box and shows the time (an invalid time: SetNone).
    void SetTime(const QTime& time);
    // Clears the check box.
    void SetNone();

    QCheckBox* CheckBox() const { return m_check; }
    QTimeEdit* TimeEdit() const { return m_time; }

signals:
    // The check box was toggled or the time changed, by the user or the program.
    void changed();

private:
    QCheckBox* m_check = nullptr;
    QTimeEdit* m_time = nullptr;
};

// The date/time dialog of an EXIF date-time field: either a new date and
// time (mode 0), or a number of days and a time of day to add (mode 1) or
// to subtract (mode 2). The result is an EXIF date-time value with mode
// '=', '+' or '-'; a shift travels as a shift and moves each file's own
// date when the edit is written. Dates are naive (no time zone).
//
// OK builds a result only from what the user changed: in mode 0 the date
// or the time picker; in modes 1 and 2 the mode itself or its day count or
// time. An OK with nothing changed closes the dialog without a result, so
// the field keeps its value (no file's date is carried to other files, no
// date zero is stored). When the field had no date, the pickers show date
// zero; a new time on that date is refused until a date is chosen.
//
// Use: SetValue, show (the controls are filled when the dialog is first
// shown), then TakeResult. OK never accepts with a result it could not build.
#pragma once

#include <cstdint>

#include <QDialog>

#include "metadata/ImiVarDate.h"
#include "platform/OleDateTime.h"

class CDayCountSpinBox;
class IFramePrompts;
class QButtonGroup;
class QDateEdit;
class QTimeEdit;

class CEditDateTimeDlg : public QDialog {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 208,
        IDC_MODE_SET = 1029,
        IDC_MODE_ADD = 1030,
        IDC_MODE_SUBTRACT = 1031,
        IDC_DATE = 1032,
        IDC_TIME = 1033,
        IDC_DAYS_ADD = 1034,
        IDC_TIME_ADD = 1038,
        IDC_DAYS_SUBTRACT = 1036,
        IDC_TIME_SUBTRACT = 1039,
    };
    // The most days a shift can hold with any time of day.
    static constexpr std::uint32_t kMaxDays = 3615896;

    explicit CEditDateTimeDlg(IFramePrompts& prompts, QWidget* parent = nullptr);

    // An EXIF date-time value sets the mode and the date or the span; any
    // other value, or none, leaves mode 0 on date zero.
    void SetValue(const ZEVUza::CImiVar* value);
    // Set by OK when the user changed the value and the result could be built.
    bool IsResultBuilt() const { return m_resultBuilt; }
    // What the field takes after the dialog ended: true with `result` when
    // it ended with OK and built a result; false, `result` untouched, for
    // Cancel and for an OK with nothing changed.
    bool TakeResult(ZEVUza::CImiVarPtr& result) const;
    // A new EXIF date-time of the mode; null when it cannot be built.
    ZEVUza::CImiVarPtr GetResult() const;
    int Mode() const { return m_mode; }

    // The locale's short date format with the year in four digits.
    static QString DateFormat();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnModeChange();
    void OnOK();
    // The mode and both day counts; false at the first count that does not read.
    bool Exchange(bool save);
    void EnableByMode();
    // Whether OK has something to store (see above).
    bool UserChanged() const;

    IFramePrompts& m_prompts;
    COleDateTime m_dateTime;
    COleDateTimeSpan m_span;
    bool m_resultBuilt = false;
    bool m_initialised = false;
    int m_mode = 0;
    std::uint32_t m_daysToAdd = 0;
    std::uint32_t m_daysToSubtract = 0;

    // What the dialog opened on: the mode, and whether it was a valid date.
    int m_loadedMode = 0;
    bool m_loadedDate = false;
    // Set while the program fills the controls; the controls the user changed.
    bool m_loading = false;
    bool m_dateTouched = false;
    bool m_timeTouched = false;
    bool m_addTouched = false;
    bool m_subtractTouched = false;

    QButtonGroup* m_modes = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    CDayCountSpinBox* m_addDays = nullptr;
    QTimeEdit* m_addTime = nullptr;
    CDayCountSpinBox* m_subtractDays = nullptr;
    QTimeEdit* m_subtractTime = nullptr;
};

// The options dialog's "Settings" page: seven check boxes, one per option
// [0] to [6] of the option block (see SettingsRecords.h). A stored 2 shows
// as partially checked and is kept by Apply while the box is untouched; a
// click makes the box an ordinary two-state one.
#pragma once

#include <QWidget>

#include "ui/model/SettingsRecords.h"

class QCheckBox;

class CSettingsDlgPage : public QWidget {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 104,
        IDC_RECYCLE_ORIGINAL = 1041,
        IDC_FIT_PREVIEW = 1042,
        IDC_SHOW_THUMBNAIL = 1043,
        IDC_SHOW_HIDDEN_TAGS = 1044,
        IDC_CREATE_THUMBNAIL = 1050,
        IDC_ONE_FILE_EXCHANGE = 1081,
        IDC_EXCEL_NAMES_IN_FIRST_ROW = 1082,
    };
    static constexpr int kBoxCount = 7;

    // Shows the options. A stored value outside 0..2 is set to 0 in the
    // record itself first (it stays so whether or not the dialog ends with
    // OK). The record must outlive the page.
    explicit CSettingsDlgPage(COptions& options, QWidget* parent = nullptr);

    // Each option takes its box's state: 0 unchecked, 1 checked, 2 partially
    // checked (only a stored 2 that nobody clicked).
    void Apply();

    // The box of option [index] (0..6).
    QCheckBox* Box(int index) const { return m_boxes[index]; }

private:
    COptions* m_options;
    QCheckBox* m_boxes[kBoxCount] = {};
};

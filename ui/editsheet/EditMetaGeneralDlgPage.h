// The edit sheet's "EXIF" page: camera, author, texts and the three dates.
// The dates are read-only fields; their clock buttons open the date/time
// dialog, whose result (a date, or a shift that moves each file's own date)
// the field keeps as it is.
#pragma once

#include "ui/editsheet/EditMetaDlgPage.h"

class CEditMetaGeneralDlgPage : public CEditMetaDlgPage {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 237,
        IDC_MODEL = 1018,
        IDC_MAKE = 1019,
        IDC_ARTIST = 1021,
        IDC_COPYRIGHT = 1022,
        IDC_DESCRIPTION = 1023,
        IDC_USER_COMMENT = 1024,
        IDC_DATE_TIME = 1025,
        IDC_DATE_TIME_ORIGINAL = 1026,
        IDC_DATE_TIME_DIGITIZED = 1027,
        IDC_DATE_TIME_BUTTON = 1028,
        IDC_DATE_TIME_ORIGINAL_BUTTON = 1029,
        IDC_DATE_TIME_DIGITIZED_BUTTON = 1030,
        IDC_REVERT_FIRST = 1031, // 1031, 1032, then 1034..1040
    };

    CEditMetaGeneralDlgPage(ZEVUza::CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs,
                            QWidget* parent = nullptr);

protected:
    // The date/time dialog over the field's value.
    void OnValueButton(unsigned editId) override;
};

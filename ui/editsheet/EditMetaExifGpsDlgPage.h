// The edit sheet's "EXIF GPS" page: the position (references as lists of
// their enumeration, coordinates through the GPS coordinate dialog), the
// altitude and the GPS time stamp.
#pragma once

#include "ui/editsheet/EditMetaDlgPage.h"

class CEditMetaExifGpsDlgPage : public CEditMetaDlgPage {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 238,
        IDC_LATITUDE_REF = 1055,
        IDC_LONGITUDE_REF = 1056,
        IDC_ALTITUDE_REF = 1057,
        IDC_LATITUDE = 1060,
        IDC_LONGITUDE = 1061,
        IDC_ALTITUDE = 1062,
        IDC_TIME_STAMP = 1063,
        IDC_LONGITUDE_BUTTON = 1065,
        IDC_LATITUDE_BUTTON = 1066,
        IDC_REVERT_FIRST = 1071, // 1071..1077
    };

    CEditMetaExifGpsDlgPage(ZEVUza::CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs,
                            QWidget* parent = nullptr);

protected:
    // The GPS coordinate dialog over the field's value; "ничего" empties
    // the field (the tag is removed on OK).
    void OnValueButton(unsigned editId) override;
};

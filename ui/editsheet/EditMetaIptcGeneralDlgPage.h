// The edit sheet's "IPTC" page: ten texts of the Application record. Byline,
// BylineTitle and Writer may hold several values; the page shows and edits
// the first one (the file's later values stay when the edit is written).
#pragma once

#include "ui/editsheet/EditMetaDlgPage.h"

class CEditMetaIptcGeneralDlgPage : public CEditMetaDlgPage {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 241,
        IDC_OBJECT_NAME = 1080,
        IDC_HEADLINE = 1081,
        IDC_BYLINE = 1082,
        IDC_BYLINE_TITLE = 1083,
        IDC_CREDIT = 1084,
        IDC_COPYRIGHT = 1085,
        IDC_WRITER = 1086,
        IDC_SOURCE = 1087,
        IDC_CAPTION = 1088,
        IDC_SPECIAL_INSTRUCTIONS = 1089,
        IDC_REVERT_FIRST = 1090, // 1090..1099
    };

    CEditMetaIptcGeneralDlgPage(ZEVUza::CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs,
                                QWidget* parent = nullptr);
};

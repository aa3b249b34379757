// The value editor of an enumerated tag: the enumeration's items in a
// drop-down list (the item's number as its data), the item whose number is
// element 0 of the value selected. A choice of the user that differs from
// the value is stored at once; OK and Cancel only close.
#pragma once

#include "ui/editors/ValueEditorDlg.h"

class QComboBox;

class EditMetadataEnumType : public CValueEditorDlg {
    Q_OBJECT

public:
    enum : unsigned { IDD = 245, IDC_VALUE = 1091, IDC_DESCRIPTION = 1094 };

    EditMetadataEnumType(ZEVUza::TagKey key, ZEVUza::CImiMetadata* set, IFramePrompts& prompts,
                         QWidget* parent = nullptr);

    QComboBox* ValueControl() const { return m_value; }

protected:
    bool OnOK() override;

private:
    void OnSelChange(int index);

    QComboBox* m_value = nullptr;
};

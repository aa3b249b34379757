// The value editor of a byte, short, long or signed long tag: the tag's
// full text in an edit; OK reads the numbers typed (each within its element
// type's range; the elements after the last number keep theirs) and stores
// the value. A text left as shown, or one that reads as the value held,
// stores nothing.
#pragma once

#include "ui/editors/ValueEditorDlg.h"

class QLineEdit;

class EditMetadataIntegerType : public CValueEditorDlg {
    Q_OBJECT

public:
    enum : unsigned { IDD = 247, IDC_VALUE = 1087, IDC_DESCRIPTION = 1095 };

    EditMetadataIntegerType(ZEVUza::TagKey key, ZEVUza::CImiMetadata* set, IFramePrompts& prompts,
                            QWidget* parent = nullptr);

    QLineEdit* ValueControl() const { return m_value; }

protected:
    bool OnOK() override;

private:
    QLineEdit* m_value = nullptr;
};

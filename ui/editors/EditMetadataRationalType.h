// The value editor of an unsigned or signed rational tag: every element of
// the value in an edit, each as the exact decimal number it is or as its
// pair n/d (a time stamp, an altitude or a GPS coordinate as its full text),
// so that the whole value is shown and edited. OK reads what was typed
// exactly: a decimal number becomes its exact pair, n/d is kept as typed,
// and anything else (no number, a number no 32-bit pair holds, more numbers
// than the tag holds) is refused with the form the editor takes. A text
// left as shown stores nothing.
#pragma once

#include "ui/editors/ValueEditorDlg.h"

class QLineEdit;

class EditMetadataRationalType : public CValueEditorDlg {
    Q_OBJECT

public:
    enum : unsigned { IDD = 248, IDC_VALUE = 1092, IDC_DESCRIPTION = 1096 };

    EditMetadataRationalType(ZEVUza::TagKey key, ZEVUza::CImiMetadata* set, IFramePrompts& prompts,
                             QWidget* parent = nullptr);

    QLineEdit* ValueControl() const { return m_value; }

protected:
    bool OnOK() override;

private:
    QLineEdit* m_value = nullptr;
};

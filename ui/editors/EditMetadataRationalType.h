// The value editor of an unsigned or signed rational tag: element 0 as a
// real in an edit ("%.*g", precision 15), checked at every keystroke against
// the type's limits (0 or -99999999.9 to 99999999.9; a number outside gives
// the range message at once). OK stores the typed real as a decimal fraction
// in element 0, or the value as it was when the text is still the one shown.
// A value whose element 0 cannot be read leaves the editor not ready.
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
    void OnValueChange();

    QString m_shown;
    double m_real = 0;
    double m_low = 0;
    double m_high = 0;
    QLineEdit* m_value = nullptr;
};

// The value editor of an ASCII or undefined tag, or of one value of a
// repeatable one: the (n+1)-th entry of the key's full text in an edit; OK
// reads it with the tag's parser and stores it in place of that value, and
// only that value and the ones of the key before it carry a mark, so the
// other values of every selected file keep their places.
#pragma once

#include "ui/editors/ValueEditorDlg.h"

class QLineEdit;

class EditMetadataStringType : public CValueEditorDlg {
    Q_OBJECT

public:
    enum : unsigned { IDD = 246, IDC_VALUE = 1087, IDC_DESCRIPTION = 1097 };

    // `repeatIndex` n: the value of the (n+1)-th entry of the key is edited.
    EditMetadataStringType(ZEVUza::TagKey key, ZEVUza::CImiMetadata* set, int repeatIndex, IFramePrompts& prompts,
                           QWidget* parent = nullptr);

    QLineEdit* ValueControl() const { return m_value; }

protected:
    bool OnOK() override;

private:
    int m_repeatIndex;
    QLineEdit* m_value = nullptr;
};

// The layout and the shared work of the four per-type value editors: a
// label "Введите значение тега", the value control beside it, the tag's
// description below (read only), and "OK" and "Отмена". Each editor works
// on one tag of a metadata set it does not own (the frame's edit copy).
//
// The constructor does what the editor does when it opens (fills the
// controls, clears the set's marks); IsReady() says whether it could. The
// dialog is then shown modally; OK stores the edited value (marked) and
// accepts, Cancel rejects and changes nothing more.
#pragma once

#include <QDialog>

#include "metadata/ImiMetadata.h"

class IFramePrompts;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CValueEditorDlg : public QDialog {
    Q_OBJECT

public:
    // False when the editor cannot show the tag's value and is not to be
    // shown (the caller's answer is then Rejected).
    bool IsReady() const { return m_ready; }

    QPlainTextEdit* DescriptionControl() const { return m_description; }

protected:
    CValueEditorDlg(ZEVUza::TagKey key, ZEVUza::CImiMetadata* set, IFramePrompts& prompts, QWidget* parent);

    // Puts the value control into the layout, names the description control
    // `descriptionId`, and, when the registry has a node for the key, sets
    // the caption (32866, the node's name, `typeTextId`) and the description.
    void Build(QWidget* valueControl, unsigned descriptionId, unsigned typeTextId);
    // The value of the first entry of the key, or null.
    ZEVUza::CImiVarPtr CurrentValue() const;

    // The text editors' OK: reads the edit's text into the value of the
    // (n+1)-th entry of the key by the rule of every road and stores it
    // (ValueEditing). A text that does not read is refused as the edit sheet
    // refuses it: the warning with the text and the form the tag takes
    // (EditMetaText::RefusalText), then a beep and the focus on the edit,
    // its text selected; false then, nothing stored. True also when there
    // is no such entry (nothing to change).
    bool StoreText(QLineEdit* edit, int n);

    // OK: reads the value control and stores; true to close with Accepted.
    virtual bool OnOK() = 0;

    ZEVUza::TagKey m_key;
    ZEVUza::CImiMetadata* m_set;
    IFramePrompts& m_prompts;
    const ZEVUza::CTagsRegNode* m_node = nullptr;
    bool m_ready = true;

private:
    QPlainTextEdit* m_description = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

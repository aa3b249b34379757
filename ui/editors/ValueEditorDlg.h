// The layout and the shared work of the four per-type value editors: a
// label "Введите значение тега", the value control beside it, the tag's
// description below (read only), and "OK" and "Отмена". Each editor works
// on one tag of a metadata set it does not own (the frame's edit copy).
//
// The constructor does what the editor does when it opens (fills the
// controls, clears the set's marks); IsReady() says whether it could. The
// dialog is then shown modally; OK stores the edited value (marked) and
// accepts, Cancel rejects and changes nothing more. An OK with nothing
// changed marks nothing, so that nothing is written.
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

    // How a text editor reads its text: by the rule of every road
    // (ValueEditing::ReadEditorText), or as the rational editor does, which
    // takes decimal numbers besides n/d (ValueEditing::ReadRationalEditorText).
    enum class TextForm { Plain, Rational };

    // Shows `text` in the edit: the text OK compares the edit's with.
    void ShowText(QLineEdit* edit, const std::string& text);

    // The text editors' OK. A text left as shown stores nothing (true): the
    // value keeps its bytes and nothing is written. Otherwise the text is
    // read into the value of the (n+1)-th entry of the key and stored
    // (marked) unless the entry holds that value already (the same stored
    // bytes, as the command line judges it). Refused, with a warning and
    // then a beep and the focus on the edit, its text selected, and false,
    // nothing stored: a tag no value may be set for (the command line's
    // reason, NotSettableRefusal), a text that does not read (the text and
    // the form the tag takes). True also when there is no such entry.
    bool StoreText(QLineEdit* edit, int n, TextForm form);

    // When no value may be set for the tag (a tag of the File or Xmp family,
    // or one the write computes or keeps itself: ValueEditing::NotSettableText),
    // shows that reason as a warning, beeps and puts the focus on `control`;
    // true then. False, nothing shown, when a value may be set.
    bool NotSettableRefusal(QWidget* control);

    // OK: reads the value control and stores; true to close with Accepted.
    virtual bool OnOK() = 0;

    ZEVUza::TagKey m_key;
    ZEVUza::CImiMetadata* m_set;
    IFramePrompts& m_prompts;
    const ZEVUza::CTagsRegNode* m_node = nullptr;
    bool m_ready = true;

private:
    QString m_shown;
    QPlainTextEdit* m_description = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

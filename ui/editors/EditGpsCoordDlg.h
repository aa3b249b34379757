// The GPS coordinate dialog of a latitude or longitude field. It shows the
// coordinate in three notations at once: degrees, minutes and seconds (1);
// degrees and decimal minutes (2, the form GPS receivers give); decimal
// degrees (3); or none (0, "ничего": the tag is to be removed). The user
// types into the chosen notation's fields and the other two follow each
// edit. The result is a GPS coordinate value, or null.
//
// What OK gives:
// - Nothing typed into any field: the coordinate the dialog opened on, as
//   it was (its pairs untouched, whichever notation is chosen); nothing is
//   changed (IsChanged false).
// - A field typed into: the chosen notation's fields read exactly, never
//   through a double: whole degrees and minutes as n/1, a decimal as its
//   exact pair in lowest terms ("21.3456" seconds are 13341/625), a field
//   still showing the text it opened with keeps the pair it opened with
//   (1/3 seconds stay 1/3). A number that no 32-bit pair holds exactly, or
//   a coordinate beyond 180 degrees, is refused with the reason; the
//   dialog stays open.
// - "ничего" chosen by the user: null, the tag is to be removed.
//
// Use: SetCoordinate, show (the fields are filled when the dialog is first
// shown), then after OK TakeResult.
#pragma once

#include <cstdint>

#include <QDialog>

#include "metadata/ImiVar.h"

class IFramePrompts;
class QButtonGroup;
class QLineEdit;

class CEditGpsCoordDlg : public QDialog {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 239,
        IDC_NONE = 1029,
        IDC_DEG_MIN_SEC = 1030,
        IDC_DEG_MIN = 1031,
        IDC_DEGREES = 1032,
        IDC_DMS_DEGREES = 1034,
        IDC_DMS_MINUTES = 1035,
        IDC_DMS_SECONDS = 1036,
        IDC_DM_DEGREES = 1037,
        IDC_DM_MINUTES = 1038,
        IDC_DEC_DEGREES = 1039,
    };

    explicit CEditGpsCoordDlg(IFramePrompts& prompts, QWidget* parent = nullptr);

    // A GPS coordinate value of three readable elements opens in notation 1
    // (when it has seconds) or 2; anything else opens with none chosen.
    void SetCoordinate(const ZEVUza::CImiVar* value);
    // The coordinate OK built (see above); null before OK and for none.
    ZEVUza::CImiVarPtr GetResult() const { return m_result; }
    // OK built a coordinate other than the one the dialog opened on.
    bool IsChanged() const { return m_changed; }
    // What the field takes after the dialog ended: true with `result` (null
    // for none) when it ended with OK and the user changed the coordinate;
    // false, `result` untouched, for Cancel and for an OK with nothing changed.
    bool TakeResult(ZEVUza::CImiVarPtr& result) const;
    int Notation() const { return m_notation; }

    // Conversions from one notation into the other two; false, nothing
    // changed, when the input is out of range.
    bool FromDegMinSec();
    bool FromDegMin();
    bool FromDegrees();

    // One field (control id), loaded or saved with its range; false when a
    // saved text is refused.
    bool ExchangeOne(unsigned id, bool save, bool select = true);
    // Every field but `id`, loaded.
    void ExchangeOthers(unsigned id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnFormatChange();
    void OnValueChange(unsigned id);
    void OnOK();
    // The coordinate of the chosen notation's fields, read exactly; false
    // after the refusal of a field was shown.
    bool BuildResult(ZEVUza::CImiVarPtr& out);
    void EnableByNotation();
    QLineEdit* Field(unsigned id) const;

    IFramePrompts& m_prompts;
    bool m_initialised = false;
    int m_notation = 0;
    std::uint32_t m_dmsDegrees = 0;
    std::uint32_t m_dmsMinutes = 0;
    double m_dmsSeconds = 0;
    std::uint32_t m_dmDegrees = 0;
    double m_dmMinutes = 0;
    double m_degrees = 0;

    // The coordinate the dialog opened on, its notation, the texts its
    // fields showed then and the pairs behind the fields of that notation
    // (known only where a field shows one pair of the value as it is).
    ZEVUza::CImiVarPtr m_loaded;
    int m_loadedNotation = 0;
    QString m_loadedTexts[6];
    bool m_originalKnown[6] = {};
    ZEVUza::CImiRational m_original[6];
    ZEVUza::CImiRational m_loadedSeconds{0, 1};
    // The user typed into a field; the user clicked a notation.
    bool m_edited = false;
    bool m_notationClicked = false;
    ZEVUza::CImiVarPtr m_result;
    bool m_changed = false;

    QButtonGroup* m_notations = nullptr;
    QLineEdit* m_fields[6] = {};
};

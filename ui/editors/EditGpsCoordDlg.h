// The GPS coordinate dialog of a latitude or longitude field. It shows the
// coordinate in three notations at once: degrees, minutes and seconds (1);
// degrees and decimal minutes (2, the form GPS receivers give); decimal
// degrees (3); or none (0, "ничего": the tag is to be removed). The user
// types into the chosen notation's fields and the other two follow each
// edit. The result is a GPS coordinate value, or null.
//
// Use: SetCoordinate, show (the fields are filled when the dialog is first
// shown), then after Accepted GetResult.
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
    // A new GPS coordinate of the chosen notation's numbers; null for none
    // and when the setter refuses them.
    ZEVUza::CImiVarPtr GetResult() const;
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

    QButtonGroup* m_notations = nullptr;
    QLineEdit* m_fields[6] = {};
};

// The small dialog in which the camera page changes one camera's 35-mm
// factor: maker and model shown read-only, the factor as a real field. A
// factor text that does not read as a number gets a warning and the focus;
// no range is checked.
//
// Use: SetCamera, show (or open), then after Accepted Factor.
#pragma once

#include <QDialog>

#include <string>

class IFramePrompts;
class QLineEdit;

class CCustomize35mmEquivDlg : public QDialog {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 234,
        IDC_FACTOR = 1034,
        IDC_MAKER = 1047,
        IDC_MODEL = 1048,
    };

    explicit CCustomize35mmEquivDlg(IFramePrompts& prompts, QWidget* parent = nullptr);

    // The camera shown and its factor ("%.15g").
    void SetCamera(const std::string& maker, const std::string& model, double factor);
    // The factor: as set, or as read by OK.
    double Factor() const { return m_factor; }

    // Reads the factor field: on success the dialog ends with Accepted; on
    // failure the warning (string 32854), the focus on the field, and the
    // dialog stays open.
    void OnOK();

private:
    IFramePrompts& m_prompts;
    double m_factor = 1.0;
    QLineEdit* m_maker = nullptr;
    QLineEdit* m_model = nullptr;
    QLineEdit* m_factorEdit = nullptr;
};

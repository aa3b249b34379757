/*
 * A modal dialog that shows one camera's maker and model read-only and lets the user change its
 * factor. SetCamera fills the fields and the stored factor. OK reads the field with
 * ExchangeText::ReadReal and stores and accepts only when the read succeeds. Cancel rejects and
 * leaves the factor as it was last set.
 */
#include "ui/options/Customize35mmEquivDlg.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/model/ExchangeText.h"
#include "ui/seams/FramePrompts.h"
#include "ui/widgets/DialogButtons.h"

CCustomize35mmEquivDlg::CCustomize35mmEquivDlg(IFramePrompts& prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts)
{
    setModal(true);
    // The dialog and field object names are their numeric ids from the enum, so widgets can be
    // located by id.
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Настройка 35-мм эквивалента"));

    const auto field = [this](unsigned id, bool readOnly) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->setReadOnly(readOnly);
        edit->setMinimumWidth(220);
        return edit;
    };
    m_maker = field(IDC_MAKER, true);
    m_model = field(IDC_MODEL, true);
    m_factorEdit = field(IDC_FACTOR, false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Производитель:"), m_maker);
    form->addRow(QStringLiteral("Модель:"), m_model);
    form->addRow(QStringLiteral("Резкость:"), m_factorEdit);

    const CDialogButtons buttons = MakeOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons.row);
    connect(buttons.ok, &QPushButton::clicked, this, &CCustomize35mmEquivDlg::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog starts with no camera and the member's default factor of 1.0 formatted into the
    // field.
    SetCamera({}, {}, m_factor);
}

void CCustomize35mmEquivDlg::SetCamera(const std::string& maker, const std::string& model, double factor)
{
    m_factor = factor;
    m_maker->setText(QString::fromStdString(maker));
    m_model->setText(QString::fromStdString(model));
    m_factorEdit->setText(QString::fromStdString(ExchangeText::FormatReal(factor)));
}

void CCustomize35mmEquivDlg::OnOK()
{
    // The factor is read into a local so that a refused text leaves m_factor unchanged while the
    // dialog stays open.
    double factor = 0.0;
    if (!ExchangeText::ReadReal(m_factorEdit->text().toStdString(), factor)) {
        m_prompts.ShowDialogWarning(this, QString::fromStdString(LoadResString(ResId::IDS_REAL_FIELD_ERROR)));
        m_factorEdit->setFocus(Qt::OtherFocusReason);
        m_factorEdit->selectAll();
        return;
    }
    m_factor = factor;
    accept();
}

#include "ui/editors/ValueEditorDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "metadata/TagsRegistry.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/widgets/DialogButtons.h"
#include "ui/model/EditMetaItems.h"
#include "ui/seams/FramePrompts.h"
#include "ui/model/ValueEditing.h"
#include "ui/widgets/DataExchange.h"

using namespace ZEVUza;

CValueEditorDlg::CValueEditorDlg(TagKey key, CImiMetadata* set, IFramePrompts& prompts, QWidget* parent)
    : QDialog(parent), m_key(key), m_set(set), m_prompts(prompts)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Редактировать тег"));
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    m_node = server != nullptr ? server->FindNodeByKey(key) : nullptr;
}

void CValueEditorDlg::Build(QWidget* valueControl, unsigned descriptionId, unsigned typeTextId)
{
    auto* label = new QLabel(QStringLiteral("Введите значение тега"), this);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QString::number(descriptionId));
    m_description->setReadOnly(true);
    m_description->setFixedHeight(60);
    const CDialogButtons buttons = MakeOkCancelButtons(this);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(valueControl, 0, 1);
    grid->addWidget(m_description, 1, 0, 1, 2);
    grid->addLayout(buttons.row, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(480);

    if (m_node != nullptr) {
        setWindowTitle(QString::fromStdString(LoadResString(ResId::IDS_EDIT_TAG_CAPTION))
                       + QString::fromUtf8(m_node->GetName()) + QString::fromStdString(LoadResString(typeTextId)));
        m_description->setPlainText(QString::fromStdString(m_node->GetDescription()));
    }

    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (OnOK()) {
            accept();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CImiVarPtr CValueEditorDlg::CurrentValue() const
{
    if (m_set == nullptr) {
        return nullptr;
    }
    return m_set->GetValue(m_key);
}

bool CValueEditorDlg::StoreText(QLineEdit* edit, int n)
{
    const CImiMetadata::POSITION pos = m_set != nullptr ? ValueEditing::FindNthItem(*m_set, m_key, n) : nullptr;
    if (pos == nullptr || !m_set->GetAt(pos).Value()) {
        return true;
    }
    CImiVarPtr edited;
    const std::string text = edit->text().toStdString();
    if (!ValueEditing::ReadEditorText(m_key, m_set->GetAt(pos).Value(), text, edited)) {
        // As the edit sheet refuses a field: the text and the form the tag
        // takes.
        m_prompts.ShowDialogWarning(this, QString::fromStdString(EditMetaText::RefusalText(m_key, text)));
        RefuseControl(m_prompts, edit);
        return false;
    }
    if (!ValueEditing::StoreEditedValue(*m_set, m_key, n, *edited)) {
        RefuseControl(m_prompts, edit);
        return false;
    }
    return true;
}

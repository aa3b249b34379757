#include "ui/editors/EditMetadataRationalType.h"

#include <QLineEdit>

#include "resources/ResourceIds.h"
#include "ui/model/ValueEditing.h"
#include "ui/widgets/DataExchange.h"

using namespace ZEVUza;

EditMetadataRationalType::EditMetadataRationalType(TagKey key, CImiMetadata* set, IFramePrompts& prompts,
                                                   QWidget* parent)
    : CValueEditorDlg(key, set, prompts, parent)
{
    m_value = new QLineEdit(this);
    m_value->setObjectName(QString::number(IDC_VALUE));
    Build(m_value, IDC_DESCRIPTION, ResId::IDS_EDIT_TAG_RATIONAL);
    const CImiVarPtr value = CurrentValue();
    if (!ValueEditing::RationalToReal(value.Get(), m_real)) {
        // Nothing that can be shown as a number: the editor does not open.
        m_ready = false;
        return;
    }
    ValueEditing::RationalLimits(value->GetTypeId(), m_low, m_high);
    m_set->SetAllModified(false);
    CDataExchange(this, m_prompts, false).Real(m_value, m_real);
    m_shown = m_value->text();
    connect(m_value, &QLineEdit::textEdited, this, &EditMetadataRationalType::OnValueChange);
}

void EditMetadataRationalType::OnValueChange()
{
    // Checked while the user types: the text stays as typed (not selected).
    CDataExchange exchange(this, m_prompts, true);
    exchange.SetSelectOnFailure(false);
    exchange.Real(m_value, m_real, m_low, m_high);
}

bool EditMetadataRationalType::OnOK()
{
    if (!CDataExchange(this, m_prompts, true).Real(m_value, m_real, m_low, m_high)) {
        return false;
    }
    const CImiVarPtr value = CurrentValue();
    if (!value) {
        return true;
    }
    CImiVarPtr stored = m_value->text() == m_shown ? value->Clone() : ValueEditing::RationalFromReal(*value, m_real);
    if (!stored || !ValueEditing::StoreEditedValue(*m_set, m_key, 0, *stored)) {
        RefuseControl(m_prompts, m_value);
        return false;
    }
    return true;
}

/*
 * Edits a rational tag as one line of text. The constructor shows the rational editor text of the
 * current value and clears the set's modified marks, and OK hands the text to StoreText, which
 * reads it in the rational form into the key's first entry.
 */
#include "ui/editors/EditMetadataRationalType.h"

#include <QLineEdit>

#include "resources/ResourceIds.h"
#include "ui/model/ValueEditing.h"

using namespace ZEVUza;

EditMetadataRationalType::EditMetadataRationalType(TagKey key, CImiMetadata* set, IFramePrompts& prompts,
                                                   QWidget* parent)
    : CValueEditorDlg(key, set, prompts, parent)
{
    m_value = new QLineEdit(this);
    m_value->setObjectName(QString::number(IDC_VALUE));
    Build(m_value, IDC_DESCRIPTION, ResId::IDS_EDIT_TAG_RATIONAL);
    const CImiVarPtr value = CurrentValue();
    ShowText(m_value, ValueEditing::RationalEditorText(m_key, value.Get()));
    if (m_set != nullptr) {
        m_set->SetAllModified(false);
    }
}

bool EditMetadataRationalType::OnOK()
{
    return StoreText(m_value, 0, TextForm::Rational);
}

/*
 * Edits one entry of an ASCII, undefined or repeatable tag as plain text. The constructor shows
 * the text of the entry chosen by repeatIndex, and OK stores the edited text into that same entry
 * through StoreText.
 */
#include "ui/editors/EditMetadataStringType.h"

#include <QLineEdit>

#include "resources/ResourceIds.h"
#include "ui/model/ValueEditing.h"

using namespace ZEVUza;

EditMetadataStringType::EditMetadataStringType(TagKey key, CImiMetadata* set, int repeatIndex, IFramePrompts& prompts,
                                               QWidget* parent)
    : CValueEditorDlg(key, set, prompts, parent), m_repeatIndex(repeatIndex < 0 ? 0 : repeatIndex)
{
    m_value = new QLineEdit(this);
    m_value->setObjectName(QString::number(IDC_VALUE));
    Build(m_value, IDC_DESCRIPTION, ResId::IDS_EDIT_TAG_STRING);
    if (m_set != nullptr) {
        const CImiMetadata::POSITION pos = ValueEditing::FindNthItem(*m_set, m_key, m_repeatIndex);
        if (pos != nullptr) {
            ShowText(m_value, ValueEditing::EditorText(m_key, m_set->GetAt(pos).Value()));
        }
        // Every mark goes, whichever value is edited: OK marks what is to
        // be written.
        m_set->SetAllModified(false);
    }
}

bool EditMetadataStringType::OnOK()
{
    return StoreText(m_value, m_repeatIndex, TextForm::Plain);
}

/*
 * Shows an enumerated tag's items in a combo box and stores a new choice into the metadata set as
 * soon as the user picks it. The constructor fills the list from the registry node, selects the
 * item matching element 0 of the current value and clears the set's modified marks. OnSelChange
 * then clones the value, replaces element 0 and stores it, and OnOK only closes.
 */
#include "ui/editors/EditMetadataEnumType.h"

#include <QComboBox>

#include "metadata/TagsRegistry.h"
#include "resources/ResourceIds.h"
#include "ui/model/ValueEditing.h"

using namespace ZEVUza;

EditMetadataEnumType::EditMetadataEnumType(TagKey key, CImiMetadata* set, IFramePrompts& prompts, QWidget* parent)
    : CValueEditorDlg(key, set, prompts, parent)
{
    m_value = new QComboBox(this);
    m_value->setObjectName(QString::number(IDC_VALUE));
    Build(m_value, IDC_DESCRIPTION, ResId::IDS_EDIT_TAG_ENUM);
    // A node of another kind, or none, leaves the list empty.
    const auto* node = dynamic_cast<const CTagsRegNodeEnum*>(m_node);
    if (node != nullptr) {
        for (const CTagsRegNodeEnum::Item& item : node->GetItems()) {
            m_value->addItem(QString::fromStdString(item.text), QVariant(static_cast<int>(item.value)));
        }
    }
    // The item whose number is element 0 of the value (the first such);
    // none when no item has it.
    m_value->setCurrentIndex(-1);
    const CImiVarPtr value = CurrentValue();
    int number = 0;
    if (value && value->GetAt(&number, 0)) {
        m_value->setCurrentIndex(m_value->findData(QVariant(number)));
    }
    if (m_set != nullptr) {
        m_set->SetAllModified(false);
    }
    connect(m_value, &QComboBox::activated, this, &EditMetadataEnumType::OnSelChange);
}

void EditMetadataEnumType::OnSelChange(int index)
{
    if (index < 0 || m_set == nullptr) {
        return;
    }
    // Read again on each choice, so it holds what the previous choice stored.
    const CImiVarPtr value = CurrentValue();
    int current = 0;
    if (!value || !value->GetAt(&current, 0)) {
        return;
    }
    const int chosen = m_value->itemData(index).toInt();
    // Choosing the number already held stores nothing.
    if (chosen == current) {
        return;
    }
    // A tag no value may be set for keeps its value, and the list shows it
    // again.
    if (NotSettableRefusal(m_value)) {
        m_value->setCurrentIndex(m_value->findData(QVariant(current)));
        return;
    }
    CImiVarPtr changed = value->Clone();
    if (changed->SetAt(chosen, 0)) {
        ValueEditing::StoreEditedValue(*m_set, m_key, 0, *changed);
    }
}

bool EditMetadataEnumType::OnOK()
{
    return true;
}

/*
 * Maps a tag's registry node to one of four editor kinds, builds the matching dialog and runs it
 * modally. ValueEditorFor decides by node class first and value type second. CreateValueEditor
 * gives it the node the registry server finds for the key. RunValueEditorDialog answers Rejected
 * before exec when there is no editor or it is not ready.
 */
#include "ui/editors/ValueEditors.h"

#include "metadata/TagsRegistry.h"
#include "ui/editors/EditMetadataEnumType.h"
#include "ui/editors/EditMetadataIntegerType.h"
#include "ui/editors/EditMetadataRationalType.h"
#include "ui/editors/EditMetadataStringType.h"

using namespace ZEVUza;

EValueEditor ValueEditorFor(const CTagsRegNode* node)
{
    // The enum test runs before the tag cast and the type switch, so an enumerated node always
    // gets the list editor.
    if (dynamic_cast<const CTagsRegNodeEnum*>(node) != nullptr) {
        return EValueEditor::Enum;
    }
    const auto* tag = dynamic_cast<const CTagsRegNodeTag*>(node);
    if (tag == nullptr) {
        return EValueEditor::None;
    }
    switch (tag->GetType()) {
    case itAscii:
    case itUndefined:
        return EValueEditor::String;
    case itByte:
    case itUShort:
    case itULong:
    case itSLong:
        return EValueEditor::Integer;
    case itURational:
    case itSRational:
        return EValueEditor::Rational;
    default:
        return EValueEditor::None;
    }
}

std::unique_ptr<CValueEditorDlg> CreateValueEditor(TagKey key, CImiMetadata* set, int repeatIndex,
                                                   IFramePrompts& prompts, QWidget* parent)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    // With no registry server the node is null, ValueEditorFor answers None, and the result is
    // null.
    switch (ValueEditorFor(server != nullptr ? server->FindNodeByKey(key) : nullptr)) {
    case EValueEditor::Enum:
        return std::make_unique<EditMetadataEnumType>(key, set, prompts, parent);
    case EValueEditor::String:
        // Only the string editor is given repeatIndex.
        return std::make_unique<EditMetadataStringType>(key, set, repeatIndex, prompts, parent);
    case EValueEditor::Integer:
        return std::make_unique<EditMetadataIntegerType>(key, set, prompts, parent);
    case EValueEditor::Rational:
        return std::make_unique<EditMetadataRationalType>(key, set, prompts, parent);
    case EValueEditor::None:
        break;
    }
    return nullptr;
}

int RunValueEditorDialog(QWidget* owner, IFramePrompts& prompts, TagKey key, CImiMetadata& set, int repeatIndex)
{
    const std::unique_ptr<CValueEditorDlg> editor = CreateValueEditor(key, &set, repeatIndex, prompts, owner);
    // The unique_ptr owns the editor, so it is destroyed on every return, shown or not.
    if (!editor || !editor->IsReady()) {
        return QDialog::Rejected;
    }
    return editor->exec();
}

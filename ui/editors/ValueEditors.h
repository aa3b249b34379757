// Which value editor a tag gets, and running it: the property pane's
// double-click reaches this through IFrameDialogs::RunValueEditor.
#pragma once

#include <memory>

#include "metadata/ImiMetadata.h"

class CValueEditorDlg;
class IFramePrompts;
class QWidget;

enum class EValueEditor { None, Enum, String, Integer, Rational };

// By the tag's kind and type: an enumerated tag the enum editor; ASCII and
// undefined the string editor; byte, short, long and signed long the integer
// editor; unsigned and signed rational the rational editor; anything else
// (and no node) none.
EValueEditor ValueEditorFor(const ZEVUza::CTagsRegNode* node);

// The editor for the key's tag over `set` (null when the tag has none). The
// editor has done its opening work (marks cleared); show it only when
// IsReady().
std::unique_ptr<CValueEditorDlg> CreateValueEditor(ZEVUza::TagKey key, ZEVUza::CImiMetadata* set, int repeatIndex,
                                                   IFramePrompts& prompts, QWidget* parent);

// Creates the editor and runs it modally over `owner`: QDialog::Accepted or
// QDialog::Rejected (also when the tag has no editor or the editor is not
// ready).
int RunValueEditorDialog(QWidget* owner, IFramePrompts& prompts, ZEVUza::TagKey key, ZEVUza::CImiMetadata& set,
                         int repeatIndex);

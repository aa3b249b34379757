// What the value editors do to the frame's edit copy, apart from their
// widgets: which text a tag's value is shown as, how a typed text becomes
// the new value, and how the value is stored so that exactly the edited
// value is written.
//
// The edit copy is a metadata set whose marks the editor clears when it
// opens; after a store the edited entry carries the mark, and for the n-th
// value of a repeatable tag so do the entries of that key before it: the
// library's merge puts the n-th marked entry of a key into the n-th entry of
// the focused file's set, so every value keeps its position. The other
// selected files get one value of a repeated tag by EditedValue's rule
// (below), not by position.
#pragma once

#include "metadata/ImiMetadata.h"

#include <optional>
#include <string>

namespace ValueEditing {

// One value of a repeated tag that a value editor changed: the (n+1)-th
// entry of the key in the focused file (the file whose set the editor
// edited), from `before` to `after`.
//
// The rule a run writes it by (ApplyEditedValue): in the focused file the
// (n+1)-th value of the key; in every other selected file the first value
// of the key equal to `before` (same type, same bytes). That one value
// becomes `after`; every other value of the file stays, and a file that
// holds no such value is left as it was. A tag is repeated when the focused
// file holds more than one value of it or the registry marks it repeatable.
struct EditedValue {
    ZEVUza::TagKey key = 0;
    int n = 0;
    ZEVUza::CImiVarPtr before;
    ZEVUza::CImiVarPtr after;
    std::string focusedPath;
};

// The edit of the (n+1)-th value of `key` when the tag is repeated:
// `original` is the focused file's set, `edited` the editor's copy of it
// afterwards. Nothing when the tag is not repeated (the marked entries are
// then written as they are) or the entry is missing in either set.
std::optional<EditedValue> RepeatedTagEdit(const ZEVUza::CImiMetadata& original, const ZEVUza::CImiMetadata& edited,
                                           ZEVUza::TagKey key, int n, const std::string& focusedPath);

// Writes the edit into the set of the file at `path` by the rule above: the
// entry found gets a copy of `after` and the mark. False, the set
// untouched, when the file holds no such value.
bool ApplyEditedValue(ZEVUza::CImiMetadata& set, const EditedValue& edit, const std::string& path);

// The (n+1)-th entry of the key in the set (n = 0 the first), or null.
ZEVUza::CImiMetadata::POSITION FindNthItem(const ZEVUza::CImiMetadata& set, ZEVUza::TagKey key, int n);

// The text an editor shows for a value: the tag's full text (its to-text
// callback, else the value's text form with all elements). Empty when the
// registry has no tag for the key or there is no value.
std::string EditorText(ZEVUza::TagKey key, const ZEVUza::CImiVar* value);

// Reads a typed text into a copy of `value` (the entry's current value,
// which stays as it is) by the rule of every road
// (CTagsRegNodeTag::ReadIntoValue): through the tag's from-text callback
// when it has one (a new value), else through the value's own text form in
// place, so that elements after the last number typed keep theirs. The
// whole text or nothing: a number list gets decimal numbers of the element's
// range, at most as many as the tag holds, and at least one. A value the
// file stores with another type than the tag's is read as a new value of
// the tag's type. False when the text is refused (EditMetaText::RefusalText
// names the form the tag takes).
bool ReadEditorText(ZEVUza::TagKey key, const ZEVUza::CImiVar* value, const std::string& text,
                    ZEVUza::CImiVarPtr& result);

// Replaces the value of the (n+1)-th entry of the key in place with a copy
// of `value` and marks it and the entries of that key before it. False,
// nothing changed, when there is no such entry, the registry has no tag for
// the key, or the value's type is not the tag's.
bool StoreEditedValue(ZEVUza::CImiMetadata& set, ZEVUza::TagKey key, int n, const ZEVUza::CImiVar& value);

// The text the rational editor shows: every element of the value, each as
// the exact decimal number it is or, where there is none, as its pair
// (DecimalOrRationalText: 180/1 "180", 14/5 "2.8", 28/10 "28/10", 1/3 "1/3"),
// separated by blanks; a tag that reads its texts through a callback of its
// own (the time stamp, the altitude) or a GPS coordinate shows its full
// text (EditorText). Either text read back (ReadRationalEditorText) gives
// the same pairs.
std::string RationalEditorText(ZEVUza::TagKey key, const ZEVUza::CImiVar* value);

// Reads a text typed into the rational editor into a copy of `value`: each
// number n/d as typed or a decimal number as its exact pair
// (ReadDecimalOrRationalToken; for a tag of one value a decimal comma too,
// "2,8"), then by the rule of every road (ReadEditorText): the whole text
// or nothing, at most as many numbers as the tag holds. A tag with a
// from-text callback or a GPS coordinate reads the text through its own
// reader. False when the text is refused (RationalRefusalText).
bool ReadRationalEditorText(ZEVUza::TagKey key, const ZEVUza::CImiVar* value, const std::string& text,
                            ZEVUza::CImiVarPtr& result);
// The refusal of such a text: the text and the form the editor takes
// ("2,8: ожидается десятичное число или дробь n/d ...").
std::string RationalRefusalText(ZEVUza::TagKey key, const std::string& text);

// Why no value may be set for the tag of `key`, as the command line says it
// (TagNotSettableText with the tag's path); empty when one may.
std::string NotSettableText(ZEVUza::TagKey key);

// Whether the set holds a marked entry: something an editor changed.
bool HasMarkedEntry(const ZEVUza::CImiMetadata& set);

} // namespace ValueEditing

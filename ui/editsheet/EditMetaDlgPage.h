// The page model of the edit sheet: a page is a table of fields, each a
// control bound to one tag with a small revert button beside it. The page
// loads its fields from the sheet's metadata set when it is built, tracks
// which ones the user changed, reverts a field, reads the texts back with
// the tag's own parser and stores the changed fields.
//
// Change tracking: the page's programmatic exchanges (showing a value) run
// under a guard, so only what the user does marks a field: typing, choosing
// a list entry, setting the time, or a value dialog's result. Nothing the
// user does is ever left unmarked.
//
// The sheet's OK works in two phases over all pages: SaveFields reads every
// field back (the first that cannot be read fails the page and becomes its
// failing control), and only when every page passed does ApplyItems store
// the changed fields into the set.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QWidget>

#include "metadata/ImiMetadata.h"
#include "ui/model/EditMetaItems.h"

class IFrameDialogs;
class IFramePrompts;
class QGridLayout;
class QToolButton;

class CEditMetaDlgPage : public QWidget {
    Q_OBJECT

public:
    // The kinds of field.
    enum class FieldKind {
        Text,       // a line edit
        MultiLine,  // a text edit in which Enter makes a new line
        DateTime,   // a read-only line edit whose clock button opens the date/time dialog
        Coordinate, // a read-only line edit whose globe button opens the GPS coordinate dialog
        EnumCombo,  // a drop-down list of the tag's enumeration, an empty entry first
        TimeOfDay,  // a check box and a time "HH:mm:ss" (unchecked: no value)
    };
    // One row of a page's table. `buttonId` is the dialog button of a
    // DateTime or Coordinate field (0 for the others).
    struct FieldDef {
        const char* label;
        unsigned editId;
        unsigned revertId;
        const char* path;
        FieldKind kind;
        unsigned buttonId = 0;
    };

    // The set (not owned) must hold the file's metadata: the fields load
    // from it when the page's table is built.
    CEditMetaDlgPage(ZEVUza::CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs,
                     QWidget* parent = nullptr);

    // The first phase of OK: every field read back into its item, in table
    // order. False at the first changed field that cannot be read (a beep;
    // FailingControl names it). A field the user did not change never fails.
    virtual bool SaveFields();
    // The second phase: stores every changed field into the set, except
    // those whose key is in `skip`.
    virtual void ApplyItems(const std::set<ZEVUza::TagKey>& skip);
    // Both phases for this page alone; false (nothing stored) when the first fails.
    bool SaveAndApply();
    // The keys this page's ApplyItems will store (valid after SaveFields).
    virtual std::set<ZEVUza::TagKey> StoredKeys() const;

    // The id of the control whose exchange failed last; 0 when none.
    unsigned FailingControl() const { return m_failingId; }
    // Gives the failing control the focus, its whole text selected, and
    // says why its text was refused (a warning of the dialog).
    virtual void FocusFailingControl();

    // The control with this id, or null.
    QWidget* Control(unsigned id) const;
    CEditMetaItemTable& Items() { return m_items; }

protected:
    // Builds the rows of the table into a grid (label, control, dialog
    // button, revert button), adds a field per row with its key from the
    // registry (0 for a path the registry lacks: an inert field), loads the
    // values from the set and shows them.
    void BuildFields(const FieldDef* defs, std::size_t count);

    // The exchanges of one control (load: show the field's value; save:
    // read the control into the field's value). False when a save fails.
    bool ExchangeField(unsigned id, bool save);
    void FillEnumCombo(unsigned id);
    bool ExchangeCombo(unsigned id, bool save);
    bool ExchangeDateTime(unsigned id, bool save);
    // One control by id, or every control in table order (`id` 0); a save
    // stops at the first failure.
    bool Exchange(unsigned id, bool save);

    // The user changed control `id`: its field is marked changed.
    void OnFieldChange(unsigned id);
    void RevertItem(CEditMetaItem& item);
    void UpdateRevertButtons();
    // A value dialog's result: the field shows it and is marked changed.
    void SetFieldValue(unsigned editId, ZEVUza::CImiVarPtr value);
    // The dialog button of field `editId` was clicked.
    virtual void OnValueButton(unsigned editId);

    // The sheet's set; the seams of message boxes, beeps and value dialogs.
    ZEVUza::CImiMetadata& m_set;
    IFramePrompts& m_prompts;
    IFrameDialogs& m_dialogs;
    CEditMetaItemTable m_items;
    unsigned m_failingId = 0;
    // Why the failing control's text was refused; empty when no text was.
    std::string m_failingReason;

    // Shows m_failingReason, once.
    void ShowFailingReason();

private:
    void Refuse(unsigned id);
    const FieldDef* FindField(unsigned id) const;
    QToolButton* MakeButton(unsigned id, unsigned picture, int image);

    // Set while the program shows values in the controls.
    bool m_exchanging = false;
    std::vector<FieldDef> m_fields;
    std::unordered_map<unsigned, QWidget*> m_controls;
    std::unordered_map<unsigned, QToolButton*> m_reverts;
    QGridLayout* m_grid = nullptr;
};

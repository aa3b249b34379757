// Item views keep plain printable keys for their type-ahead search, except
// the window's command keys.
//
// The main window binds plain letters (A, G, T, O) to commands as window-wide
// shortcuts, which act wherever the focus is in the window, lists and trees
// included. A view given to ClaimTypeAheadKeys answers Qt's shortcut override
// for every other key that types a printable character without Ctrl, Alt or
// Meta, so those keys reach the view's keyboard search instead of any
// shortcut. A key is a command key when an enabled action of the view or of a
// widget that holds it (the main window) has it as a shortcut.
#pragma once

class QAbstractItemView;

// Installs the claim on `view` (it lives as long as the view).
void ClaimTypeAheadKeys(QAbstractItemView* view);

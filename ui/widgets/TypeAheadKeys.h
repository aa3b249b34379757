// Item views keep plain printable keys for their type-ahead search.
//
// The main window binds plain letters (A, G, T, O) to commands as window-wide
// shortcuts. A shortcut is matched before any widget sees its key, so without
// this a user who types "t" to find a folder in a tree opens a help page
// instead. A view given to ClaimTypeAheadKeys answers Qt's shortcut override
// for every key that types a printable character without Ctrl, Alt or Meta:
// the key reaches the view's keyboard search, and the same key still runs its
// command wherever else the focus is.
#pragma once

class QAbstractItemView;

// Installs the claim on `view` (it lives as long as the view).
void ClaimTypeAheadKeys(QAbstractItemView* view);

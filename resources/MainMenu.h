// The main window's menu and accelerator table (resource IDR_MAINFRAME) as
// plain data. The window mode builds its menu bar and shortcuts from them;
// nothing here depends on a toolkit.
//
// Keys are written the portable way ("Ctrl+O", "F1", "G"): modifiers first,
// joined by "+". An empty key means the item has none.
#pragma once

#include <cstddef>
#include <span>

namespace MainMenu {

struct Item {
    unsigned command;      // command id (ResId::ID_...)
    const char* text;      // menu text, exactly as shown
    const char* key;       // the accelerator that runs the command; "" for none
    unsigned statusString; // string shown in the status bar while the item is highlighted
    bool separatorAfter;   // a separator follows the item
};

struct Popup {
    const char* text;
    std::span<const Item> items;
};

// The popups of the menu bar, left to right.
std::span<const Popup> Popups();

// The item that stands on the menu bar itself, after the popups.
const Item& BarItem();

struct Accelerator {
    const char* key;
    unsigned command;
};

// Every key of the accelerator table, in table order. The plain letters carry
// no modifier. The edit keys (copy, cut, paste, undo) map to commands that
// nothing handles.
std::span<const Accelerator> Accelerators();

// The menu item of a command (popups and bar item); null when there is none.
const Item* FindItem(unsigned command);

} // namespace MainMenu

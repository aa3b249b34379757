/*
 * Holds the main menu and accelerator table as constexpr arrays with static storage, and hands
 * them out through four functions. Popups and Accelerators return spans over the arrays, BarItem
 * returns the lone bar item, and FindItem searches popups then bar by command. Returned spans and
 * pointers stay valid for the whole run and need no setup call.
 */
#include "resources/MainMenu.h"

#include "resources/ResourceIds.h"

#include <iterator>

namespace MainMenu {

namespace {

using namespace ResId;

// Each item repeats its command as its status string, because the string of the same number is its
// status-bar text. Every non-empty key here also appears in kAccelerators.
constexpr Item kFile[] = {
    {ID_APP_EXIT, "Выход", "", ID_APP_EXIT, false},
};

constexpr Item kView[] = {
    {ID_VIEW_FOLDERS, "Папки", "", ID_VIEW_FOLDERS, false},
    {ID_VIEW_PROPERTIES, "Свойства", "", ID_VIEW_PROPERTIES, false},
    {ID_VIEW_PREVIEW, "Предварительный просмотр", "", ID_VIEW_PREVIEW, true},
    {ID_VIEW_DEFAULT_LAYOUT, "По умолчанию", "", ID_VIEW_DEFAULT_LAYOUT, false},
};

constexpr Item kEdit[] = {
    {ID_EDIT_METADATA, "Редактировать EXIF/IPTC", "", ID_EDIT_METADATA, true},
    {ID_DELETE_EXIF, "Удалить EXIF", "", ID_DELETE_EXIF, false},
    {ID_DELETE_IPTC, "Удалить IPTC", "", ID_DELETE_IPTC, false},
    {ID_DELETE_XMP, "Удалить XMP", "", ID_DELETE_XMP, false},
    {ID_DELETE_ALL, "Удалить EXIF/IPTC/XMP", "", ID_DELETE_ALL, true},
    {ID_COPY_EXIF_TO_XMP, "Копировать EXIF в XMP", "", ID_COPY_EXIF_TO_XMP, false},
    {ID_COPY_XMP_TO_EXIF, "Копировать XMP в EXIF", "", ID_COPY_XMP_TO_EXIF, false},
    {ID_COPY_IPTC_TO_XMP, "Копировать IPTC в XMP", "", ID_COPY_IPTC_TO_XMP, false},
    {ID_COPY_XMP_TO_IPTC, "Копировать XMP в IPTC", "", ID_COPY_XMP_TO_IPTC, false},
};

constexpr Item kExchange[] = {
    {ID_IMPORT_XML, "Импорт EXIF/IPTC из XML", "", ID_IMPORT_XML, false},
    {ID_EXPORT_XML, "Экспорт EXIF/IPTC в XML", "", ID_EXPORT_XML, true},
    {ID_IMPORT_EXCEL, "Импорт EXIF/IPTC из MS Excel", "", ID_IMPORT_EXCEL, false},
    {ID_EXPORT_EXCEL, "Экспорт EXIF/IPTC в MS Excel", "", ID_EXPORT_EXCEL, true},
    {ID_IMPORT_CSV, "Импорт EXIF/IPTC из CSV", "", ID_IMPORT_CSV, false},
    {ID_EXPORT_CSV, "Экспорт EXIF/IPTC в CSV", "", ID_EXPORT_CSV, true},
    {ID_CREATE_EXPORT_TEMPLATE, "Создание шаблона для экспорта", "", ID_CREATE_EXPORT_TEMPLATE, false},
};

constexpr Item kSettings[] = {
    {ID_SETTINGS, "Настройки...", "Ctrl+O", ID_SETTINGS, false},
};

constexpr Item kHelp[] = {
    {ID_HELP_CONTENTS, "Помощь             F1 ", "F1", ID_HELP_CONTENTS, true},
    {ID_HELP_FIRST_STEPS, "Первый шаг", "G", ID_HELP_FIRST_STEPS, true},
    {ID_HELP_SUPPORT, "Техническая поддержка ", "T", ID_HELP_SUPPORT, true},
    {ID_HELP_ORDERING, "Информация для заказа ", "O", ID_HELP_ORDERING, true},
    {ID_APP_ABOUT, "О Программе Zandrel", "A", ID_APP_ABOUT, false},
};

// Array order is the bar's left-to-right order. Each span takes its size from its array, so adding
// an Item needs no count change.
constexpr Popup kPopups[] = {
    {"Файл", kFile},          {"Вид", kView},    {"Редактировать EXIF/IPTC", kEdit}, {"Импорт/Экспорт", kExchange},
    {"Настройки", kSettings}, {"Помощь", kHelp},
};

constexpr Item kBarItem = {ID_HELP_PRODUCTS, "Информация", "", ID_HELP_PRODUCTS, false};

// One command may have several keys (Ctrl+C and Ctrl+Insert both map to ID_EDIT_COPY). The edit
// commands have no Item, so FindItem returns null for them.
constexpr Accelerator kAccelerators[] = {
    {"A", ID_APP_ABOUT},
    {"G", ID_HELP_FIRST_STEPS},
    {"T", ID_HELP_SUPPORT},
    {"O", ID_HELP_ORDERING},
    {"F1", ID_HELP_CONTENTS},
    {"Ctrl+O", ID_SETTINGS},
    {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+Insert", ID_EDIT_COPY},
    {"Shift+Delete", ID_EDIT_CUT},
    {"Ctrl+X", ID_EDIT_CUT},
    {"Ctrl+V", ID_EDIT_PASTE},
    {"Shift+Insert", ID_EDIT_PASTE},
    {"Alt+Backspace", ID_EDIT_UNDO},
    {"Ctrl+Z", ID_EDIT_UNDO},
};

} // namespace

std::span<const Popup> Popups()
{
    return kPopups;
}

const Item& BarItem()
{
    return kBarItem;
}

std::span<const Accelerator> Accelerators()
{
    return kAccelerators;
}

// Linear scan over 28 entries. A command listed twice yields its first occurrence, and the result
// points into the static arrays.
const Item* FindItem(unsigned command)
{
    for (const Popup& popup : kPopups) {
        for (const Item& item : popup.items) {
            if (item.command == command) {
                return &item;
            }
        }
    }
    // Checked last because the bar item is in no popup: ID_HELP_PRODUCTS matches here, while
    // ID_EDIT_COPY falls through to nullptr.
    return kBarItem.command == command ? &kBarItem : nullptr;
}

} // namespace MainMenu

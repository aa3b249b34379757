/*
 * Lays out the EXIF page as nine rows on the base page: six text fields and three read-only dates.
 * The date buttons open the date/time dialog, and an accepted result goes through SetFieldValue,
 * which shows it and marks the row. A save skips read-only rows, so the item keeps the dialog's
 * value.
 */
#include "ui/editsheet/EditMetaGeneralDlgPage.h"

#include <iterator>

#include "ui/seams/FrameDialogs.h"

using namespace ZEVUza;

namespace {

using Kind = CEditMetaDlgPage::FieldKind;

// Edit ids skip 1020 and revert ids skip 1033; all ids on the page must stay distinct, because
// controls and buttons share one id map.
const CEditMetaDlgPage::FieldDef kFields[] = {
    {"Модель камеры", 1018, 1031, "/Exif/Image/Model", Kind::Text},
    {"Производитель камеры", 1019, 1032, "/Exif/Image/Make", Kind::Text},
    {"Автор", 1021, 1034, "/Exif/Image/Artist", Kind::Text},
    {"Авторские права", 1022, 1035, "/Exif/Image/Copyright", Kind::Text},
    {"Описание изображения", 1023, 1036, "/Exif/Image/Description", Kind::Text},
    {"Комментарий", 1024, 1037, "/Exif/Photo/UserComment", Kind::Text},
    {"Дата и время", 1025, 1038, "/Exif/Image/DateTime", Kind::DateTime, 1028},
    {"Исходные дата и время", 1026, 1039, "/Exif/Photo/DateTimeOriginal", Kind::DateTime, 1029},
    {"Дата и время оцифровки", 1027, 1040, "/Exif/Photo/DateTimeDigitized", Kind::DateTime, 1030},
};

} // namespace

CEditMetaGeneralDlgPage::CEditMetaGeneralDlgPage(CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs,
                                                 QWidget* parent)
    : CEditMetaDlgPage(set, prompts, dialogs, parent)
{
    BuildFields(kFields, std::size(kFields));
}

void CEditMetaGeneralDlgPage::OnValueButton(unsigned editId)
{
    const CEditMetaItem* item = m_items.FindByControl(editId);
    if (item == nullptr || item->key == 0) {
        return;
    }
    CImiVarPtr result;
    // A declined dialog changes nothing.
    if (m_dialogs.EditDateTime(window(), m_prompts, item->value.Get(), result)) {
        SetFieldValue(editId, result);
    }
}

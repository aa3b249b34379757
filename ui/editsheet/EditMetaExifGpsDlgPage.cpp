/*
 * Lays out the GPS page as seven rows on the base page and opens the coordinate dialog for the two
 * coordinate rows. Each button click reaches OnValueButton with its row's edit id. An accepted
 * result goes through SetFieldValue, which shows the value and marks the row changed.
 */
#include "ui/editsheet/EditMetaExifGpsDlgPage.h"

#include <iterator>

#include "ui/seams/FrameDialogs.h"

using namespace ZEVUza;

namespace {

using Kind = CEditMetaDlgPage::FieldKind;

// These ids must match the header's enum; the buttons sit on the Coordinate rows only.
const CEditMetaDlgPage::FieldDef kFields[] = {
    {"Вид широты", 1055, 1071, "/Exif/Gps/LatitudeRef", Kind::EnumCombo},
    {"Широта", 1060, 1072, "/Exif/Gps/Latitude", Kind::Coordinate, 1066},
    {"Вид долготы", 1056, 1073, "/Exif/Gps/LongitudeRef", Kind::EnumCombo},
    {"Долгота", 1061, 1074, "/Exif/Gps/Longitude", Kind::Coordinate, 1065},
    {"Вид высоты", 1057, 1075, "/Exif/Gps/AltitudeRef", Kind::EnumCombo},
    {"Высота", 1062, 1076, "/Exif/Gps/Altitude", Kind::Text},
    {"Отметка времени", 1063, 1077, "/Exif/Gps/TimeStamp", Kind::TimeOfDay},
};

} // namespace

CEditMetaExifGpsDlgPage::CEditMetaExifGpsDlgPage(CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs,
                                                 QWidget* parent)
    : CEditMetaDlgPage(set, prompts, dialogs, parent)
{
    BuildFields(kFields, std::size(kFields));
}

void CEditMetaExifGpsDlgPage::OnValueButton(unsigned editId)
{
    const CEditMetaItem* item = m_items.FindByControl(editId);
    if (item == nullptr || item->key == 0) {
        return;
    }
    CImiVarPtr result;
    // A declined dialog leaves the field as it was, and unmarked.
    if (m_dialogs.EditGpsCoord(window(), m_prompts, item->value.Get(), result)) {
        SetFieldValue(editId, result);
    }
}

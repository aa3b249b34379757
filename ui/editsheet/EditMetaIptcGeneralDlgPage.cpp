/*
 * Builds the IPTC page from a table of ten Application-record fields. Each row gives a label, an
 * edit control id, a second id from the header's 1090..1099 range, a tag path and whether the
 * field is one line or several. The constructor hands the whole table to the base page's
 * BuildFields.
 */
#include "ui/editsheet/EditMetaIptcGeneralDlgPage.h"

#include <iterator>

using namespace ZEVUza;

namespace {

using Kind = CEditMetaDlgPage::FieldKind;

// Row n pairs control id 1080+n with 1090+n, and these ids must match the header's IDC_ enum.
// Caption and SpecialInstructions are the only multi-line fields.
const CEditMetaDlgPage::FieldDef kFields[] = {
    {"Имя объекта", 1080, 1090, "/Iptc/Application/ObjectName", Kind::Text},
    {"Заголовок", 1081, 1091, "/Iptc/Application/Headline", Kind::Text},
    {"Автор сообщения", 1082, 1092, "/Iptc/Application/Byline", Kind::Text},
    {"Имя автора сообщения", 1083, 1093, "/Iptc/Application/BylineTitle", Kind::Text},
    {"Кредит", 1084, 1094, "/Iptc/Application/Credit", Kind::Text},
    {"Авторские права", 1085, 1095, "/Iptc/Application/Copyright", Kind::Text},
    {"Писатель", 1086, 1096, "/Iptc/Application/Writer", Kind::Text},
    {"Источник", 1087, 1097, "/Iptc/Application/Source", Kind::Text},
    {"Подпись", 1088, 1098, "/Iptc/Application/Caption", Kind::MultiLine},
    {"Специальные инструкции", 1089, 1099, "/Iptc/Application/SpecialInstructions", Kind::MultiLine},
};

} // namespace

CEditMetaIptcGeneralDlgPage::CEditMetaIptcGeneralDlgPage(CImiMetadata& set, IFramePrompts& prompts,
                                                         IFrameDialogs& dialogs, QWidget* parent)
    : CEditMetaDlgPage(set, prompts, dialogs, parent)
{
    // std::size yields the table's row count (10), so adding a row needs no separate count.
    BuildFields(kFields, std::size(kFields));
}

/*
 * Builds the settings page as four group boxes of checkboxes, one checkbox per option slot 0..6 of
 * the COptions block, and writes their states back on Apply. The slot values 0, 1 and 2 map to
 * unchecked, checked and partially checked. The constructor clamps values outside 0..2 to 0 in the
 * record itself, before any Apply.
 */
#include "ui/options/SettingsDlgPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

// Ties a checkbox to its resource id, its label and its index into kGroups.
struct BoxText {
    unsigned id;
    const char* text;
    int group;
};

// In the order of the options [0] to [6].
constexpr BoxText kBoxes[CSettingsDlgPage::kBoxCount] = {
    {CSettingsDlgPage::IDC_RECYCLE_ORIGINAL, "Удалять исходный файл в корзину", 0},
    {CSettingsDlgPage::IDC_FIT_PREVIEW, "Масштабировать изображение под размеры окна", 1},
    {CSettingsDlgPage::IDC_SHOW_THUMBNAIL, "Показывать EXIF-эскиз", 1},
    {CSettingsDlgPage::IDC_CREATE_THUMBNAIL, "Создавать EXIF-эскиз (если не существует)", 0},
    {CSettingsDlgPage::IDC_SHOW_HIDDEN_TAGS, "Показывать системные и неизвестные теги", 2},
    {CSettingsDlgPage::IDC_ONE_FILE_EXCHANGE, "Экспорт/импорт  в/из один файл", 3},
    {CSettingsDlgPage::IDC_EXCEL_NAMES_IN_FIRST_ROW,
     "Экспорт в MS Excel файл ( имена тегов записываются в первую строку таблицы )", 3},
};

// Group captions indexed by BoxText::group, from top to bottom on the page.
constexpr const char* kGroups[] = {"Обновления", "Предварительный просмотр", "Просмотр свойств", "Экспорт и импорт"};

// The boxes of a group in the order they stand: "Обновления" shows [0] then [3].
constexpr int kOrder[] = {0, 3, 1, 2, 4, 5, 6};

} // namespace

CSettingsDlgPage::CSettingsDlgPage(COptions& options, QWidget* parent) : QWidget(parent), m_options(&options)
{
    setObjectName(QString::number(IDD));
    auto* layout = new QVBoxLayout(this);
    QVBoxLayout* groupLayouts[std::size(kGroups)] = {};
    for (std::size_t g = 0; g < std::size(kGroups); ++g) {
        auto* group = new QGroupBox(QString::fromUtf8(kGroups[g]), this);
        groupLayouts[g] = new QVBoxLayout(group);
        layout->addWidget(group);
    }
    layout->addStretch(1);

    for (const int index : kOrder) {
        const BoxText& text = kBoxes[index];
        // value refers into the caller's options, so the clamp writes the record even if the
        // dialog is cancelled; a stored 5 becomes 0.
        std::int32_t& value = options[static_cast<std::size_t>(index)];
        if (value < 0 || value > 2) {
            value = 0;
        }
        auto* box = new QCheckBox(QString::fromUtf8(text.text), this);
        box->setObjectName(QString::number(text.id));
        // A box is tristate only for a stored 2, so the partial state is shown although a click
        // cannot reach it.
        if (value == 2) {
            box->setTristate(true);
            box->setCheckState(Qt::PartiallyChecked);
            // The user's click chooses between on and off only.
            connect(box, &QCheckBox::clicked, box, [box] { box->setTristate(false); });
        } else {
            box->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
        }
        groupLayouts[static_cast<std::size_t>(text.group)]->addWidget(box);
        // Boxes are stored by option index, not by creation order, so Apply's i matches the option
        // slot.
        m_boxes[index] = box;
    }
}

void CSettingsDlgPage::Apply()
{
    for (int i = 0; i < kBoxCount; ++i) {
        // An untouched partial box writes 2 back. Once the box is clicked, tristate is off, and
        // only 1 or 0 can result.
        switch (m_boxes[i]->checkState()) {
        case Qt::Checked:
            (*m_options)[static_cast<std::size_t>(i)] = 1;
            break;
        case Qt::PartiallyChecked:
            (*m_options)[static_cast<std::size_t>(i)] = 2;
            break;
        default:
            (*m_options)[static_cast<std::size_t>(i)] = 0;
            break;
        }
    }
}

// The options dialog as a whole (its tabs, OK and Cancel) and its settings
// page, and the pictures of every page for review.
#include "OptionsTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "ui/options/Customize35mmEquivDlg.h"
#include "ui/options/Customize35mmEquivDlgPage.h"
#include "ui/options/CustomizeColumnsDlgPage.h"
#include "ui/options/CustomizeExportDlgPage.h"
#include "ui/options/SettingsDlgPage.h"

using namespace optionstest;
using namespace ZEVUza;

namespace {

using OptionsDialog = OptionsTest;

// Tabs 0 to 3 open as asked. The out-of-range values -1 and 4 fall back to tab 0.
TEST_F(OptionsDialog, TabsAndStartPage)
{
    const struct {
        int page;
        int shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, 0}, {4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Each Open replaces the fixture's dialog, which destroys the previous case's dialog.
        COptionsPropertyDlg& d = Open(c.page);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Настройки"));
        QTabWidget* tabs = Control<QTabWidget>(&d, COptionsPropertyDlg::IDC_TABS);
        // A failing ASSERT here ends the whole test, not only this case.
        ASSERT_EQ(tabs->count(), 4);
        EXPECT_EQ(tabs->tabText(0), "Customize columns");
        EXPECT_EQ(tabs->tabText(1), "Customize 35mm equivalent");
        EXPECT_EQ(tabs->tabText(2), "Settings");
        EXPECT_EQ(tabs->tabText(3), "Customize export");
        EXPECT_EQ(tabs->widget(0), d.ColumnsPage());
        EXPECT_EQ(tabs->widget(3), d.ExportPage());
        EXPECT_EQ(tabs->currentIndex(), c.shown);
        EXPECT_TRUE(tabs->currentWidget()->isVisible());
        // Button id 1 is OK and the default button, and id 2 is the other button. The tests use
        // these ids to accept or reject.
        auto* ok = Control<QPushButton>(&d, 1);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(Control<QPushButton>(&d, 2)->text(), QStringLiteral("Отмена"));
    }
}

// Something changed on each page, then OK (or Cancel, or the close box).
void ChangeEveryPage(COptionsPropertyDlg& d)
{
    // One change per page: every column removed, camera row 0 deleted, settings Box(1) toggled,
    // the template box toggled, and the comment replaced.
    Click(d.ColumnsPage(), CCustomizeColumnsDlgPage::IDC_REMOVE_ALL);
    d.CamerasPage()->Table()->selectRow(0);
    Click(d.CamerasPage(), CCustomize35mmEquivDlgPage::IDC_DELETE);
    d.SettingsPage()->Box(1)->click();
    Control<QCheckBox>(d.ExportPage(), CCustomizeExportDlgPage::IDC_USE_TEMPLATE)->click();
    Control<QLineEdit>(d.ExportPage(), CCustomizeExportDlgPage::IDC_COMMENT)->setText("new");
}

// OK writes every change back. No columns remain, and the Canon row (row 0) is gone. Only
// bFitPreview differs from default options, the template is on with comment "new", and its keys
// are untouched.
TEST_F(OptionsDialog, OkAppliesEveryPage)
{
    workingKeys = Keys({"/File/Main/FileName", "/Exif/Image/Make"});
    cameras.Add("Canon", "EOS 20D", 1.6);
    cameras.Add("Nikon", "D70", 1.5);
    exportTemplate.keys = Keys({"/File/Main/FilePath", "/Exif/Image/Make"});
    exportTemplate.comment = "old";
    COptionsPropertyDlg& d = Open();
    ChangeEveryPage(d);
    Click(&d, 1);

    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(workingKeys.empty());
    ASSERT_EQ(cameras.items.size(), 1u);
    EXPECT_EQ(cameras.items[0].model, "D70");
    COptions expected;
    expected.bFitPreview = 1;
    EXPECT_EQ(options, expected);
    EXPECT_EQ(exportTemplate.useTemplate, 1);
    EXPECT_EQ(exportTemplate.comment, "new");
    EXPECT_EQ(Paths(exportTemplate.keys), (std::vector<std::string>{"/File/Main/FilePath", "/Exif/Image/Make"}));
}

// OK with nothing touched must return every record as stored, including fields with no visible box
// such as nLastGroupTab.
TEST_F(OptionsDialog, OkWithoutChangesKeepsTheRecords)
{
    workingKeys = Keys({"/Exif/Image/Make", "/File/Main/FileName"});
    cameras.Add("Canon", "EOS 20D", 1.6);
    cameras.lastMaker = "Canon";
    cameras.lastModel = "EOS 20D";
    options.bShowHiddenTags = 1;
    options.nLastGroupTab = 3;
    exportTemplate = {Keys({"/File/Main/FilePath", "/Exif/Image/Model"}), "c", 1};
    const auto keysBefore = workingKeys;
    const COptions optionsBefore = options;
    const CExportTemplate templateBefore = exportTemplate;
    Click(&Open(), 1);
    EXPECT_EQ(workingKeys, keysBefore);
    EXPECT_EQ(options, optionsBefore);
    EXPECT_EQ(exportTemplate, templateBefore);
    ASSERT_EQ(cameras.items.size(), 1u);
    // Exact equality holds only if the factor 1.6 is written back without being recomputed.
    EXPECT_EQ(cameras.items[0].factor, 1.6);
}

// Both ways of rejecting are run, and every record is reset at the start of each pass.
TEST_F(OptionsDialog, CancelAndCloseChangeNothingButTheClamp)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        workingKeys = Keys({"/File/Main/FileName"});
        cameras = {};
        cameras.Add("Canon", "EOS 20D", 1.6);
        // This last camera is not in the list. After a rejected dialog the list still has one
        // item, so the last camera was not added.
        cameras.lastMaker = "Pentax";
        cameras.lastModel = "K10D";
        options = {};
        // A value of 7 is outside what the boxes show. Building the settings page writes it back
        // as 0 before any button is pressed, so even a rejected dialog leaves 0.
        options.bCreateThumbnail = 7;
        exportTemplate = {Keys({"/File/Main/FilePath"}), "c", 0};

        COptionsPropertyDlg& d = Open(2);
        EXPECT_EQ(d.SettingsPage()->Box(3)->checkState(), Qt::Unchecked);
        EXPECT_EQ(options.bCreateThumbnail, 0); // already when the page is built
        ChangeEveryPage(d);
        if (closeBox) {
            // QDialog's close event rejects a visible dialog, so the result is Rejected here as
            // with Cancel.
            d.close();
        } else {
            Click(&d, 2);
        }
        EXPECT_EQ(d.result(), QDialog::Rejected);

        EXPECT_EQ(Paths(workingKeys), (std::vector<std::string>{"/File/Main/FileName"}));
        ASSERT_EQ(cameras.items.size(), 1u); // neither the deletion nor the last camera
        EXPECT_EQ(cameras.items[0].maker, "Canon");
        COptions expected;
        expected.bCreateThumbnail = 0;
        // The defaults with only the clamped value: the Box(1) toggle was discarded.
        EXPECT_EQ(options, expected);
        EXPECT_EQ(exportTemplate, (CExportTemplate{Keys({"/File/Main/FilePath"}), "c", 0}));
    }
}

// Each box gets one mouse click and two click() calls, three toggles in all, which equal one
// toggle. From partial the first click goes to Checked, so stored 2 clicked ends at 1. Stored 7
// and -1 show Unchecked and save 0, or 1 when clicked.
TEST_F(OptionsDialog, SettingsBoxesTable)
{
    // Every one of the seven options stored as `stored`; the boxes left alone
    // or clicked once.
    const struct {
        int stored;
        bool click;
        Qt::CheckState shown;
        int afterOk;
    } cases[] = {
        {0, false, Qt::Unchecked, 0}, {0, true, Qt::Unchecked, 1},         {1, false, Qt::Checked, 1},
        {1, true, Qt::Checked, 0},    {2, false, Qt::PartiallyChecked, 2}, {2, true, Qt::PartiallyChecked, 1},
        {7, false, Qt::Unchecked, 0}, {7, true, Qt::Unchecked, 1},         {-1, false, Qt::Unchecked, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.click ? " clicked" : " untouched"));
        options = {};
        // Indexes 0 to 6 are the seven options that have boxes.
        for (std::size_t i = 0; i < 7; ++i) {
            options[i] = c.stored;
        }
        options.bShowSelectedTagsOnly = 5; // [7] and [8] have no box and keep their values
        options.nLastGroupTab = 9;
        COptionsPropertyDlg& d = Open(2);
        for (int i = 0; i < CSettingsDlgPage::kBoxCount; ++i) {
            QCheckBox* box = d.SettingsPage()->Box(i);
            EXPECT_EQ(box->checkState(), c.shown) << i;
            EXPECT_TRUE(box->isEnabled());
            if (c.click) {
                // A real mouse event near the left edge, at x = 8 and half the height, hits the
                // indicator, so the click is tested as the user makes it.
                QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
                // A second click goes back, never to the partial state.
                box->click();
                box->click();
            }
        }
        Click(&d, 1);
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(options[i], c.afterOk) << i;
        }
        // OK must not touch the options without a box.
        EXPECT_EQ(options.bShowSelectedTagsOnly, 5);
        EXPECT_EQ(options.nLastGroupTab, 9);
    }
}

// Each id, looked up as an objectName, must be the page's Box at the same position and carry the
// listed text.
TEST_F(OptionsDialog, SettingsBoxesAreTheOptionsOwn)
{
    const struct {
        unsigned id;
        const char* text;
    } boxes[] = {
        {1041, "Удалять исходный файл в корзину"},
        {1042, "Масштабировать изображение под размеры окна"},
        {1043, "Показывать EXIF-эскиз"},
        {1050, "Создавать EXIF-эскиз (если не существует)"},
        {1044, "Показывать системные и неизвестные теги"},
        {1081, "Экспорт/импорт  в/из один файл"},
        {1082, "Экспорт в MS Excel файл ( имена тегов записываются в первую строку таблицы )"},
    };
    COptionsPropertyDlg& d = Open(2);
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        QCheckBox* box = Control<QCheckBox>(d.SettingsPage(), boxes[i].id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box, d.SettingsPage()->Box(static_cast<int>(i)));
        EXPECT_EQ(box->text(), QString::fromUtf8(boxes[i].text));
    }
}

// Fills every page with typical data, switches to each tab and saves a picture. Events are
// processed first so the page is painted before capture.
TEST_F(OptionsDialog, PicturesOfEveryPage)
{
    workingKeys = Keys({"/File/Main/FileName", "/Exif/Photo/FocalLength", "/Exif/Photo/ExposureTime",
                        "/Exif/Photo/Aperture", "/Exif/Photo/Flash"});
    cameras.Add("Canon", "Canon EOS 20D", 1.6);
    cameras.Add("NIKON CORPORATION", "NIKON D70", 1.5);
    cameras.Add("OLYMPUS IMAGING CORP.", "E-500", 0.0);
    cameras.lastMaker = "Canon";
    cameras.lastModel = "Canon EOS 20D";
    options.bFitPreview = 2;
    exportTemplate = {Keys({"/File/Main/FilePath", "/Exif/Image/Make", "/Exif/Image/Model"}), "Отпуск", 1};
    COptionsPropertyDlg& d = Open();
    const char* names[] = {"options_columns", "options_35mm", "options_settings", "options_export"};
    for (int page = 0; page < 4; ++page) {
        d.Tabs()->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_FALSE(guitest::SaveScreenshot(&d, names[page]).empty());
    }
    // The factor editor comes back from OnEdit, or null, in which case the ASSERT ends the test.
    // It is rejected after its picture so nothing is applied.
    CCustomize35mmEquivDlg* editor = d.CamerasPage()->OnEdit();
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(guitest::SaveScreenshot(editor, "options_35mm_factor").empty());
    editor->reject();
}

} // namespace

// The options dialog opened by the frame's two commands: the settings
// command on the columns page, the export template command on the export
// page; each hands the working column keys to the dialog and takes them
// back after OK.
#include "OptionsTestSupport.h"

#include <QTabWidget>

#include <functional>

#include "ui/frame/ModalDialogs.h"
#include "ui/frame/MainFrame.h"
#include "ui/options/CustomizeColumnsDlgPage.h"
#include "ui/options/CustomizeExportDlgPage.h"
#include "ui/options/SelectedListBox.h"
#include "ui/options/SettingsDlgPage.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace optionstest;
using namespace ZEVUza;

namespace {

// The program's options dialog, shown instead of run modally: the test's
// script works it and ends it.
class ShownOptionsDialogs final : public CFrameDialogs {
public:
    // Creates the dialog through CreateOptionsDialog and shows it without a modal loop. It then
    // records which tab is current, lets the script click through it, and reports whether it ended
    // accepted. With no script, QDialog's result keeps its initial Rejected value, so the call
    // returns false.
    bool RunOptions(CMainFrame& frame, int page) override
    {
        std::unique_ptr<COptionsPropertyDlg> dialog = CreateOptionsDialog(frame, page);
        dialog->show();
        // Lets the newly shown dialog and its pages lay out before the tab index is read and
        // before the script clicks into them.
        QApplication::processEvents();
        // Each run appends one entry: 0 for the settings command, 3 for the export template
        // command, as the tests expect.
        pages.push_back(dialog->Tabs()->currentIndex());
        if (script) {
            script(*dialog);
        }
        // The dialog is destroyed when the unique_ptr leaves scope, just after its result is read.
        return dialog->result() == QDialog::Accepted;
    }

    std::function<void(COptionsPropertyDlg&)> script;
    std::vector<int> pages;
};

class FrameOptions : public ::testing::Test {
public:
    FrameOptions()
    {
        // The frame gets the recording prompts and these shown dialogs. The destructor resets the
        // frame first, so it never outlives them.
        frame = std::make_unique<CMainFrame>(&prompts, &dialogs);
        // Model sits in row 1 with width 80. Deleting that row must leave only Make, with its
        // width of 130 unchanged.
        frame->Settings().columns = {{Key("/Exif/Image/Make"), 130}, {Key("/Exif/Image/Model"), 80}};
        frame->Settings().options = COptions{};
        frame->Settings().exportTemplate = {};
        frame->resize(800, 600);
        frame->show();
        QApplication::processEvents();
    }
    ~FrameOptions() override
    {
        frame->close();
        frame.reset();
    }
    TagKey Key(const char* path) const
    {
        // Keys come from the registry server's singleton. An unknown path gives 0, which fails the
        // expectation but is still returned.
        const TagKey key = CTagsRegistryServer::GetServer()->GetTagKey(path);
        EXPECT_NE(key, 0u) << path;
        return key;
    }

    RecordingPrompts prompts;
    ShownOptionsDialogs dialogs;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameOptions, SettingsCommandAppliesColumnsAndOptions)
{
    dialogs.script = [](COptionsPropertyDlg& d) {
        // Model deleted, the fit option on.
        d.ColumnsPage()->ChosenList()->setCurrentRow(1);
        Click(d.ColumnsPage(), CCustomizeColumnsDlgPage::IDC_DELETE);
        d.SettingsPage()->Box(1)->click();
        // Button id 1 is the dialog's OK.
        Click(&d, 1);
    };
    frame->OnSettings();
    EXPECT_EQ(dialogs.pages, std::vector<int>{0});
    EXPECT_EQ(frame->Settings().columns, (std::vector<CColumnInfo>{{Key("/Exif/Image/Make"), 130}}));
    EXPECT_EQ(frame->Settings().options.bFitPreview, 1);

    // Cancel: nothing changes.
    dialogs.script = [](COptionsPropertyDlg& d) {
        // Emptying the columns and toggling the fit box would undo both results above, unless
        // Cancel (id 2) discards them.
        Click(d.ColumnsPage(), CCustomizeColumnsDlgPage::IDC_REMOVE_ALL);
        d.SettingsPage()->Box(1)->click();
        Click(&d, 2);
    };
    frame->OnSettings();
    EXPECT_EQ(frame->Settings().columns, (std::vector<CColumnInfo>{{Key("/Exif/Image/Make"), 130}}));
    EXPECT_EQ(frame->Settings().options.bFitPreview, 1);
}

TEST_F(FrameOptions, ExportTemplateCommandOpensTheExportPageAndAppliesColumnsToo)
{
    dialogs.script = [](COptionsPropertyDlg& d) {
        Control<QCheckBox>(d.ExportPage(), CCustomizeExportDlgPage::IDC_USE_TEMPLATE)->click();
        Control<QLineEdit>(d.ExportPage(), CCustomizeExportDlgPage::IDC_COMMENT)->setText("word");
        Click(d.ColumnsPage(), CCustomizeColumnsDlgPage::IDC_DEFAULTS);
        Click(&d, 1);
    };
    frame->OnCreateExportTemplate();
    // A single entry shows that the export template command opened tab 3.
    EXPECT_EQ(dialogs.pages, std::vector<int>{3});
    // The script adds no key and the template starts empty, so the FilePath key comes from the
    // export page itself. Clicking the use box gives 1.
    EXPECT_EQ(frame->Settings().exportTemplate, (CExportTemplate{{Key("/File/Main/FilePath")}, "word", 1}));
    const std::vector<CColumnInfo> defaults = {{Key("/File/Main/FileName"), 100},
                                               {Key("/Exif/Photo/FocalLength"), 100},
                                               {Key("/Exif/Photo/ExposureTime"), 100},
                                               {Key("/Exif/Photo/Aperture"), 100},
                                               {Key("/Exif/Photo/Flash"), 100}};
    // The columns page's defaults are five keys of width 100 each. They replace the Make column,
    // so this command applies columns as well.
    EXPECT_EQ(frame->Settings().columns, defaults);
}

} // namespace

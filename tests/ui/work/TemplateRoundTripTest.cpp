// A template export beside an image that lacks some of the template's tags,
// imported back into the image: the rows of the missing tags ("<undefined>")
// ask for nothing, so nothing is refused, nothing is written and the image
// keeps every tag as it was.
#include <filesystem>

#include "WorkTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/model/FileWork.h"

using namespace worktest;

class TemplateRoundTripTest : public WorkTest {};

TEST_F(TemplateRoundTripTest, RowsOfTagsTheImageLacksAreSkippedSilently)
{
    const std::string dir = guitest::ScratchDir("template-round-trip");
    const std::string image = dir + "/a.jpg";
    // Make, Model, ExposureTime and City, but no Artist, FNumber or Keywords
    // (made again for each form).
    MakePhoto(image);
    Open(dir);
    frame->Settings().exportTemplate.useTemplate = 1;
    frame->Settings().exportTemplate.keys = {
        Key("/File/Main/FilePath"),    Key("/Exif/Image/Make"),         Key("/Exif/Image/Artist"),
        Key("/Exif/Photo/FNumber"),    Key("/Exif/Photo/ExposureTime"), Key("/Iptc/Application/Keywords"),
        Key("/Iptc/Application/City"),
    };
    const struct {
        const char* name;
        int exportCode;
        int importCode;
        const char* extension;
        bool wide;
    } cases[] = {
        {"xml", FileWork::kExportXml, FileWork::kImportXml, ".xml", false},
        {"text", FileWork::kExportCsv, FileWork::kImportCsv, ".txt", false},
        {"tall workbook", FileWork::kExportExcel, FileWork::kImportExcel, ".xls", false},
        {"wide workbook", FileWork::kExportExcel, FileWork::kImportExcel, ".xls", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame->Settings().options.bExcelTagNamesInFirstRow = c.wide ? 1 : 0;
        MakePhoto(image);
        const ToolTags before = ExifTool(image);
        ASSERT_EQ(before.count("IFD0:Artist"), 0u);
        for (const int code : {c.exportCode, c.importCode}) {
            if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
                progress->close();
            }
            frame->SetImportPath(image + c.extension);
            Select({0}, 0);
            ASSERT_TRUE(Run([&] { frame->StartWork(code); }));
        }
        // No row is listed as a tag that could not be edited; the file gets
        // back every value it holds, and is left as it was, which the end
        // of the run says too.
        EXPECT_EQ(Log(), image + LoadResString(ResId::IDS_LOG_UNCHANGED) + "\n\n"
                             + LoadResString(ResId::IDS_RUN_NOTHING_CHANGED) + "\n");
        const ToolTags after = ExifTool(image);
        EXPECT_EQ(Differences(before, after, {}), std::vector<std::string>{});
        std::filesystem::remove(image + c.extension);
    }
}

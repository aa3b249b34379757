// Work code 1 with the edit sheet's comment field: a UserComment in Cyrillic
// reaches files of either byte order as ExifTool reads it, and nothing else
// changes.
#include <filesystem>

#include "WorkTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace worktest;

class EditCommentTest : public WorkTest {};

TEST_F(EditCommentTest, ACyrillicCommentReachesFilesOfEitherByteOrder)
{
    const std::string dir = guitest::ScratchDir("edit-comment");
    // Little-endian and big-endian Exif.
    std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/canon_eos_rebel_t4i.jpg", dir + "/a.jpg");
    std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/nikon_d70s_2099.jpg", dir + "/b.jpg");
    std::map<std::string, ToolTags> before;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        before[name] = ExifTool(dir + "/" + name);
    }

    Open(dir);
    Select({0, 1}, 0);
    dialogs.edit = [this](CMainFrame& f) {
        ASSERT_TRUE(f.EditCopy()->SetValueFromText(Key("/Exif/Photo/UserComment"), "Осенний вечер"));
    };
    ASSERT_TRUE(Run([&] { frame->OnEditMetadata(); }));

    EXPECT_EQ(Log(),
              dir + "/a.jpg ... Успех \n" + dir + "/b.jpg ... Успех \n\n" + LoadResString(ResId::IDS_EDIT_DONE) + "\n");
    for (const char* name : {"a.jpg", "b.jpg"}) {
        SCOPED_TRACE(name);
        const ToolTags after = ExifTool(dir + "/" + name);
        EXPECT_EQ(after.at("ExifIFD:UserComment"), "[\"Осенний вечер\"]");
        // The image layer adds the GPS datum where a file with GPS data lacks it.
        std::vector<std::string> differences = Differences(before[name], after, {"ExifIFD:UserComment"});
        std::erase_if(differences,
                      [](const std::string& line) { return line == "GPS:GPSMapDatum is new: [\"WGS-84\"]"; });
        EXPECT_EQ(differences, std::vector<std::string>{});
    }
}

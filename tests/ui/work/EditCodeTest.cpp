// Work code 1: the edit sheet's changes reach every selected file and nothing
// else changes (maker notes included); thumbnails built for files without
// one; the edit commands' conditions.
#include <filesystem>

#include <QTest>

#include <exiv2/exiv2.hpp>

#include "WorkTestSupport.h"
#include "platform/picture/Picture.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Files.h"
#include "tests/support/TiffPages.h"
#include "ui/folders/FileListView.h"

using namespace worktest;

namespace {

// The embedded thumbnail's bytes (empty when none).
std::vector<std::uint8_t> ThumbnailBytes(const std::string& path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifThumbC thumb(image->exifData());
    const Exiv2::DataBuf buf = thumb.copy();
    return std::vector<std::uint8_t>(buf.pData_, buf.pData_ + buf.size_);
}

void SetThumbnail(const std::string& path, const std::vector<std::uint8_t>& jpeg)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifThumb thumb(image->exifData());
    thumb.setJpegThumbnail(jpeg.data(), static_cast<long>(jpeg.size()));
    image->writeMetadata();
}

std::vector<std::uint8_t> SmallJpeg(int width, int height)
{
    CPicture picture;
    EXPECT_TRUE(picture.Create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 3));
    std::vector<std::uint8_t> jpeg;
    EXPECT_TRUE(picture.EncodeJpeg(jpeg, 80));
    return jpeg;
}

} // namespace

class EditCodeTest : public WorkTest {};

TEST_F(EditCodeTest, TheChangedTagReachesEveryFileAndNothingElseChanges)
{
    const std::string dir = guitest::ScratchDir("edit-fidelity");
    std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/canon_eos_rebel_t4i.jpg", dir + "/a.jpg");
    ASSERT_EQ(::chmod((dir + "/a.jpg").c_str(), 0644), 0);
    MakePhoto(dir + "/b.jpg");
    MakePhoto(dir + "/c.jpg");
    std::map<std::string, ToolTags> before;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        before[name] = ExifTool(dir + "/" + name);
    }
    ASSERT_GT(before["a.jpg"].size(), 200u); // the maker note's tags are there to keep

    Open(dir);
    Select({0, 1, 2}, 1);
    EditArtist("Zandrel Tester");
    ASSERT_TRUE(Run([&] { frame->OnEditMetadata(); }));

    ASSERT_EQ(dialogs.sheets, 1);
    // The sheet got a copy without marks: only its own change is written.
    EXPECT_EQ(dialogs.marksAtOpen, std::vector<int>{0});
    std::string expected;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        expected += dir + "/" + name + " ... Успех \n";
    }
    EXPECT_EQ(Log(), expected + "\n" + LoadResString(ResId::IDS_EDIT_DONE) + "\n");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        SCOPED_TRACE(name);
        const ToolTags after = ExifTool(dir + "/" + name);
        EXPECT_EQ(after.at("IFD0:Artist"), "[\"Zandrel Tester\"]");
        // A write of a file with GPS data adds the GPS version and datum
        // where they are missing (the image layer's rule), never over
        // existing ones.
        std::vector<std::string> differences = Differences(before[name], after, {"IFD0:Artist"});
        std::erase_if(differences, [](const std::string& line) {
            return line == "GPS:GPSMapDatum is new: [\"WGS-84\"]" || line == "GPS:GPSVersionID is new: [\"2.2.0.0\"]";
        });
        EXPECT_EQ(differences, std::vector<std::string>{});
        EXPECT_EQ(FileMode(dir + "/" + name), 0644u);
    }
    EXPECT_EQ(TrashEntries().size(), 3u);
    // The list shows the files as they now are.
    EXPECT_EQ(frame->FileList()->Model()->index(0, 1).data().toString(), QStringLiteral("Zandrel Tester"));
    EXPECT_EQ(frame->FileList()->Model()->index(2, 1).data().toString(), QStringLiteral("Zandrel Tester"));
}

// The window's edit goes through the same write as every road: an Iptc
// number set in the sheet is written into every selected file, and an Iptc
// block that ends with an empty dataset keeps it.
TEST_F(EditCodeTest, AnIptcNumberIsWrittenAndTheBlocksEmptyEndKept)
{
    const std::string dir = guitest::ScratchDir("edit-iptc-number");
    std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/iptc_icc_xmp_irb.jpg", dir + "/a.jpg");
    const std::string resource =
        testsupport::PhotoshopResource(0x0404, testsupport::IptcRecord(2, 5, "Name") + testsupport::IptcRecord(2, 92));
    ASSERT_TRUE(testsupport::WriteFile(
        dir + "/b.jpg",
        testsupport::JpegWithPhotoshopResources(
            testsupport::ReadFile(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/canon_eos_rebel_t4i.jpg"), resource)));
    for (const char* name : {"a.jpg", "b.jpg"}) {
        ASSERT_EQ(::chmod((dir + "/" + name).c_str(), 0644), 0);
    }

    Open(dir);
    Select({0, 1}, 1);
    dialogs.edit = [this](CMainFrame& f) {
        ASSERT_TRUE(f.EditCopy()->SetValueFromText(Key("/Iptc/Application/RecordVersion"), "4"));
    };
    ASSERT_TRUE(Run([&] { frame->OnEditMetadata(); }));

    EXPECT_EQ(Log(),
              dir + "/a.jpg ... Успех \n" + dir + "/b.jpg ... Успех \n\n" + LoadResString(ResId::IDS_EDIT_DONE) + "\n");
    for (const char* name : {"a.jpg", "b.jpg"}) {
        SCOPED_TRACE(name);
        const ToolTags after = ExifTool(dir + "/" + name);
        EXPECT_EQ(Tag(after, "IPTC:ApplicationRecordVersion"), "[4]");
    }
    const ToolTags b = ExifTool(dir + "/b.jpg");
    EXPECT_EQ(Tag(b, "IPTC:ObjectName"), "[\"Name\"]");
    EXPECT_EQ(Tag(b, "IPTC:Sub-location"), "[\"\"]");
}

TEST_F(EditCodeTest, FilesWithoutThumbnailGetOneOfTheirProportions)
{
    const std::string dir = guitest::ScratchDir("edit-thumbnails");
    MakePhoto(dir + "/a.jpg", 400, 300);
    MakePhoto(dir + "/b.jpg", 300, 400);
    MakePhoto(dir + "/c.jpg", 160, 160);
    MakePhoto(dir + "/d.jpg", 400, 300);
    SetThumbnail(dir + "/d.jpg", SmallJpeg(80, 60));
    const std::vector<std::uint8_t> kept = ThumbnailBytes(dir + "/d.jpg");
    ASSERT_FALSE(kept.empty());
    ASSERT_TRUE(ThumbnailBytes(dir + "/a.jpg").empty());

    Open(dir);
    frame->Settings().options.bCreateThumbnail = 1;
    Select({0, 1, 2, 3}, 0);
    EditArtist("Thumbs");
    ASSERT_TRUE(Run([&] { frame->OnEditMetadata(); }));
    EXPECT_EQ(Log().find("Неудача"), std::string::npos) << Log();

    const struct {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
    } sizes[] = {{"a.jpg", 160, 120}, {"b.jpg", 120, 160}, {"c.jpg", 160, 160}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.name);
        const std::vector<std::uint8_t> bytes = ThumbnailBytes(dir + "/" + s.name);
        CPicture picture;
        ASSERT_TRUE(picture.Decode(bytes.data(), bytes.size()));
        EXPECT_EQ(picture.GetWidth(), s.width);
        EXPECT_EQ(picture.GetHeight(), s.height);
    }
    EXPECT_EQ(ThumbnailBytes(dir + "/d.jpg"), kept);
}

TEST_F(EditCodeTest, TheSheetOpensOnlyOverAReadFileAndFromAListRow)
{
    const std::string dir = guitest::ScratchDir("edit-conditions");
    MakePhoto(dir + "/a.jpg");
    ASSERT_TRUE(testsupport::WriteFile(dir + "/b.jpg", "not a picture at all"));
    Open(dir);
    dialogs.answer = false;

    // A file whose metadata could not be read: nothing happens.
    Select({1}, 1);
    frame->OnEditMetadata();
    EXPECT_EQ(dialogs.sheets, 0);

    // A double-click on a row of the list opens the sheet; Cancel runs nothing.
    Select({0}, 0);
    CFileListView& list = *frame->FileList();
    const QRect cell = list.visualRect(list.Model()->index(0, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialogs.sheets, 1);
    QTest::qWait(50);
    EXPECT_EQ(frame->steps, 0);
    EXPECT_EQ(frame->GetProgressDialog(false), nullptr);
}

/*
 * Helpers for the pane tests. PaneFrame builds a WorkRecordingFrame with empty options, columns
 * and categories, shows it and waits for it to become active. Its accessors reach the property
 * pane, its list and its tab bar, and turn them into strings to compare. MakeJpeg writes a test
 * JPEG and can replace its Exif thumbnail with given bytes. AddIptcValues appends IPTC values, and
 * JpegBytes gives raw JPEG bytes to use as such a thumbnail. Folder gives each test its own
 * scratch folder.
 */
#include "PaneTestSupport.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include "ui/panes/PropertyListDialog.h"
#include "ui/widgets/PropertyListCtrl.h"

namespace panetest {

PaneFrame::PaneFrame() : frame(std::make_unique<WorkRecordingFrame>(&prompts, &dialogs))
{
    frame->Settings().options = COptions{};
    frame->Settings().columns.clear();
    frame->Settings().categories.clear();
    frame->resize(900, 700);
    frame->show();
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
    QApplication::processEvents();
}

PaneFrame::~PaneFrame()
{
    // The frame is closed and destroyed before the prompts and dialogs it was given.
    frame->close();
    frame.reset();
}

ZEVUza::TagKey PaneFrame::Key(const std::string& path) const
{
    const ZEVUza::TagKey key = frame->Registry().GetTagKey(path);
    EXPECT_NE(key, 0u) << path;
    return key;
}

CPropertyListDialog& PaneFrame::Pane() const
{
    return *frame->PropertyPane();
}

CPropertyListCtrl& PaneFrame::List() const
{
    return *Pane().List();
}

std::vector<std::string> PaneFrame::Tabs() const
{
    std::vector<std::string> tabs;
    for (int i = 0; i < Pane().TabBar()->count(); ++i) {
        tabs.push_back(Pane().TabBar()->tabText(i).toStdString());
    }
    return tabs;
}

std::vector<std::string> PaneFrame::Items() const
{
    std::vector<std::string> items;
    for (int i = 0; i < List().GetCount(); ++i) {
        const IProperty* item = List().GetItem(i);
        // Categories appear as "[name]" and properties as "name=value": a Make property holding
        // Canon gives "Make=Canon".
        if (item->GetKind() == IProperty::kCategory) {
            items.push_back("[" + item->GetName().toStdString() + "]");
        } else {
            items.push_back(item->GetName().toStdString() + "=" + item->GetValue().toStdString());
        }
    }
    return items;
}

int PaneFrame::IndexOf(const std::string& name) const
{
    for (int i = 0; i < List().GetCount(); ++i) {
        // Returns the first match, or -1 when no item has the name.
        if (List().GetItem(i)->GetName().toStdString() == name) {
            return i;
        }
    }
    return -1;
}

std::string MakeJpeg(const std::string& path, int width, int height, const guitest::Entries& exif,
                     const guitest::Entries& iptc, const guitest::Entries& xmp,
                     const std::vector<std::uint8_t>& thumbnail)
{
    std::string error;
    EXPECT_TRUE(guitest::MakeJpeg(path, width, height, exif, iptc, xmp, &error)) << error;
    // With no thumbnail, the file stays as guitest wrote it. Otherwise its Exif data is read,
    // given these bytes as the JPEG thumbnail, and written back as they are.
    if (!thumbnail.empty()) {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData exifData = image->exifData();
        Exiv2::ExifThumb thumb(exifData);
        thumb.setJpegThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
        image->setExifData(exifData);
        image->writeMetadata();
    }
    return path;
}

void AddIptcValues(const std::string& path, const std::string& key, const std::vector<std::string>& values)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::IptcData iptc = image->iptcData();
    for (const std::string& text : values) {
        // Each text becomes its own string value. IptcData::add appends rather than replaces, so
        // one key gets several entries.
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::string);
        value->read(text);
        iptc.add(Exiv2::IptcKey(key), value.get());
    }
    image->setIptcData(iptc);
    image->writeMetadata();
}

std::vector<std::uint8_t> JpegBytes(int width, int height)
{
    // Every call writes the same scratch file and reads its bytes back, so only the returned
    // vector outlives the call.
    const std::string path = guitest::ScratchDir("jpegbytes") + "/t.jpg";
    std::string error;
    EXPECT_TRUE(guitest::MakeJpeg(path, width, height, {}, {}, {}, &error)) << error;
    return testsupport::ReadBytes(path);
}

std::string Folder()
{
    // Made empty once per test.
    static std::string current;
    static std::string folder;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test key is suite and test name, e.g. "PanePreviewTest_ThumbnailEmbeddedOrBuilt".
    // ScratchDir runs only when it changes, so later calls in the same test share the folder and
    // its files.
    const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    if (name != current) {
        current = name;
        folder = guitest::ScratchDir(name);
    }
    return folder;
}

} // namespace panetest

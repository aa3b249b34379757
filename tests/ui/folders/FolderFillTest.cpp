// The folder read on reader threads against the read one file at a time on
// the UI thread: 500 files of many kinds (cameras with and without maker
// notes, XMP, raws' sidecars, damaged files, files that are no image at
// all, Cyrillic texts, a camera whose Make is padded with blanks) give the
// same rows in the same order with the same cell texts, and leave the camera
// list the same. And the read on many reader threads against the read on
// one: the same rows, byte for byte, on a folder whose files each hold XMP
// of several namespaces with texts of their own.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "FoldersTestSupport.h"
#include "dictionary/StandardRegistry.h"
#include "metadata/ImiExiv.h"
#include "platform/ImageExtensions.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/folders/FileListView.h"
#include "ui/frame/ModalDialogs.h"
#include "ui/frame/MainFrame.h"
#include "ui/model/BackgroundWorkers.h"
#include "ui/model/FileListModel.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"

using namespace folderstest;
using ZEVUza::CStandardRegistry;
using ZEVUza::CTagsRegistryServer;

namespace {

class SilentPrompts final : public IFramePrompts {
public:
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString&, Icon, bool) override {}
};

// Adds a file that is no image (made in `sources`) to `originals` and copies
// them round-robin, in name order, into `dir` as `count` files named
// "fNNN_<name>"; `copied` is told each original, its copy and the number.
void CopyRoundRobin(std::vector<std::string> originals, const std::string& sources, const std::string& dir, int count,
                    const std::function<void(const std::filesystem::path&, const std::string&, int)>& copied = {})
{
    MakeFile(sources + "/notanimage.jpg", "this is text");
    originals.push_back(sources + "/notanimage.jpg");
    std::sort(originals.begin(), originals.end());
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path original = originals[static_cast<std::size_t>(i) % originals.size()];
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "f%03d_", i);
        const std::string copy = dir + "/" + prefix + original.filename().string();
        std::filesystem::copy_file(original, copy);
        if (copied) {
            copied(original, copy, i);
        }
    }
}

// The folder: the test images copied round-robin into 500 files.
std::string FiveHundredFiles()
{
    const std::string dir = guitest::ScratchDir("fill-500");
    const std::string sources = guitest::ScratchDir("fill-500-sources");
    std::vector<std::string> originals;
    for (const char* folder : {"jpeg", "bad", "other"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(ZANDREL_TEST_DATA) + "/images/" + folder)) {
            originals.push_back(entry.path().string());
        }
    }
    EXPECT_TRUE(guitest::MakeJpeg(
        sources + "/padded.jpg", 16, 12,
        {{"Exif.Image.Make", "PENTAX     "}, {"Exif.Image.Model", "PENTAX K-7  "}, {"Exif.Photo.FocalLength", "50/1"}},
        {{"Iptc.Application2.City", "Москва"}}, {{"Xmp.dc.title", "lang=x-default Море"}}));
    EXPECT_TRUE(guitest::MakeJpeg(
        sources + "/known.jpg", 16, 12,
        {{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", "Canon EOS 20D"}, {"Exif.Photo.FocalLength", "35/1"}}));
    originals.push_back(sources + "/padded.jpg");
    originals.push_back(sources + "/known.jpg");
    CopyRoundRobin(originals, sources, dir, 500);
    MakeFile(dir + "/readme.txt");
    return dir;
}

// Every row of the list: the file's path, then each cell's text.
std::vector<std::vector<std::string>> Texts(const CFileListView& list)
{
    std::vector<std::vector<std::string>> rows;
    const CFileListModel& model = *list.Model();
    for (int row = 0; row < model.rowCount(); ++row) {
        std::vector<std::string> texts{model.GetRow(row)->path};
        for (int column = 0; column < model.columnCount(); ++column) {
            texts.push_back(model.index(row, column).data().toString().toStdString());
        }
        rows.push_back(std::move(texts));
    }
    return rows;
}

std::vector<std::string> Cameras(const CEflList& cameras)
{
    std::vector<std::string> lines{cameras.lastMaker + "|" + cameras.lastModel};
    for (const CEflItem& item : cameras.items) {
        lines.push_back(item.maker + "|" + item.model + "|" + std::to_string(item.factor));
    }
    return lines;
}

TEST(WindowScale, FillOf500FilesGivesTheRowsOfTheOneByOneReader)
{
    const std::string dir = FiveHundredFiles();
    SilentPrompts prompts;
    CFrameDialogs dialogs;
    CMainFrame frame(&prompts, &dialogs);
    const auto key = [&frame](const char* path) { return frame.Registry().GetTagKey(path); };
    frame.Settings().columns.clear();
    for (const char* path :
         {"/File/Main/FileName", "/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/FocalLength",
          "/Exif/Photo/FocalLengthIn35mmFilm", "/Exif/Photo/ExposureTime", "/Exif/Photo/DateTimeOriginal",
          "/Exif/Gps/Latitude", "/Iptc/Application/City", "/File/Main/FileSize"}) {
        ASSERT_NE(key(path), 0u) << path;
        frame.Settings().columns.push_back({key(path), 100});
    }
    // One camera with a factor, one with the padded name of another file.
    frame.Settings().cameras.items = {{"Canon", "Canon EOS 20D", 1.6}, {"NIKON CORPORATION", "NIKON D70s", 1.5}};
    const CEflList camerasBefore = frame.Settings().cameras;
    // The reader threads: the start folder, read once the window is up.
    frame.Settings().startFolder = dir;
    frame.resize(1000, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CFileListView& list = *frame.FileList();
    // 500 files on a loaded machine under the sanitizers take longer than
    // WaitUntil's 20 s.
    QElapsedTimer waited;
    waited.start();
    while (!(frame.StatusPane(0)->text() == QString::fromUtf8("Готово ") && !frame.FolderReader().IsRunning())) {
        ASSERT_LT(waited.elapsed(), 100000) << "the folder was not read";
        QTest::qWait(20);
    }
    const auto threaded = Texts(list);
    const auto threadedCameras = Cameras(frame.Settings().cameras);
    EXPECT_EQ(frame.StatusPane(1)->text(), QStringLiteral("Number of Files: %1").arg(threaded.size()));

    // One file at a time on the UI thread, from the same camera list.
    frame.Settings().cameras = camerasBefore;
    list.DeleteAllRows();
    std::vector<CItemIDList> items;
    ASSERT_EQ(EnumFolderFiles(dir, items), S_OK);
    for (const CItemIDList& item : items) {
        if (HasSupportedExtension(PidlItemName(item, 0))) {
            frame.OnFolderReadFile(dir, item);
        }
    }
    const auto oneByOne = Texts(list);

    // Most files have rows; those that do not open have none in both.
    EXPECT_GT(threaded.size(), 400u);
    EXPECT_LT(threaded.size(), 500u);
    ASSERT_EQ(threaded.size(), oneByOne.size());
    for (std::size_t row = 0; row < threaded.size(); ++row) {
        ASSERT_EQ(threaded[row], oneByOne[row]) << "row " << row;
    }
    EXPECT_EQ(threadedCameras, Cameras(frame.Settings().cameras));
    // The padded camera is listed once, without its blanks.
    int pentax = 0;
    for (const CEflItem& item : frame.Settings().cameras.items) {
        pentax += item.maker == "PENTAX" && item.model == "PENTAX K-7" ? 1 : 0;
    }
    EXPECT_EQ(pentax, 1);
    frame.close();
}

// An XMP sidecar of file `n`: Adobe's form, with texts of its own.
std::string Sidecar(int n)
{
    const std::string number = std::to_string(n);
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
           "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
           "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
           "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "   xmp:Rating=\""
           + std::to_string(n % 6)
           + "\"\n"
             "   photoshop:City=\"Казань "
           + number
           + "\"\n"
             "   exif:DateTimeOriginal=\"2015-11-12T19:31:"
           + std::to_string(10 + n % 50)
           + ".52-05:00\"\n"
             "   crs:Exposure=\"+0."
           + number
           + "\">\n"
             "   <dc:creator><rdf:Seq><rdf:li>Анна Смирнова "
           + number
           + "</rdf:li></rdf:Seq></dc:creator>\n"
             "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Волга "
           + number
           + "</rdf:li></rdf:Alt></dc:title>\n"
             "  </rdf:Description>\n"
             " </rdf:RDF>\n"
             "</x:xmpmeta>\n";
}

// A folder of about 400 files: every test image (JPEGs of many cameras,
// raws, PNG, TIFF, JPEG 2000, Photoshop, EPS, damaged files), each raw with
// an XMP sidecar of its own, JPEGs made here with Exif, IPTC and XMP of six
// namespaces in Russian, a file that is no image and one exiv2 cannot read.
std::string VariedFolder()
{
    const std::string dir = guitest::ScratchDir("fill-varied");
    const std::string sources = guitest::ScratchDir("fill-varied-sources");
    std::vector<std::string> originals;
    for (const char* folder : {"jpeg", "raw", "png", "tiff", "other", "bad"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(ZANDREL_TEST_DATA) + "/images/" + folder)) {
            originals.push_back(entry.path().string());
        }
    }
    for (const char* file : {"shot.jpg", "shot_adobe.xmp", "shot_exiftool.xmp"}) {
        originals.push_back(std::string(ZANDREL_TEST_DATA) + "/sidecars/" + file);
    }
    const char* const cameras[][2] = {
        {"Canon", "Canon EOS 20D"}, {"NIKON CORPORATION", "NIKON D70s"}, {"PENTAX  ", "PENTAX Optio S6 "}, {"", ""}};
    for (int k = 0; k < 12; ++k) {
        const std::string n = std::to_string(k);
        guitest::Entries exif = {
            {"Exif.Photo.FocalLength", std::to_string(20 + k) + "/1"},
            {"Exif.Photo.DateTimeOriginal", "2024:05:0" + std::to_string(1 + k % 9) + " 10:00:00"}};
        if (cameras[k % 4][0][0] != '\0') {
            exif.push_back({"Exif.Image.Make", cameras[k % 4][0]});
            exif.push_back({"Exif.Image.Model", cameras[k % 4][1]});
        }
        const std::string path = sources + "/xmp" + n + ".jpg";
        EXPECT_TRUE(guitest::MakeJpeg(path, 16, 12, exif, {{"Iptc.Application2.City", "Москва " + n}},
                                      {{"Xmp.dc.title", "lang=x-default Море " + n},
                                       {"Xmp.dc.creator", "Иван Петров " + n},
                                       {"Xmp.photoshop.City", "Санкт-Петербург " + n},
                                       {"Xmp.xmp.Rating", std::to_string(k % 6)},
                                       {"Xmp.iptc.Location", "Кремль " + n},
                                       {"Xmp.digiKam.TagsList", "Города/Москва/" + n},
                                       {"Xmp.MicrosoftPhoto.Rating", std::to_string(k * 8)}}))
            << path;
        originals.push_back(path);
    }
    CopyRoundRobin(originals, sources, dir, 360,
                   [](const std::filesystem::path& original, const std::string& copy, int i) {
                       if (original.parent_path().filename() == "raw") {
                           MakeFile(std::filesystem::path(copy).replace_extension(".xmp").string(), Sidecar(i));
                       }
                   });
    return dir;
}

// Keeps every row the reader hands over.
class RowKeeper final : public QObject, public IFolderReadSink {
public:
    std::vector<CFolderReadRow> rows;
    bool done = false;
    void OnFolderReadStart() override {}
    void OnFolderReadRows(std::vector<CFolderReadRow>& batch) override
    {
        for (CFolderReadRow& row : batch) {
            rows.push_back(std::move(row));
        }
    }
    void OnFolderReadDone() override { done = true; }
};

// What a read of `dir` on `workers` threads gives: per file in the order
// handed over, its path, whether it opened and its metadata was read, its
// camera and the texts of its cells; then the camera list the rows leave.
std::vector<std::string> ReadWith(const CTagsRegistryServer& registry, std::vector<CColumnInfo>& columns,
                                  const CEflList& cameras, const std::string& dir, unsigned workers)
{
    CFolderReadSpec spec;
    spec.registry = &registry;
    for (const CColumnInfo& column : columns) {
        spec.keys.push_back(column.key);
    }
    spec.cameras = cameras.items;
    spec.workers = workers;
    RowKeeper sink;
    CBackgroundFolderReader reader;
    EXPECT_TRUE(reader.Start(&sink, &sink, FolderItem(dir), spec));
    QElapsedTimer waited;
    waited.start();
    while (!(sink.done && !reader.IsRunning()) && waited.elapsed() < 100000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(sink.done) << "the folder was not read with " << workers << " workers";
    std::vector<std::string> lines;
    CEflList after = cameras;
    CFileListModel model(registry, columns);
    model.RebuildColumns();
    std::vector<CFileListRow> listed;
    for (CFolderReadRow& read : sink.rows) {
        NoteFolderReadCamera(read, after);
        lines.push_back(read.row.path + "|" + (read.opened ? "opened" : "-") + "|" + (read.metadataRead ? "read" : "-")
                        + "|" + read.maker + "|" + read.model);
        if (read.opened) {
            listed.push_back(std::move(read.row));
        }
    }
    model.AddRows(std::move(listed));
    for (int row = 0; row < model.rowCount(); ++row) {
        std::string line = model.GetRow(row)->path;
        for (int column = 0; column < model.columnCount(); ++column) {
            line += "|" + model.index(row, column).data().toString().toStdString();
        }
        lines.push_back(std::move(line));
    }
    lines.push_back(after.lastMaker + "|" + after.lastModel);
    for (const CEflItem& item : after.items) {
        lines.push_back(item.maker + "|" + item.model + "|" + std::to_string(item.factor));
    }
    return lines;
}

TEST(WindowScale, FillOnManyReaderThreadsGivesTheRowsOfOne)
{
    ZEVUza::InitExiv2();
    const std::string dir = VariedFolder();
    CStandardRegistry registry;
    std::vector<CColumnInfo> columns;
    for (const char* path : {"/File/Main/FileName", "/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/FocalLength",
                             "/Exif/Photo/FocalLengthIn35mmFilm", "/Exif/Photo/DateTimeOriginal",
                             "/Iptc/Application/City", "/Xmp/DublinCoreSchema/Title", "/Xmp/DublinCoreSchema/Creator",
                             "/Xmp/AdobePhotoshop/City", "/Xmp/Basic/Rating", "/Xmp/Iptc/Location",
                             "/Xmp/DigiKamPhotoManagement/TagsList", "/Xmp/MicrosoftPhoto/RatingPercent",
                             "/Xmp/Exif/DateAndTimeOriginal", "/Xmp/CameraRawSchema/Exposure", "/File/Main/FileSize"}) {
        ASSERT_NE(registry->GetTagKey(path), 0u) << path;
        columns.push_back({registry->GetTagKey(path), 100});
    }
    CEflList cameras;
    cameras.items = {{"Canon", "Canon EOS 20D", 1.6}, {"PENTAX", "PENTAX Optio S6", 6.0}};

    const std::vector<std::string> one = ReadWith(*registry, columns, cameras, dir, 1);
    // Every kind is there: rows with XMP texts of several namespaces, files
    // without a row.
    const auto has = [&one](const std::string& text) {
        return std::any_of(one.begin(), one.end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("|Санкт-Петербург 7|"));
    EXPECT_TRUE(has("|Казань "));
    EXPECT_TRUE(has("|Города/Москва/3"));
    EXPECT_TRUE(has("notanimage.jpg|-|-||"));
    // More threads than processors: the files are read at the same time
    // whatever the machine.
    const unsigned many = std::max(8u, FolderReadWorkers());
    for (int round = 0; round < 3; ++round) {
        const std::vector<std::string> parallel = ReadWith(*registry, columns, cameras, dir, many);
        ASSERT_EQ(parallel.size(), one.size()) << "round " << round;
        for (std::size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(parallel[i], one[i]) << "round " << round << ", line " << i;
        }
    }
}

} // namespace

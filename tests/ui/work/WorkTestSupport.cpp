/*
 * Helpers for the work tests. ExifTool's JSON listing becomes a map of group-qualified tags that
 * tests compare key by key. The home Trash is listed, read and emptied around each test. A frame
 * is built over a folder with fixed settings and waited on until its folder reader or command
 * worker ends. WaitFor is the shared wait: it keeps dispatching Qt events so the frame's work goes
 * on while a test polls. Select, Run, Log, SelectedRows and RowPath all use `frame`, so Open must
 * come first.
 */
#include "WorkTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include "platform/Trash.h"
#include "tests/support/Oracles.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"

namespace worktest {

namespace fs = std::filesystem;

// The sheet count rises and the marked entries are counted before `edit` runs, so marksAtOpen
// records the edit copy as the sheet opened on it, not as the test's edit leaves it.
bool Dialogs::RunEditSheet(CMainFrame& frame)
{
    ++sheets;
    int marks = 0;
    for (auto pos = frame.EditCopy()->GetFirstItem(0); pos != nullptr; frame.EditCopy()->GetNextItem(pos, 0)) {
        marks += frame.EditCopy()->GetAt(pos).IsModified() ? 1 : 0;
    }
    marksAtOpen.push_back(marks);
    if (edit) {
        edit(frame);
    }
    return answer;
}

std::string Tag(const ToolTags& tags, const std::string& key)
{
    const auto it = tags.find(key);
    return it == tags.end() ? "<missing>" : it->second;
}

// With -G1 the keys carry the group, as "IFD0:ModifyDate"; with -a duplicate tags are listed too.
// If ExifTool gives no listing within 60 s, the failure is recorded and the map comes back empty,
// so every Tag of it reads "<missing>".
ToolTags ExifTool(const std::string& path)
{
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/exiftool"),
               {QStringLiteral("-j"), QStringLiteral("-G1"), QStringLiteral("-a"), QString::fromStdString(path)});
    EXPECT_TRUE(tool.waitForFinished(60000));
    const QJsonDocument json = QJsonDocument::fromJson(tool.readAllStandardOutput());
    ToolTags tags;
    if (!json.isArray() || json.array().isEmpty()) {
        ADD_FAILURE() << "ExifTool gave no listing of " << path;
        return tags;
    }
    const QJsonObject object = json.array().first().toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Each value is wrapped in a one-element array before it is turned into text, so strings
        // keep their quotes and numbers do not. For example the string 2012:12:21 11:15:19 becomes
        // ["2012:12:21 11:15:19"] and the number 52 becomes [52], the forms the tests expect.
        tags[it.key().toStdString()] =
            QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact).toStdString();
    }
    return tags;
}

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The group is the text before the first colon. A key with no colon is its own group, as
// SourceFile is. Keys ending in Offset, Offsets or Start are left out because a write may move the
// blocks they locate.
bool Ignored(const std::string& key)
{
    const std::string group = key.substr(0, key.find(':'));
    return group == "System" || group == "File" || group == "Composite" || group == "ExifTool" || key == "SourceFile"
           || EndsWith(key, "Offset") || EndsWith(key, "Offsets") || EndsWith(key, "Start")
           || key == "XMP-x:XMPToolkit";
}

} // namespace

// A kept key absent from `after` gives "K is gone". A changed value gives "K: old -> new", as
// "ExifIFD:SubSecTime: [77] -> [12]". A key found only in `after` gives "K is new: value". Ignored
// keys and keys in `changed` are skipped in both directions, so an empty result means no other tag
// moved.
std::vector<std::string> Differences(const ToolTags& before, const ToolTags& after,
                                     const std::vector<std::string>& changed)
{
    std::vector<std::string> out;
    auto skip = [&changed](const std::string& key) {
        return Ignored(key) || std::find(changed.begin(), changed.end(), key) != changed.end();
    };
    for (const auto& [key, value] : before) {
        if (skip(key)) {
            continue;
        }
        const auto it = after.find(key);
        if (it == after.end()) {
            out.push_back(key + " is gone");
        } else if (it->second != value) {
            out.push_back(key + ": " + value + " -> " + it->second);
        }
    }
    for (const auto& [key, value] : after) {
        if (!skip(key) && before.count(key) == 0) {
            out.push_back(key + " is new: " + value);
        }
    }
    return out;
}

// This is a plain prefix test, so "XMP" also matches "XMP-dc:Creator".
bool HasGroup(const ToolTags& tags, const std::string& groupPrefix)
{
    for (const auto& entry : tags) {
        if (entry.first.rfind(groupPrefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

void MakePhoto(const std::string& path, int width, int height)
{
    std::string error;
    ASSERT_TRUE(guitest::MakeJpeg(
        path, width, height,
        {{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", "EOS"}, {"Exif.Photo.ExposureTime", "1/125"}},
        {{"Iptc.Application2.City", "Minsk"}}, {{"Xmp.dc.creator", "Ann"}, {"Xmp.photoshop.Country", "Belarus"}},
        &error))
        << error;
    // The mode is set explicitly so the photo's permissions do not depend on the process umask.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
}

std::vector<std::string> TrashEntries()
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a Trash that EmptyTrash removed gives an empty list instead of an
    // exception. The names are sorted so that comparisons with expected lists are stable.
    for (const auto& entry : fs::directory_iterator(Trash::HomeTrashDir() + "/files", ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string TrashInfoPath(const std::string& name)
{
    std::ifstream in(Trash::HomeTrashDir() + "/info/" + name + ".trashinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Path=", 0) == 0) {
            // The five characters of "Path=" are dropped before decoding. A missing file or a
            // missing line gives an empty string.
            return Trash::PercentDecodePath(line.substr(5));
        }
    }
    return {};
}

void EmptyTrash()
{
    std::error_code ec;
    // The whole Trash directory goes, info and files alike; an absent directory is not an error.
    fs::remove_all(Trash::HomeTrashDir(), ec);
}

std::vector<std::string> ImiFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("IMI", 0) == 0 || (name[0] == '.' && name.find(".IMI") != std::string::npos)) {
            names.push_back(name);
        }
    }
    return names;
}

unsigned FileMode(const std::string& path)
{
    struct stat st {};
    // A failed stat gives 0; otherwise the permission bits and the setuid, setgid and sticky bits
    // are returned.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) {
            return false;
        }
        // Each round dispatches events for up to 20 ms, then waits 5 ms more, until `done` holds
        // or 60 s have passed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

bool StartLockedWriter(QProcess& other, const std::string& image, const std::string& ready)
{
    // flock runs the shell only once it holds the lock, so the `ready` file shows that the lock is
    // held. The one-second sleep leaves the test time to attempt its own write while the lock is
    // held.
    const std::string script = "touch " + testsupport::ShellQuote(ready)
                               + " && sleep 1 && exiftool -q -overwrite_original -Copyright='The Other Writer' "
                               + testsupport::ShellQuote(image);
    other.start("flock", {QString::fromStdString(image), "sh", "-c", QString::fromStdString(script)});
    return other.waitForStarted() && WaitFor([&] { return std::filesystem::exists(ready); });
}

void WorkTest::SetUp()
{
    EmptyTrash();
}

void WorkTest::TearDown()
{
    if (frame != nullptr) {
        frame->close();
        frame.reset();
    }
    EmptyTrash();
}

void WorkTest::Open(const std::string& folder, bool waitForRead)
{
    // Any earlier frame is replaced. The settings are fixed for every test, and a test changes
    // them only after Open.
    frame = std::make_unique<WorkFrame>(&prompts, &dialogs);
    frame->Settings().startFolder = folder;
    frame->Settings().columns = {{Key("/Exif/Image/Make"), 90}, {Key("/Exif/Image/Artist"), 90}};
    frame->Settings().options.bRecycleOriginal = 1;
    frame->Settings().options.bCreateThumbnail = 0;
    frame->Settings().options.bOneFileExchange = 0;
    frame->Settings().exportTemplate = {};
    frame->resize(900, 600);
    frame->show();
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
    if (!waitForRead) {
        return;
    }
    // Reading is taken as done only when the first status pane shows the expected text and the
    // folder reader has also stopped.
    ASSERT_TRUE(WaitFor([this] {
        return frame->StatusPane(0)->text() == QString::fromUtf8("Готово ") && !frame->FolderReader().IsRunning();
    }));
}

void WorkTest::Select(const std::vector<int>& rows, int current)
{
    CFileListView& list = *frame->FileList();
    QItemSelectionModel* selection = list.selectionModel();
    // Making a row current with NoUpdate does not select it, so the selection afterwards is
    // exactly `rows`.
    selection->setCurrentIndex(list.Model()->index(current, 0), QItemSelectionModel::NoUpdate);
    selection->clearSelection();
    for (const int row : rows) {
        selection->select(list.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void WorkTest::EditArtist(const char* artist)
{
    // The stored lambda keeps the `artist` pointer, so the text must outlive the sheet's run. A
    // failed ASSERT returns only from the lambda.
    dialogs.edit = [this, artist](CMainFrame& f) {
        ASSERT_TRUE(f.EditCopy()->SetValueFromText(Key("/Exif/Image/Artist"), artist));
    };
}

bool WorkTest::Run(const std::function<void()>& start)
{
    start();
    // Returns false if the worker is still running after 60 s.
    return WaitFor([this] { return !frame->CommandWorker().IsRunning(); });
}

std::string WorkTest::Log() const
{
    CProgressDialog* progress = frame->GetProgressDialog(false);
    return progress != nullptr ? progress->LogText().toStdString() : std::string();
}

std::vector<int> WorkTest::SelectedRows() const
{
    return frame->FileList()->SelectedRows();
}

std::string WorkTest::RowPath(int row) const
{
    return frame->FileList()->Model()->GetRow(row)->path;
}

// Once a frame exists its own registry is used; otherwise the global server is used. With neither,
// the key is 0.
ZEVUza::TagKey WorkTest::Key(const char* path) const
{
    const ZEVUza::CTagsRegistryServer* server =
        frame != nullptr ? &frame->Registry() : ZEVUza::CTagsRegistryServer::GetServer();
    return server != nullptr ? server->GetTagKey(path) : 0;
}

} // namespace worktest

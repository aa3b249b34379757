/*
 * Implements the exchange tests' harness. The dialog seam records each file request and answers it
 * with `answer`. The fixture builds three JPEGs and opens a frame over them with fixed settings.
 * Free helpers run shell commands and Python readers whose JSON output becomes plain structs.
 * SetUp must run before Open, and Open before SelectAll, SelectRows, SelectNone, Log or
 * UseTemplate, since those dereference `frame`.
 */
#include "OneFileTestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include "metadata/exchange/ImiExchange.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"

namespace exchangetest {

const char* const kArtist = "Smith, O'Neil \"Q\"\nИванов";

bool Dialogs::ChooseOpenFile(QWidget*, const FileDialogRequest& request, QString& path)
{
    // The request is recorded before the answer is checked, so a test can count the dialogs shown
    // even when it answered with Cancel.
    requests.push_back({false, request});
    path = answer;
    return !answer.isEmpty();
}

bool Dialogs::ChooseSaveFile(QWidget*, const FileDialogRequest& request, QString& path)
{
    requests.push_back({true, request});
    path = answer;
    return !answer.isEmpty();
}

void OneFileTest::SetUp()
{
    // The trash is emptied at both ends because Open turns on recycling of originals, so one
    // test's recycled files never reach the next.
    worktest::EmptyTrash();
    folder = guitest::ScratchDir("images");
    out = guitest::ScratchDir("exchange");
    std::string error;
    ASSERT_TRUE(guitest::MakeJpeg(Path("a.jpg"), 64, 48, {{"Exif.Image.Make", "Canon"}, {"Exif.Image.Artist", kArtist}},
                                  {{"Iptc.Application2.City", "Minsk"}}, {}, &error))
        << error;
    ASSERT_TRUE(guitest::MakeJpeg(Path("b.jpg"), 64, 48, {{"Exif.Image.Make", "Nikon"}}, {}, {}, &error)) << error;
    // ExifTool rewrites b.jpg in place after MakeJpeg made it, adding the three Keywords as
    // repeated IPTC entries.
    Shell("exiftool -q -overwrite_original -IPTC:Keywords=a -IPTC:Keywords=b -IPTC:Keywords=c "
          + testsupport::ShellQuote(Path("b.jpg")));
    // The space and the percent sign in this name cover paths that need quoting in shell, SQL and
    // file-name handling.
    ASSERT_TRUE(guitest::MakeJpeg(Path("c 100%.jpg"), 64, 48, {{"Exif.Image.Make", "Pentax"}}, {}, {}, &error))
        << error;
}

void OneFileTest::TearDown()
{
    // `frame` is null when a test never called Open.
    if (frame != nullptr) {
        frame->close();
        frame.reset();
    }
    worktest::EmptyTrash();
}

void OneFileTest::Open()
{
    // The frame gets the fixture's prompts and dialogs, so every file dialog it opens is answered
    // from `dialogs`.
    frame = std::make_unique<Frame>(&prompts, &dialogs);
    frame->Settings().startFolder = folder;
    // Settings are fixed before show: Make and Artist columns, recycling on, no thumbnails,
    // one-file exchange on, no tag names in the first sheet row, and an empty template. Every test
    // therefore starts from the same export form until UseTemplate changes it.
    frame->Settings().columns = {{Key("/Exif/Image/Make"), 90}, {Key("/Exif/Image/Artist"), 90}};
    frame->Settings().options.bRecycleOriginal = 1;
    frame->Settings().options.bCreateThumbnail = 0;
    frame->Settings().options.bOneFileExchange = 1;
    frame->Settings().options.bExcelTagNamesInFirstRow = 0;
    frame->Settings().exportTemplate = {};
    frame->resize(900, 600);
    frame->show();
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
    // Waits for the ready text and for the folder reader to stop, so all three images are rows
    // before SelectAll runs.
    ASSERT_TRUE(worktest::WaitFor([this] {
        return frame->StatusPane(0)->text() == QString::fromUtf8("Готово ") && !frame->FolderReader().IsRunning();
    }));
    ASSERT_GE(frame->FileList()->Model()->rowCount(), 3);
    SelectAll();
}

void OneFileTest::SelectAll()
{
    CFileListView& list = *frame->FileList();
    list.selectAll();
}

void OneFileTest::SelectRows(const std::vector<int>& rows)
{
    CFileListView& list = *frame->FileList();
    list.selectionModel()->clearSelection();
    for (const int row : rows) {
        list.selectionModel()->select(list.Model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void OneFileTest::SelectNone()
{
    frame->FileList()->selectionModel()->clearSelection();
}

std::string OneFileTest::Log() const
{
    // When no progress dialog is returned, the log is the empty string.
    CProgressDialog* progress = frame->GetProgressDialog(false);
    return progress != nullptr ? progress->LogText().toStdString() : std::string();
}

ZEVUza::TagKey OneFileTest::Key(const char* path) const
{
    // Once a frame exists its registry gives the key; before that the global server does; with
    // neither the key is 0.
    const ZEVUza::CTagsRegistryServer* server =
        frame != nullptr ? &frame->Registry() : ZEVUza::CTagsRegistryServer::GetServer();
    return server != nullptr ? server->GetTagKey(path) : 0;
}

void OneFileTest::UseTemplate(const std::vector<const char*>& paths)
{
    // The keys are cleared first, so each call replaces the template's keys in the order given
    // instead of appending.
    frame->Settings().exportTemplate.keys.clear();
    for (const char* path : paths) {
        frame->Settings().exportTemplate.keys.push_back(Key(path));
    }
    frame->Settings().exportTemplate.useTemplate = 1;
}

std::string Shell(const std::string& command)
{
    const testsupport::ShellResult result = testsupport::RunShell(command);
    // EXPECT rather than ASSERT: a nonzero status fails the test but still returns the output, so
    // the caller keeps running.
    EXPECT_EQ(result.status, 0) << command << "\n" << result.out;
    return result.out;
}

namespace {

QJsonDocument Python(const std::string& script, const std::string& path)
{
    // Each call overwrites the same script file, so ReadXml and ReadSheet share one path.
    const std::string scriptPath = guitest::TestRoot() + "/oracle.py";
    std::ofstream(scriptPath) << script;
    const std::string output =
        Shell("/usr/bin/python3 " + testsupport::ShellQuote(scriptPath) + " " + testsupport::ShellQuote(path));
    // Output that is not JSON gives a null document, whose empty object makes the readers return
    // empty structs.
    return QJsonDocument::fromJson(QByteArray::fromStdString(output));
}

} // namespace

XmlRead ReadXml(const std::string& path)
{
    // For each element child of the root, the script lists its element children as [tag, value].
    // The text of the first child with that name is used, or '' when there is none.
    static const char* const script = R"(import sys, json
from xml.dom import minidom
def text(e, name):
    found = [c for c in e.childNodes if c.nodeType == 1 and c.tagName == name]
    return ''.join(n.data for n in found[0].childNodes if n.nodeType == 3) if found else ''
root = minidom.parse(sys.argv[1]).documentElement
children = [c for c in root.childNodes if c.nodeType == 1]
print(json.dumps({'root': root.tagName, 'children': [c.tagName for c in children],
  'groups': [[[text(p, 'tag'), text(p, 'value')] for p in g.childNodes if p.nodeType == 1] for g in children]}))
)";
    const QJsonObject object = Python(script, path).object();
    XmlRead read;
    read.root = object["root"].toString().toStdString();
    for (const QJsonValue& child : object["children"].toArray()) {
        read.children.push_back(child.toString().toStdString());
    }
    for (const QJsonValue& group : object["groups"].toArray()) {
        read.groups.emplace_back();
        for (const QJsonValue& pair : group.toArray()) {
            read.groups.back().push_back(
                {pair.toArray()[0].toString().toStdString(), pair.toArray()[1].toString().toStdString()});
        }
    }
    return read;
}

SheetRead ReadSheet(const std::string& path)
{
    // Every cell goes through str(), and xlrd returns numbers as floats, so a number cell 100
    // reads as "100.0".
    static const char* const script = R"(import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
print(json.dumps({'name': sheet.name, 'rows': [[str(c.value) for c in sheet.row(r)] for r in range(sheet.nrows)]}))
)";
    const QJsonObject object = Python(script, path).object();
    SheetRead read;
    read.name = object["name"].toString().toStdString();
    for (const QJsonValue& row : object["rows"].toArray()) {
        read.rows.emplace_back();
        for (const QJsonValue& cell : row.toArray()) {
            read.rows.back().push_back(cell.toString().toStdString());
        }
    }
    return read;
}

void WriteWorkbook(const std::string& path, const std::vector<std::vector<std::string>>& rows)
{
    ZEVUza::CExcelWorkbookWriter workbook;
    std::string message;
    ASSERT_EQ(workbook.Open(path, &message), S_OK) << message;
    std::string columns;
    // `rows` must not be empty; each name in rows[0] becomes a TEXT column through SqlName.
    for (const std::string& name : rows[0]) {
        columns += (columns.empty() ? "" : ", ") + ZEVUza::SqlName(name) + " TEXT";
    }
    ASSERT_TRUE(workbook.Execute("CREATE TABLE Zandrel (" + columns + ")", &message)) << message;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::string values;
        for (const std::string& cell : rows[r]) {
            // Each cell is passed through SqlText and wrapped in single quotes. For example, a row
            // {"x", "y"} gives VALUES ('x', 'y').
            values += (values.empty() ? "'" : ", '") + ZEVUza::SqlText(cell) + "'";
        }
        ASSERT_TRUE(workbook.Execute("INSERT INTO Zandrel VALUES (" + values + ")", &message)) << message;
    }
    ASSERT_EQ(workbook.Commit(&message), S_OK) << message;
}

FileStamp Stamp(const std::string& path)
{
    // The result of stat is ignored. `st` starts zeroed, so a missing file gives mtime 0.
    // Otherwise 2 seconds and 5 nanoseconds give 2000000005.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {ReadFile(path), static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

} // namespace exchangetest

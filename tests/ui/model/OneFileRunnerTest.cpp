// The runs of the one-file exchange without a window: what the sink hears
// of each export and import (start, a line per image, failures, the end),
// the files they write, and which images an import rewrites, on real JPEGs
// checked by the exiv2 tool.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include "dictionary/StandardRegistry.h"
#include "metadata/ImageSave.h"
#include "metadata/ImiResults.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Oracles.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/FileWork.h"
#include "ui/model/OneFileRunner.h"

using namespace ZEVUza;

namespace {

std::string S(unsigned id)
{
    return LoadResString(id);
}

// Records what the run tells, one event a line; rewrites with the image's
// safe save (the old file deleted) unless told to fail.
class Sink final : public OneFileRunner::ISink {
public:
    void Start(int count, int code) override { Note("start " + std::to_string(count) + " " + std::to_string(code)); }
    void ShowProgress() override { Note("show"); }
    void SetProgressText(const std::string&) override {}
    void AppendLog(const std::string& text) override { log += text; }
    void StepProgress() override { ++steps; }
    void BetweenImages() override {}
    void NoteFailure(HRESULT hr, const std::string& message) override
    {
        Note("failure " + HResultHex(hr) + " " + message);
    }
    void ImageExported() override { Note("exported"); }
    void NoteUneditable(const std::string& tag) override { Note("uneditable " + tag); }
    int ListRowOf(const std::string& path) override
    {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == path) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    SafeReplace::Result Rewrite(CImiImage& image) override
    {
        Note("rewrite " + image.GetPath());
        if (FAILED(rewriteFault)) {
            SafeReplace::Result result;
            result.hr = rewriteFault;
            result.message = "stopped by the test";
            return result;
        }
        ImageSaveOptions options;
        options.oldFile = SafeReplace::OldFile::Delete;
        return SaveImageFile(image, options);
    }
    void FileRewritten(int row, const std::string& path) override
    {
        Note("rewritten " + std::to_string(row) + " " + path);
    }
    void FileUnchanged() override { Note("unchanged"); }
    void ValuesNotSet(std::size_t count) override { Note("not set " + std::to_string(count)); }
    void FileNotWritten() override { Note("not written"); }
    void ShowMessage(const std::string& text) override { Note("message " + text); }
    void End(HRESULT result, const std::string& message, int code) override
    {
        Note("end " + HResultHex(result) + " " + std::to_string(code) + (message.empty() ? "" : " " + message));
    }

    void Note(const std::string& event) { events.push_back(event); }

    std::vector<std::string> events;
    std::string log;
    int steps = 0;
    // The file list: a path's row is its index.
    std::vector<std::string> list;
    HRESULT rewriteFault = S_OK;
};

class OneFileRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guitest::MakeJpeg(a, 16, 8, {{"Exif.Image.Make", "Canon"}}, {{"Iptc.Application2.City", "Minsk"}}));
        ASSERT_TRUE(guitest::MakeJpeg(b, 16, 8, {{"Exif.Image.Make", "Nikon"}}));
        ASSERT_TRUE(testsupport::WriteFile(bad, "no picture at all"));
        sink.list = {a, b, bad};
    }
    OneFileRunner::CRunner Runner(const std::string& exportPath, const std::string& importPath = {})
    {
        OneFileRunner::Inputs inputs;
        inputs.exportPath = exportPath;
        inputs.importPath = importPath;
        inputs.paths = {a, bad, b};
        return OneFileRunner::CRunner(*registry, std::move(inputs), sink);
    }
    std::string Make(const std::string& path)
    {
        const auto listing = testsupport::ExivToolListings({path}).at(path);
        const auto found = listing.find("Exif.Image.Make");
        return found == listing.end() ? std::string() : found->second.at(0).value;
    }
    std::string Line(const std::string& path, bool ok, const std::string& reason = {}) const
    {
        return path + (ok ? S(ResId::IDS_LOG_SUCCESS) : S(ResId::IDS_LOG_FAILURE) + reason) + "\r\n";
    }

    CStandardRegistry registry;
    std::string folder = guitest::ScratchDir("one-file-runner");
    std::string a = folder + "/a.jpg";
    std::string b = folder + "/b.jpg";
    std::string bad = folder + "/bad.jpg";
    Sink sink;
};

} // namespace

// Every image gets its line; one that cannot be read is passed over and is
// the run's result, the others are in the file.
TEST_F(OneFileRunnerTest, ExportsPassOverAnUnreadableImage)
{
    const struct Case {
        const char* name;
        HRESULT (OneFileRunner::CRunner::*run)();
        int code;
    } cases[] = {
        {"export.xml", &OneFileRunner::CRunner::ExportXml, FileWork::kExportXml},
        {"export.txt", &OneFileRunner::CRunner::ExportCsv, FileWork::kExportCsv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink = Sink();
        const std::string target = folder + "/" + c.name;
        OneFileRunner::CRunner runner = Runner(target);
        const HRESULT result = (runner.*c.run)();
        ASSERT_TRUE(FAILED(result));
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(sink.events, (std::vector<std::string>{
                                   "start 3 " + code,
                                   "exported",
                                   "failure " + HResultHex(result) + " " + bad + ": " + ResultText(result),
                                   "exported",
                                   "end 0x00000000 " + code,
                               }));
        EXPECT_EQ(sink.log, Line(a, true) + Line(bad, false, ResultText(result)) + Line(b, true));
        EXPECT_EQ(sink.steps, 3);
        // The file as the imports read it: each readable image's path and Make.
        ParsedImport parsed;
        std::string message;
        ASSERT_EQ(c.code == FileWork::kExportXml ? ReadXmlImport(target, parsed, message, ImportFor::ManyImages)
                                                 : ReadTextImport(target, parsed, message, ImportFor::ManyImages),
                  S_OK)
            << message;
        std::vector<std::string> found;
        for (const ImportedValue& row : parsed.values) {
            if (row.path == "/File/Main/FilePath" || row.path == "/Exif/Image/Make") {
                found.push_back(row.text);
            }
        }
        EXPECT_EQ(found, (std::vector<std::string>{a, "Canon", b, "Nikon"}));
    }
}

// A target that cannot be a file: the XML and text exports end at once and
// leave it; the workbook's is refused with one line and starts no run.
TEST_F(OneFileRunnerTest, ATargetThatIsAFolderIsRefused)
{
    const std::string target = folder + "/a folder";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    EXPECT_EQ(Runner(target).ExportXml(), E_NOT_REGULAR_FILE);
    const std::string why = "Не удаётся записать " + target + ": это папка";
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{
                  "start 3 " + std::to_string(FileWork::kExportXml),
                  "failure " + HResultHex(E_NOT_REGULAR_FILE) + " " + why,
                  "end " + HResultHex(E_NOT_REGULAR_FILE) + " " + std::to_string(FileWork::kExportXml) + " " + why,
              }));
    EXPECT_EQ(sink.log, "");

    sink = Sink();
    EXPECT_EQ(Runner(target).ExportExcel(), E_IMI_FILE_LOCKED);
    EXPECT_EQ(sink.events, std::vector<std::string>{"show"});
    EXPECT_EQ(sink.log,
              "Ошибка(0x80040905): " + S(ResId::IDS_FILE_LOCKED) + target + S(ResId::IDS_FILE_LOCKED_END) + "\r\n");
}

// A text with a NUL byte inside: the XML file carries it as base64, the
// text file has no form for it and names it on the image's line, counted,
// the run not a success; every other value is in the file.
TEST_F(OneFileRunnerTest, AValueTheFileCannotCarryIsNamedOnItsImagesLine)
{
    const std::string city("a\0b", 3);
    testsupport::EditWithExiv2(a, [&](Exiv2::Image& image) {
        Exiv2::DataValue value(Exiv2::undefined);
        value.read(reinterpret_cast<const Exiv2::byte*>(city.data()), 3, Exiv2::bigEndian);
        image.iptcData()["Iptc.Application2.City"].setValue(&value);
    });
    const std::string csv = folder + "/nul.txt";
    OneFileRunner::CRunner runner = Runner(csv);
    // The run's result is the unreadable image's failure.
    const HRESULT result = runner.ExportCsv();
    EXPECT_TRUE(FAILED(result));
    const std::vector<ImportRefusal> leftOut{{"/Iptc/Application/City", 0, S(ResId::IDS_EXPORT_NUL_IN_TEXT)}};
    EXPECT_EQ(sink.log, a + S(ResId::IDS_LOG_FAILURE) + FileWork::RefusalsText(leftOut) + "\r\n"
                            + Line(bad, false, ResultText(result)) + Line(b, true))
        << sink.log;
    EXPECT_NE(std::find(sink.events.begin(), sink.events.end(), "not set 1"), sink.events.end());
    ParsedImport parsed;
    std::string message;
    ASSERT_EQ(ReadTextImport(csv, parsed, message, ImportFor::ManyImages), S_OK) << message;
    for (const ImportedValue& row : parsed.values) {
        EXPECT_NE(row.path, "/Iptc/Application/City");
    }

    sink = Sink();
    const std::string xml = folder + "/nul.xml";
    OneFileRunner::CRunner xmlRunner = Runner(xml);
    xmlRunner.ExportXml();
    EXPECT_EQ(sink.log.find(S(ResId::IDS_EXPORT_NUL_IN_TEXT)), std::string::npos) << sink.log;
    ASSERT_EQ(ReadXmlImport(xml, parsed, message, ImportFor::ManyImages), S_OK) << message;
    const auto it = std::find_if(parsed.values.begin(), parsed.values.end(),
                                 [](const ImportedValue& row) { return row.path == "/Iptc/Application/City"; });
    ASSERT_NE(it, parsed.values.end());
    EXPECT_EQ(it->text, city);
}

// An export changed in one value and imported again: only that image is
// rewritten (and its row told), the other keeps its bytes; an image the
// list does not show is not opened.
TEST_F(OneFileRunnerTest, AnImportRewritesOnlyTheChangedImagesTheListShows)
{
    const std::string file = folder + "/round.txt";
    ASSERT_TRUE(FAILED(Runner(file).ExportCsv()));
    std::string text = testsupport::ReadFile(file);
    const std::size_t at = text.find("Canon");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 5, "Leica");
    ASSERT_TRUE(testsupport::WriteFile(file, text));
    const std::string bBefore = testsupport::ReadFile(b);

    sink = Sink();
    sink.list = {b, a};
    EXPECT_EQ(Runner({}, file).ImportCsv(), S_OK) << sink.log;
    const std::string code = std::to_string(FileWork::kImportCsv);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"start 2 " + code, "rewrite " + a, "rewritten 1 " + a, "unchanged",
                                                     "end 0x00000000 " + code}));
    // The image left as it was says so.
    const std::string bUnchanged = b + S(ResId::IDS_LOG_UNCHANGED) + "\r\n";
    EXPECT_EQ(sink.log, Line(a, true) + bUnchanged);
    EXPECT_EQ(Make(a), "Leica");
    EXPECT_EQ(testsupport::ReadFile(b), bBefore);

    // Changed again, with `a` not in the list: its section is refused.
    text.replace(at, 5, "Sigma");
    ASSERT_TRUE(testsupport::WriteFile(file, text));
    sink = Sink();
    sink.list = {b};
    EXPECT_EQ(Runner({}, file).ImportCsv(), E_IMI_FILE_OPEN_FAILED);
    EXPECT_EQ(sink.log,
              S(ResId::IDS_FILE_NOT_FOUND) + "\r\n" + a + S(ResId::IDS_FILE_NOT_FOUND_END) + "\r\n" + bUnchanged);
    EXPECT_EQ(Make(a), "Leica");
}

// A rewrite that fails is that image's failure, with its text in the log;
// the run goes on with the next image and ends with the first failure.
TEST_F(OneFileRunnerTest, AFailedRewriteIsTheImagesFailure)
{
    const std::string file = folder + "/in.txt";
    ASSERT_TRUE(testsupport::WriteFile(file, "/File/Main/FilePath," + a
                                                 + "\r\n/Exif/Image/Make,Leica\r\n\r\n"
                                                   "/File/Main/FilePath,"
                                                 + b + "\r\n/Exif/Image/Make,Sigma\r\n"));
    sink.rewriteFault = E_FILE_CHANGED;
    EXPECT_EQ(Runner({}, file).ImportCsv(), E_FILE_CHANGED);
    const std::string code = std::to_string(FileWork::kImportCsv);
    EXPECT_EQ(sink.events, (std::vector<std::string>{
                               "start 2 " + code,
                               "rewrite " + a,
                               "failure " + HResultHex(E_FILE_CHANGED) + " " + a + ": stopped by the test",
                               "not written",
                               "rewrite " + b,
                               "failure " + HResultHex(E_FILE_CHANGED) + " " + b + ": stopped by the test",
                               "not written",
                               "end 0x00000000 " + code,
                           }));
    EXPECT_EQ(sink.log, Line(a, false, "stopped by the test") + Line(b, false, "stopped by the test"));
    EXPECT_EQ(Make(a), "Canon");
}

// An import file that cannot be read or names no image: one line for the
// file and the end, no image opened.
TEST_F(OneFileRunnerTest, AnImportFileWithoutImagesEndsTheRunAtOnce)
{
    const std::string none = folder + "/none.txt";
    ASSERT_TRUE(testsupport::WriteFile(none, "/Exif/Image/Make,Leica\r\n"));
    const struct Case {
        std::string file;
        HRESULT result;
        std::string why;
    } cases[] = {
        {none, E_IMI_BAD_FORMAT, "Не удаётся прочитать " + none + ": в нём не названо ни одного изображения"},
        {folder + "/missing.txt", E_IMI_FILE_OPEN_FAILED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        sink = Sink();
        EXPECT_EQ(Runner({}, c.file).ImportCsv(), c.result);
        ASSERT_EQ(sink.events.size(), 3u);
        EXPECT_EQ(sink.events[0], "start 0 " + std::to_string(FileWork::kImportCsv));
        EXPECT_EQ(sink.events[2].rfind("end " + HResultHex(c.result), 0), 0u) << sink.events[2];
        EXPECT_EQ(sink.log.rfind(c.file + S(ResId::IDS_LOG_FAILURE), 0), 0u) << sink.log;
        if (!c.why.empty()) {
            EXPECT_EQ(sink.log, c.file + S(ResId::IDS_LOG_FAILURE) + c.why + "\r\n");
        }
    }
    EXPECT_EQ(Make(a), "Canon");
}

// What stands before the first image's path belongs to no image: it is
// named under the import file, with its lines, counted among the values
// not set, and the images after it are done as always.
TEST_F(OneFileRunnerTest, ValuesBeforeTheFirstImageAreNamedUnderTheImportFile)
{
    const std::string file = folder + "/before.txt";
    ASSERT_TRUE(testsupport::WriteFile(file, "/Exif/Image/Artist,Nobody\r\n/Exif/Image/Copyright,Nobody\r\n\r\n"
                                             "/File/Main/FilePath,"
                                                 + a + "\r\n/Exif/Image/Make,Leica\r\n"));
    EXPECT_EQ(Runner({}, file).ImportCsv(), E_IMI_WRITE_NOT_SUPPORTED);
    const std::string why = S(ResId::IDS_IMPORT_SKIP_NO_IMAGE);
    EXPECT_EQ(sink.log, file + S(ResId::IDS_LOG_FAILURE) + "не записано значений: 2\r\n  строка 1: /Exif/Image/Artist: "
                            + why + "\r\n  строка 2: /Exif/Image/Copyright: " + why + "\r\n" + Line(a, true));
    const std::string code = std::to_string(FileWork::kImportCsv);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"start 1 " + code, "not set 2", "rewrite " + a, "rewritten 0 " + a,
                                                     "end 0x00000000 " + code}));
    EXPECT_EQ(Make(a), "Leica");
}

// The property pane's value editors judged as their user judges them: a copy
// of a real camera file (and a TIFF) in a folder, the window open on it, a
// double-click on the tag in the pane, the real editor typed into and its OK
// clicked, the run through the command worker, and the file read afterwards
// by the exiv2 tool. Each typed text is stored as the exact pair it names or
// refused with the Russian form; an OK with nothing changed writes nothing.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "metadata/TagsRegistry.h"
#include "platform/Trash.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Files.h"
#include "tests/support/Oracles.h"
#include "tests/ui/editors/EditorsTestSupport.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/editors/ValueEditorDlg.h"
#include "ui/editors/ValueEditors.h"
#include "ui/frame/MainFrame.h"
#include "ui/model/FileListModel.h"

#include "ui/panes/PropertyListDialog.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/folders/FileListView.h"
#include "ui/widgets/PropertyListCtrl.h"

namespace {

namespace fs = std::filesystem;
using namespace ZEVUza;

constexpr char kCanon[] = "images/jpeg/canon_powershot_a80.jpg";
constexpr char kTiff[] = "images/tiff/minimal_valid_with_exif.tiff";

// The frame's dialogs: the value editor is the program's own, shown (never
// run modally) and driven by the test's `drive`, which types and clicks.
// Everything else is Cancel.
class DrivenDialogs final : public IFrameDialogs {
public:
    explicit DrivenDialogs(IFramePrompts& prompts) : m_prompts(prompts) {}

    bool RunOptions(CMainFrame&, int) override { return false; }
    bool RunEditSheet(CMainFrame&) override { return false; }
    bool RunValueEditor(CMainFrame& frame, std::uint32_t key, int repeatIndex) override
    {
        ++editors;
        std::unique_ptr<CValueEditorDlg> editor =
            CreateValueEditor(key, frame.EditCopy().Get(), repeatIndex, m_prompts, &frame);
        if (!editor || !editor->IsReady() || !drive) {
            return false;
        }
        editor->show();
        drive(*editor);
        // A refused OK leaves the editor open: the user gives up.
        if (editor->isVisible()) {
            editortest::Click(editor.get(), ResId::IDCANCEL);
        }
        return editor->result() == QDialog::Accepted;
    }
    bool EditDateTime(QWidget*, IFramePrompts&, const CImiVar*, CImiVarPtr&) override { return false; }
    bool EditGpsCoord(QWidget*, IFramePrompts&, const CImiVar*, CImiVarPtr&) override { return false; }
    bool ChooseOpenFile(QWidget*, const FileDialogRequest&, QString&) override { return false; }
    bool ChooseSaveFile(QWidget*, const FileDialogRequest&, QString&) override { return false; }

    std::function<void(CValueEditorDlg&)> drive;
    int editors = 0;

private:
    IFramePrompts& m_prompts;
};

bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 6000 && !done(); ++i) {
        QTest::qWait(10);
    }
    return done();
}

std::vector<std::string> TrashEntries()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Trash::HomeTrashDir() + "/files", ec)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The value exiv2's tool reads for the key, as stored ("123456789/100").
std::string Exiv2Value(const std::string& file, const std::string& key)
{
    std::string out = testsupport::Capture("exiv2 -q -Pv -K " + testsupport::ShellQuote(key) + " "
                                           + testsupport::ShellQuote(file) + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// The window over a folder holding one copy of a test file (changed first
// by the exiv2 tool's `-M` commands), shown in the pane.
struct PaneWindow {
    editortest::RecordingPrompts prompts;
    DrivenDialogs dialogs{prompts};
    std::unique_ptr<CMainFrame> frame;
    std::string file;
    std::string other;

    // `damagePacket`: the Xmp packet in the file made unreadable (a byte of
    // its markup changed in place). `second`: a second copy, "second.jpg",
    // changed by these commands, selected too (the first stays focused).
    PaneWindow(const std::string& name, const std::string& fixture, const std::vector<std::string>& modify,
               bool damagePacket = false, const std::vector<std::string>* second = nullptr)
    {
        std::error_code ec;
        fs::remove_all(Trash::HomeTrashDir(), ec);
        const std::string folder = guitest::ScratchDir("pane-truth-" + name);
        file = folder + "/" + fs::path(fixture).filename().string();
        fs::copy_file(testsupport::FixturePath(fixture), file, fs::copy_options::overwrite_existing);
        for (const std::string& command : modify) {
            const testsupport::ShellResult made = testsupport::RunShell("exiv2 -q -M" + testsupport::ShellQuote(command)
                                                                        + " " + testsupport::ShellQuote(file));
            EXPECT_EQ(made.status, 0) << command;
        }
        if (damagePacket) {
            std::string bytes = testsupport::ReadFile(file);
            const std::size_t at = bytes.find("<x:xmpmeta");
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos) {
                bytes.replace(at + 10, 3, "<<<");
                EXPECT_TRUE(testsupport::WriteFile(file, bytes));
            }
        }
        if (second != nullptr) {
            other = folder + "/second.jpg";
            fs::copy_file(testsupport::FixturePath(fixture), other, fs::copy_options::overwrite_existing);
            for (const std::string& command : *second) {
                EXPECT_EQ(testsupport::RunShell("exiv2 -q -M" + testsupport::ShellQuote(command) + " "
                                                + testsupport::ShellQuote(other))
                              .status,
                          0)
                    << command;
            }
        }
        frame = std::make_unique<CMainFrame>(&prompts, &dialogs);
        frame->Settings().startFolder = folder;
        frame->Settings().options.bRecycleOriginal = 1;
        frame->Settings().options.bCreateThumbnail = 0;
        frame->Settings().options.bShowHiddenTags = 1;
        frame->Settings().options.bShowSelectedTagsOnly = 0;
        frame->Settings().options.nLastGroupTab = kFamilyExif;
        frame->resize(900, 600);
        frame->show();
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame.get());
        EXPECT_TRUE(WaitFor([this] {
            return frame->StatusPane(0)->text() == QString::fromUtf8("Готово ") && !frame->FolderReader().IsRunning();
        }));
        CFileListView& list = *frame->FileList();
        EXPECT_EQ(list.Model()->rowCount(), second != nullptr ? 2 : 1);
        QItemSelectionModel* selection = list.selectionModel();
        selection->clearSelection();
        for (int row = 0; row < list.Model()->rowCount(); ++row) {
            selection->select(list.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (list.Model()->GetRow(row)->path == file) {
                selection->setCurrentIndex(list.Model()->index(row, 0), QItemSelectionModel::NoUpdate);
            }
        }
        frame->ShowFileProperties(file);
    }
    ~PaneWindow()
    {
        frame->close();
        frame.reset();
        std::error_code ec;
        fs::remove_all(Trash::HomeTrashDir(), ec);
    }

    // Double-clicks the tag's item in the pane and waits for the run it
    // starts, if any. False when the pane shows no such item.
    bool DoubleClick(const std::string& path)
    {
        const TagKey key = frame->Registry().GetTagKey(path);
        CPropertyListCtrl* list = frame->PropertyPane()->List();
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetItem(i)->GetKind() != IProperty::kCategory && list->GetItemData(i) == key) {
                list->SetCurSel(i);
                emit list->itemDoubleClicked(i);
                return WaitFor([this] { return !frame->CommandWorker().IsRunning(); });
            }
        }
        return false;
    }

    std::string Log() const
    {
        CProgressDialog* progress = frame->GetProgressDialog(false);
        return progress != nullptr ? progress->LogText().toStdString() : std::string();
    }
};

// Types `text` into the edit as the user does, key by key; a letter that
// has no key of its own on the test's keyboard (Cyrillic) comes with its
// text alone, as an input method gives it.
void Type(QLineEdit* edit, const QString& text)
{
    editortest::TypeInto(edit, QString());
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(edit, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A text typed into the editor of one tag (null: OK on the text as shown)
// and what became of it: the value the exiv2 tool reads afterwards, or the
// warning the editor refused the text with (the file then byte for byte
// as it was, nothing in the Trash, no run).
struct TypedCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> modify;
    const char* tag;
    const char* exivKey;
    const char* shown;
    const char* typed;
    const char* stored;  // null: nothing written
    const char* refusal; // the warning; null when none
};

const char kFormOne[] = "ожидается десятичное число или дробь n/d из целых чисел от 0 до 4294967295, например 2,8 "
                        "или 28/10";
const char kFormSigned[] = "ожидается десятичное число или дробь n/d из целых чисел от -2147483648 до 2147483647, "
                           "например 2,8 или 28/10";

std::string Refused(const std::string& text, const std::string& form)
{
    return "значение \"" + text + "\" не подходит тегу: " + form;
}

const std::string kRefusedPyat = Refused("пять", kFormOne);
const std::string kRefusedEmpty = Refused("", kFormOne);
const std::string kRefusedTwo = Refused("4 5.6", kFormOne);
const std::string kRefusedHuge = Refused("4294967296", kFormOne);
const std::string kRefusedTiny = Refused("0.00000000001", kFormOne);
const std::string kRefusedNegative = Refused("-2", kFormOne);
const std::string kRefusedLetters = Refused("3OO", kFormOne);
const std::string kRefusedBigSigned = Refused("-3000000000", kFormSigned);
const std::string kRefusedInteger = "значение \"-1\" не подходит тегу: ожидается целое число от 0 до 4294967295";
const std::string kRefusedTime =
    "значение \"10:20:3x\" не подходит тегу: ожидается время ЧЧ:ММ:СС, секунды можно с дробью, например 14:30:15,25";
const std::string kRefusedOffset =
    "/Exif/MakerNote/Offset: тег хранит положение или размер данных в файле; запись вычисляет его заново; задать "
    "его нельзя";

const std::string kRefusedPacket = "/Exif/Image/XMLPacket: тег хранит блок XMP файла целиком; запись пишет его из "
                                   "свойств XMP; задать его нельзя";

const std::vector<std::string> kBrightness = {"set Exif.Photo.BrightnessValue SRational -1/3"};
const std::vector<std::string> kTiffFNumber = {"set Exif.Photo.FNumber Rational 28/10"};
const std::vector<std::string> kGps = {
    "set Exif.GPSInfo.GPSLongitudeRef Ascii E", "set Exif.GPSInfo.GPSLongitude Rational 37/1 30/1 0/1",
    "set Exif.GPSInfo.GPSLatitudeRef Ascii N", "set Exif.GPSInfo.GPSLatitude Rational 55/1 45/1 213456/10000",
    "set Exif.GPSInfo.GPSTimeStamp Rational 10/1 20/1 31/1"};

const TypedCase kRationalTyped[] = {
    // The rational editor: decimals as their exact pairs, n/d as typed.
    {"XResolution16777217",
     kCanon,
     {},
     "/Exif/Image/XResolution",
     "Exif.Image.XResolution",
     "180",
     "16777217",
     "16777217/1",
     nullptr},
    {"FNumberDecimal",
     kCanon,
     {},
     "/Exif/Photo/FNumber",
     "Exif.Photo.FNumber",
     "28/10",
     "1234567.89",
     "123456789/100",
     nullptr},
    {"FNumberTiny",
     kCanon,
     {},
     "/Exif/Photo/FNumber",
     "Exif.Photo.FNumber",
     "28/10",
     "0.0000001",
     "1/10000000",
     nullptr},
    {"FNumberLargest",
     kCanon,
     {},
     "/Exif/Photo/FNumber",
     "Exif.Photo.FNumber",
     "28/10",
     "99999999.9",
     "999999999/10",
     nullptr},
};

const TypedCase kRationalOtherForms[] = {
    {"FNumberPairAsTyped", kCanon, {}, "/Exif/Photo/FNumber", "Exif.Photo.FNumber", "28/10", "56/10", "56/10", nullptr},
    {"FNumberDecimalComma", kCanon, {}, "/Exif/Photo/FNumber", "Exif.Photo.FNumber", "28/10", "5,6", "28/5", nullptr},
    {"BrightnessNegative", kCanon, kBrightness, "/Exif/Photo/Brightness", "Exif.Photo.BrightnessValue", "-1/3",
     "-1234567.89", "-123456789/100", nullptr},
    {"ExposureBiasSigned",
     kCanon,
     {},
     "/Exif/Photo/ExposureBias",
     "Exif.Photo.ExposureBiasValue",
     "0/3",
     "-2/3",
     "-2/3",
     nullptr},
    // The TIFF: a pair no decimal gives is shown as stored.
    {"TiffFNumber", kTiff, kTiffFNumber, "/Exif/Photo/FNumber", "Exif.Photo.FNumber", "28/10", "4.5", "9/2", nullptr},
};

const TypedCase kRationalRefused[] = {
    // Refused with the form, never cut or rounded.
    {"FNumberWord",
     kCanon,
     {},
     "/Exif/Photo/FNumber",
     "Exif.Photo.FNumber",
     "28/10",
     "пять",
     nullptr,
     kRefusedPyat.c_str()},
    {"FNumberEmpty",
     kCanon,
     {},
     "/Exif/Photo/FNumber",
     "Exif.Photo.FNumber",
     "28/10",
     "",
     nullptr,
     kRefusedEmpty.c_str()},
    {"FNumberTwoParts",
     kCanon,
     {},
     "/Exif/Photo/FNumber",
     "Exif.Photo.FNumber",
     "28/10",
     "4 5.6",
     nullptr,
     kRefusedTwo.c_str()},
    {"XResolutionPast32Bits",
     kCanon,
     {},
     "/Exif/Image/XResolution",
     "Exif.Image.XResolution",
     "180",
     "4294967296",
     nullptr,
     kRefusedHuge.c_str()},
    {"FNumberNoExactPair",
     kCanon,
     {},
     "/Exif/Photo/FNumber",
     "Exif.Photo.FNumber",
     "28/10",
     "0.00000000001",
     nullptr,
     kRefusedTiny.c_str()},
    {"UnsignedRefusesMinus",
     kCanon,
     {},
     "/Exif/Photo/FNumber",
     "Exif.Photo.FNumber",
     "28/10",
     "-2",
     nullptr,
     kRefusedNegative.c_str()},
    {"SignedPast32Bits", kCanon, kBrightness, "/Exif/Photo/Brightness", "Exif.Photo.BrightnessValue", "-1/3",
     "-3000000000", nullptr, kRefusedBigSigned.c_str()},
    {"TiffResolutionRefused",
     kTiff,
     {},
     "/Exif/Image/XResolution",
     "Exif.Image.XResolution",
     "4294967295/11416916",
     "3OO",
     nullptr,
     kRefusedLetters.c_str()},
};

const TypedCase kOtherTyped[] = {
    // A tag of several parts is shown and edited whole.
    {"GpsLongitudeWhole", kCanon, kGps, "/Exif/Gps/Longitude", "Exif.GPSInfo.GPSLongitude", nullptr, "37 31 0",
     "37/1 31/1 0/1", nullptr},
    {"GpsTimeStampWhole", kCanon, kGps, "/Exif/Gps/TimeStamp", "Exif.GPSInfo.GPSTimeStamp", "10:20:31", "10:20:45",
     "10/1 20/1 45/1", nullptr},
    {"GpsTimeStampRefused", kCanon, kGps, "/Exif/Gps/TimeStamp", "Exif.GPSInfo.GPSTimeStamp", "10:20:31", "10:20:3x",
     nullptr, kRefusedTime.c_str()},
};

const TypedCase kOtherKindsTyped[] = {
    // The integer and text editors.
    {"IntegerShortAsLong",
     kCanon,
     {},
     "/Exif/Photo/PixelXDimension",
     "Exif.Photo.PixelXDimension",
     "2272",
     "2300",
     "2300",
     nullptr},
    {"IntegerRefused",
     kCanon,
     {},
     "/Exif/Photo/PixelXDimension",
     "Exif.Photo.PixelXDimension",
     "2272",
     "-1",
     nullptr,
     kRefusedInteger.c_str()},
    {"Text",
     kCanon,
     {"set Exif.Image.Artist Ascii Ann"},
     "/Exif/Image/Artist",
     "Exif.Image.Artist",
     nullptr,
     "Анна Петрова",
     "Анна Петрова",
     nullptr},
    // A tag the write computes itself: refused with the command line's reason.
    {"MakerNoteOffset",
     kCanon,
     {},
     "/Exif/MakerNote/Offset",
     "Exif.MakerNote.Offset",
     "942",
     "943",
     nullptr,
     kRefusedOffset.c_str()},
    {"TiffXmlPacket",
     kTiff,
     {"set Xmp.dc.title Test"},
     "/Exif/Image/XMLPacket",
     "Exif.Image.XMLPacket",
     nullptr,
     "61",
     nullptr,
     kRefusedPacket.c_str()},
};

void RunTypedCases(const TypedCase* begin, const TypedCase* end)
{
    for (const TypedCase* it = begin; it != end; ++it) {
        const TypedCase& c = *it;
        SCOPED_TRACE(c.name);
        PaneWindow window(c.name, c.fixture, c.modify);
        const std::string before = testsupport::ReadFile(window.file);
        std::string shown;
        window.dialogs.drive = [&](CValueEditorDlg& editor) {
            auto* edit = editor.findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            shown = edit->text().toStdString();
            Type(edit, QString::fromUtf8(c.typed));
            editortest::Click(&editor, ResId::IDOK);
            if (c.refusal != nullptr) {
                EXPECT_TRUE(editor.isVisible()) << "a refused text keeps the editor open";
                guitest::SaveScreenshot(&editor, std::string("pane_truth_") + c.name);
            }
        };
        ASSERT_TRUE(window.DoubleClick(c.tag)) << c.tag;
        EXPECT_EQ(window.dialogs.editors, 1);
        if (c.shown != nullptr) {
            EXPECT_EQ(shown, c.shown);
        }
        if (c.refusal != nullptr) {
            EXPECT_EQ(window.prompts.warnings.empty() ? std::string("<no warning>")
                                                      : window.prompts.warnings.back().text.toStdString(),
                      c.refusal);
            EXPECT_GE(window.prompts.beeps, 1);
        } else {
            EXPECT_TRUE(window.prompts.warnings.empty()) << window.prompts.warnings.front().text.toStdString();
        }
        if (c.stored != nullptr) {
            EXPECT_EQ(Exiv2Value(window.file, c.exivKey), c.stored);
            const std::string log = window.Log();
            EXPECT_TRUE(Contains(log, LoadResString(ResId::IDS_LOG_SUCCESS))) << log;
            EXPECT_EQ(TrashEntries().size(), 1u);
        } else {
            EXPECT_TRUE(testsupport::ReadFile(window.file) == before) << "the file was rewritten";
            EXPECT_TRUE(TrashEntries().empty());
            EXPECT_EQ(window.frame->GetProgressDialog(false), nullptr) << window.Log();
        }
    }
}

TEST(WindowEditorTruth, PaneRationalEditorStoresTheExactPairOfADecimal)
{
    RunTypedCases(std::begin(kRationalTyped), std::end(kRationalTyped));
}

TEST(WindowEditorTruth, PaneRationalEditorStoresPairsCommasAndSigns)
{
    RunTypedCases(std::begin(kRationalOtherForms), std::end(kRationalOtherForms));
}

TEST(WindowEditorTruth, PaneRationalEditorRefusesWithTheForm)
{
    RunTypedCases(std::begin(kRationalRefused), std::end(kRationalRefused));
}

TEST(WindowEditorTruth, PaneEditorsOfTagsOfSeveralParts)
{
    RunTypedCases(std::begin(kOtherTyped), std::end(kOtherTyped));
}

TEST(WindowEditorTruth, PaneIntegerTextAndComputedTags)
{
    RunTypedCases(std::begin(kOtherKindsTyped), std::end(kOtherKindsTyped));
}

// A write that fails says why in the run's log, as the command line does:
// exiv2 keeps a TIFF's resolution as its picture's own; a TIFF whose
// XMLPacket holds no packet exiv2 reads cannot be rewritten.
TEST(WindowEditorTruth, PaneFailedWriteSaysWhy)
{
    const struct {
        const char* name;
        std::vector<std::string> modify;
        bool damagePacket;
        const char* tag;
        const char* typed;
        const char* reason;
    } cases[] = {
        {"TiffResolution",
         {},
         false,
         "/Exif/Image/XResolution",
         "300",
         "не удалось записать изображение: Exif.Image.XResolution сохранён с другим значением"},
        {"TiffPacketUnreadable",
         {"set Xmp.dc.title Test", "set Exif.Image.Artist Ascii Ann"},
         true,
         "/Exif/Image/Artist",
         "Анна",
         "не удалось записать изображение: Exif.Image.XMLPacket не содержит пакета XMP, который exiv2 может "
         "прочитать"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneWindow window(c.name, kTiff, c.modify, c.damagePacket);
        const std::string before = testsupport::ReadFile(window.file);
        window.dialogs.drive = [&](CValueEditorDlg& editor) {
            Type(editor.findChild<QLineEdit*>(), QString::fromUtf8(c.typed));
            editortest::Click(&editor, ResId::IDOK);
        };
        ASSERT_TRUE(window.DoubleClick(c.tag)) << c.tag;
        const std::string log = window.Log();
        EXPECT_TRUE(Contains(log, window.file + LoadResString(ResId::IDS_LOG_FAILURE) + window.file + ": ")) << log;
        EXPECT_TRUE(Contains(log, c.reason)) << log;
        EXPECT_TRUE(testsupport::ReadFile(window.file) == before);
        EXPECT_TRUE(TrashEntries().empty());
    }
}

// OK on what the editor shows, or on the same value typed again, writes
// nothing: the file keeps every byte, nothing goes to the Trash and no run
// starts, whichever editor and whatever the value's form (a pair no decimal
// gives, a coordinate of 30000/1000 minutes, a whole time stamp).
struct UntouchedCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> modify;
    const char* tag;
    const char* retyped; // null: the text as shown
};

void RunUntouchedCases(const std::vector<UntouchedCase>& cases)
{
    for (const UntouchedCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaneWindow window(c.name, c.fixture, c.modify);
        const std::string before = testsupport::ReadFile(window.file);
        window.dialogs.drive = [&](CValueEditorDlg& editor) {
            if (c.retyped != nullptr) {
                Type(editor.findChild<QLineEdit*>(), QString::fromUtf8(c.retyped));
            }
            editortest::Click(&editor, ResId::IDOK);
            EXPECT_FALSE(editor.isVisible());
            EXPECT_EQ(editor.result(), QDialog::Accepted);
        };
        ASSERT_TRUE(window.DoubleClick(c.tag)) << c.tag;
        EXPECT_EQ(window.dialogs.editors, 1);
        EXPECT_TRUE(window.prompts.warnings.empty());
        EXPECT_TRUE(testsupport::ReadFile(window.file) == before) << "the file was rewritten";
        EXPECT_TRUE(TrashEntries().empty());
        EXPECT_EQ(window.frame->GetProgressDialog(false), nullptr) << window.Log();
    }
}

TEST(WindowEditorTruth, PaneOkWithNothingChangedWritesNothingRationals)
{
    RunUntouchedCases({
        {"Rational", kCanon, {}, "/Exif/Image/XResolution", nullptr},
        {"RationalRetyped", kCanon, {}, "/Exif/Image/XResolution", "180.0"},
        {"RationalPairRetyped", kCanon, {}, "/Exif/Photo/FNumber", "28/10"},
        {"SignedThird", kCanon, kBrightness, "/Exif/Photo/Brightness", nullptr},
        {"TiffPair", kTiff, {}, "/Exif/Image/XResolution", nullptr},
    });
}

TEST(WindowEditorTruth, PaneOkWithNothingChangedWritesNothingParts)
{
    RunUntouchedCases({
        {"CoordinateSeconds", kCanon, kGps, "/Exif/Gps/Latitude", nullptr},
        {"CoordinateMinutes",
         kCanon,
         {"set Exif.GPSInfo.GPSLongitude Rational 37/1 30000/1000 0/1"},
         "/Exif/Gps/Longitude",
         nullptr},
        {"CoordinateThird",
         kCanon,
         {"set Exif.GPSInfo.GPSLatitude Rational 18/1 7/1 1/3"},
         "/Exif/Gps/Latitude",
         nullptr},
        {"TimeStamp", kCanon, kGps, "/Exif/Gps/TimeStamp", nullptr},
    });
}

TEST(WindowEditorTruth, PaneOkWithNothingChangedWritesNothingOtherKinds)
{
    RunUntouchedCases({
        {"Integer", kCanon, {}, "/Exif/Photo/PixelXDimension", nullptr},
        {"IntegerRetyped", kCanon, {}, "/Exif/Photo/PixelXDimension", "2272"},
        {"Text", kCanon, {}, "/Exif/Image/Make", nullptr},
        {"Undefined", kCanon, {}, "/Exif/Photo/ExifVersion", nullptr},
        {"Layout", kCanon, {}, "/Exif/MakerNote/Offset", nullptr},
    });
}

// With two files selected, each holding its own value, an OK with nothing
// changed leaves both as they were; a value typed goes to both, exactly.
TEST(WindowEditorTruth, PaneEditorOverTwoFiles)
{
    const std::vector<std::string> otherValue = {"set Exif.Photo.FNumber Rational 56/10"};
    for (const char* typed : {static_cast<const char*>(nullptr), "1234567.89"}) {
        SCOPED_TRACE(typed != nullptr ? typed : "untouched");
        PaneWindow window(typed != nullptr ? "two-typed" : "two-untouched", kCanon, {}, false, &otherValue);
        const std::string first = testsupport::ReadFile(window.file);
        const std::string second = testsupport::ReadFile(window.other);
        window.dialogs.drive = [&](CValueEditorDlg& editor) {
            auto* edit = editor.findChild<QLineEdit*>();
            EXPECT_EQ(edit->text().toStdString(), "28/10");
            if (typed != nullptr) {
                Type(edit, QString::fromUtf8(typed));
            }
            editortest::Click(&editor, ResId::IDOK);
        };
        ASSERT_TRUE(window.DoubleClick("/Exif/Photo/FNumber"));
        if (typed == nullptr) {
            EXPECT_TRUE(testsupport::ReadFile(window.file) == first);
            EXPECT_TRUE(testsupport::ReadFile(window.other) == second);
            EXPECT_TRUE(TrashEntries().empty());
            EXPECT_EQ(window.frame->GetProgressDialog(false), nullptr) << window.Log();
        } else {
            EXPECT_EQ(Exiv2Value(window.file, "Exif.Photo.FNumber"), "123456789/100");
            EXPECT_EQ(Exiv2Value(window.other, "Exif.Photo.FNumber"), "123456789/100");
            EXPECT_EQ(TrashEntries().size(), 2u);
        }
    }
}

// The enumeration editor: the user's choice is stored; the item already
// current, and OK alone, store nothing.
TEST(WindowEditorTruth, PaneEnumStoresTheChoiceOnly)
{
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "choice" : "untouched");
        PaneWindow window(choose ? "enum-choice" : "enum-untouched", kCanon, {});
        const std::string before = testsupport::ReadFile(window.file);
        window.dialogs.drive = [&](CValueEditorDlg& editor) {
            auto* list = editor.findChild<QComboBox*>();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->currentData().toInt(), 1);
            // The current item chosen again.
            emit list->activated(list->currentIndex());
            if (choose) {
                const int six = list->findData(QVariant(6));
                ASSERT_GE(six, 0);
                list->setCurrentIndex(six);
                emit list->activated(six);
            }
            editortest::Click(&editor, ResId::IDOK);
        };
        ASSERT_TRUE(window.DoubleClick("/Exif/Image/Orientation"));
        if (choose) {
            EXPECT_EQ(Exiv2Value(window.file, "Exif.Image.Orientation"), "6");
            EXPECT_EQ(TrashEntries().size(), 1u);
        } else {
            EXPECT_TRUE(testsupport::ReadFile(window.file) == before);
            EXPECT_TRUE(TrashEntries().empty());
            EXPECT_EQ(window.frame->GetProgressDialog(false), nullptr);
        }
    }
}

} // namespace

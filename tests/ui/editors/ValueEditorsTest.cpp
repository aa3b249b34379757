// The four per-type value editors over sets read from JPEGs made here: what
// each shows, what it stores and marks, what it refuses; and the edited
// sets written into the files with the library's edit protocol, read back
// by ExifTool.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <set>

#include "EditorsTestSupport.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Oracles.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/editors/EditMetadataEnumType.h"
#include "ui/editors/EditMetadataIntegerType.h"
#include "ui/editors/EditMetadataRationalType.h"
#include "ui/editors/EditMetadataStringType.h"
#include "ui/editors/ValueEditors.h"
#include "ui/model/ValueEditing.h"

using namespace ZEVUza;
using editortest::RecordingPrompts;

namespace {

const guitest::Entries kExif = {
    {"Exif.Image.Make", "Canon"},
    {"Exif.Image.Orientation", "6"},
    {"Exif.Image.XResolution", "72/1"},
    {"Exif.Image.BitsPerSample", "8 8 8"},
    {"Exif.Image.DotRange", "1 2"},
    {"Exif.Photo.BrightnessValue", "-1/3"},
    {"Exif.Photo.ExifVersion", "48 50 50 48"},
    {"Exif.GPSInfo.GPSVersionID", "2 2 0 0"},
    {"Exif.Photo.FocalLengthIn35mmFilm", "35"},
};
// The only IPTC entry MakeJpeg writes; MakeImage adds the repeated keywords afterwards.
const guitest::Entries kIptc = {
    {"Iptc.Application2.City", "Minsk"},
};

// One tag registry serves the whole suite. It is built before the first test and deleted after the
// last. Each test works in a scratch folder named after it.
class ValueEditors : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_registry = new CStandardRegistry; }
    static void TearDownTestSuite()
    {
        delete s_registry;
        s_registry = nullptr;
    }

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name carries the test's name, so files of different tests never meet. Within
        // EditTable, each case's file is also named after the case.
        m_folder = guitest::ScratchDir(std::string("editors.") + info->name());
    }

    // Looks up the registry key of a path such as "/Exif/Image/XResolution"; EditTable requires
    // the key to be non-zero.
    TagKey Key(const char* path) const { return (*s_registry)->GetTagKey(path); }

    // A JPEG with the test's tags, opened and read.
    CImiPtr<CImiImage> MakeImage(const std::string& name)
    {
        // Failures are reported with EXPECT rather than ASSERT, so the function still returns. The
        // caller asserts on the image, which is null when opening failed.
        const std::string path = m_folder + "/" + name + ".jpg";
        std::string error;
        EXPECT_TRUE(guitest::MakeJpeg(path, 32, 24, kExif, kIptc, {}, &error)) << error;
        // Three keywords: a repeatable dataset, one entry per value.
        testsupport::EditWithExiv2(path, [](Exiv2::Image& file) {
            Exiv2::IptcData& iptc = file.iptcData();
            for (const char* keyword : {"a", "b", "c"}) {
                Exiv2::StringValue value(keyword);
                iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
            }
        });
        // On a failed open, the HRESULT is printed in hex alongside the failure.
        HRESULT hr = E_FAIL;
        CImiPtr<CImiImage> image = (*s_registry)->OpenImage(path, &hr);
        EXPECT_TRUE(image) << std::hex << hr;
        if (image) {
            // ReadMetadata must succeed before callers copy GetMetadata().
            EXPECT_EQ(image->ReadMetadata(), S_OK);
        }
        return image;
    }

    // The texts of every entry of the key, in order.
    static std::vector<std::string> Texts(const CImiMetadata& set, TagKey key)
    {
        std::vector<std::string> texts;
        // FindItem(key) gives the key's first entry and FindItem(key, pos) the one after pos; a
        // null position ends the walk. Each value is rendered with EditorText, the text the
        // editors show, so the three keywords read {"a", "b", "c"}.
        for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
            texts.push_back(ValueEditing::EditorText(key, set.GetAt(pos).Value()));
        }
        return texts;
    }
    // "key#i" of every marked entry, i counting the entries of that key.
    static std::set<std::string> Marked(const CImiMetadata& set)
    {
        std::set<std::string> marked;
        std::map<TagKey, int> seen;
        // GetNextItem advances pos in place, which is why the loop's step is a plain call. `seen`
        // numbers the entries of each key in order, so a mark on the third keyword reads
        // "/Iptc/Application/Keywords#2".
        for (CImiMetadata::POSITION pos = set.GetFirstItem(0); pos != nullptr; set.GetNextItem(pos, 0)) {
            const CImiMetadataEntry& entry = set.GetAt(pos);
            const int index = seen[entry.GetKey()]++;
            if (entry.IsModified()) {
                marked.insert(CTagsRegistryServer::GetNodePath((*s_registry)->FindNodeByKey(entry.GetKey())) + "#"
                              + std::to_string(index));
            }
        }
        return marked;
    }

    // Owned by the suite and shared by every test; it is null outside the span from SetUpTestSuite
    // to TearDownTestSuite.
    static CStandardRegistry* s_registry;
    std::string m_folder;
};

CStandardRegistry* ValueEditors::s_registry = nullptr;

// One row: the tag, what the editor shows, what is typed, and either the
// texts of the key's entries afterwards with the marked entries, or the
// refusal (the message, empty for a beep alone). Written rows are checked in
// the file with ExifTool (`exiftoolKey`, its value afterwards).
struct EditorCase {
    const char* name;
    const char* path;
    // Which entry of a repeated key the editor opens on; 2 is the third keyword.
    int repeatIndex;
    const char* shown;
    const char* typed; // null: OK on the text as shown
    // True when OK must leave the editor open and the key's entries as they were.
    bool refused;
    const char* warning; // the message of a refusal; "" for a beep alone
    std::vector<std::string> stored;
    std::set<std::string> marked;
    // Null skips the write and the ExifTool check, so the case checks only the set in memory.
    const char* exiftoolKey;
    const char* exiftoolValue;
};

// Worked rows. 0.5 is stored as 1/2. 4294967296 is 2^32, one above the largest unsigned 32-bit
// number, so it is refused. "1, 2" typed over three elements replaces the first two and keeps the
// third, giving "1 2 8". "8,8 8" is the stored value again, so nothing is marked; commas and
// spaces separate alike. Editing the third keyword marks all three keyword entries, while editing
// the first marks only the first. ExifTool lists keywords joined by "|".
const EditorCase kCases[] = {
    {"RationalShowsWholeNumber",
     "/Exif/Image/XResolution",
     0,
     "72",
     "0.5",
     false,
     "",
     {"1/2"},
     {"/Exif/Image/XResolution#0"},
     "IFD0:XResolution",
     "0.5"},
    // A value no decimal number gives exactly is shown as its pair; OK on
    // it stores nothing.
    {"RationalUnchangedStoresNothing",
     "/Exif/Photo/Brightness",
     0,
     "-1/3",
     nullptr,
     false,
     "",
     {"-1/3"},
     {},
     nullptr,
     nullptr},
    {"RationalUnsignedRefusesNegative",
     "/Exif/Image/XResolution",
     0,
     "72",
     "-0.5",
     true,
     "значение \"-0.5\" не подходит тегу: ожидается десятичное число или дробь n/d из целых чисел от 0 до "
     "4294967295, например 2,8 или 28/10",
     {"72/1"},
     {},
     nullptr,
     nullptr},
    {"RationalTooLarge",
     "/Exif/Image/XResolution",
     0,
     "72",
     "4294967296",
     true,
     "значение \"4294967296\" не подходит тегу: ожидается десятичное число или дробь n/d из целых чисел от 0 до "
     "4294967295, например 2,8 или 28/10",
     {"72/1"},
     {},
     nullptr,
     nullptr},
    {"VersionTagReadWithItsParser",
     "/Exif/Photo/ExifVersion",
     0,
     "0220",
     "0230",
     false,
     "",
     {"0230"},
     {"/Exif/Photo/ExifVersion#0"},
     "ExifIFD:ExifVersion",
     "0230"},
    {"GpsVersionReadWithItsParser",
     "/Exif/Gps/VersionID",
     0,
     "2.2.0.0",
     "2.3.0.0",
     false,
     "",
     {"2.3.0.0"},
     {"/Exif/Gps/VersionID#0"},
     "GPS:GPSVersionID",
     "2.3.0.0"},
    {"IntegersKeepLaterElements",
     "/Exif/Image/BitsPerSample",
     0,
     "8 8 8",
     "1, 2",
     false,
     "",
     {"1 2 8"},
     {"/Exif/Image/BitsPerSample#0"},
     "IFD0:BitsPerSample",
     "1 2 8"},
    // A text the tag does not take is refused as every road refuses it,
    // with the form the tag takes.
    {"ShortRefusesMinusOne",
     "/Exif/Image/BitsPerSample",
     0,
     "8 8 8",
     "-1",
     true,
     "значение \"-1\" не подходит тегу: ожидается не больше 3 целых чисел от 0 до 65535 через пробел",
     {"8 8 8"},
     {},
     nullptr,
     nullptr},
    {"ByteRefuses300",
     "/Exif/Image/DotRange",
     0,
     "1 2",
     "300",
     true,
     "значение \"300\" не подходит тегу: ожидаются целые числа от 0 до 255 через пробел",
     {"1 2"},
     {},
     nullptr,
     nullptr},
    {"IntegerRefusesText",
     "/Exif/Image/DotRange",
     0,
     "1 2",
     "x1",
     true,
     "значение \"x1\" не подходит тегу: ожидаются целые числа от 0 до 255 через пробел",
     {"1 2"},
     {},
     nullptr,
     nullptr},
    // A one-value tag takes one number: the second was appended.
    {"OneValueRefusesTwo",
     "/Exif/Photo/FocalLengthIn35mmFilm",
     0,
     "35",
     "50 60",
     true,
     "значение \"50 60\" не подходит тегу: ожидается целое число от 0 до 65535",
     {"35"},
     {},
     nullptr,
     nullptr},
    {"EmptyIntegerRefused",
     "/Exif/Photo/FocalLengthIn35mmFilm",
     0,
     "35",
     " ",
     true,
     "значение \" \" не подходит тегу: ожидается целое число от 0 до 65535",
     {"35"},
     {},
     nullptr,
     nullptr},
    {"OneValueStoresOne",
     "/Exif/Photo/FocalLengthIn35mmFilm",
     0,
     "35",
     "50",
     false,
     "",
     {"50"},
     {"/Exif/Photo/FocalLengthIn35mmFilm#0"},
     "ExifIFD:FocalLengthIn35mmFormat",
     "50 mm"},
    {"StringUnchangedStoresNothing",
     "/Exif/Image/Make",
     0,
     "Canon",
     nullptr,
     false,
     "",
     {"Canon"},
     {},
     nullptr,
     nullptr},
    // The same value typed again stores nothing either.
    {"SameIntegersStoreNothing",
     "/Exif/Image/BitsPerSample",
     0,
     "8 8 8",
     "8,8 8",
     false,
     "",
     {"8 8 8"},
     {},
     nullptr,
     nullptr},
    {"ThirdKeyword",
     "/Iptc/Application/Keywords",
     2,
     "c",
     "x",
     false,
     "",
     {"a", "b", "x"},
     {"/Iptc/Application/Keywords#0", "/Iptc/Application/Keywords#1", "/Iptc/Application/Keywords#2"},
     "IPTC:Keywords",
     "a|b|x"},
    {"FirstKeyword",
     "/Iptc/Application/Keywords",
     0,
     "a",
     "x",
     false,
     "",
     {"x", "b", "c"},
     {"/Iptc/Application/Keywords#0"},
     "IPTC:Keywords",
     "x|b|c"},
};

// For each case: a fresh JPEG and ExifTool's reading of it. The editor works on a copy of the
// image's metadata, so the image's own set stays as read until ApplyChanges merges the marked
// entries back.
TEST_F(ValueEditors, EditTable)
{
    for (const EditorCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CImiPtr<CImiImage> image = MakeImage(c.name);
        ASSERT_TRUE(image);
        const std::string path = image->GetPath();
        const auto before = testsupport::ExifToolRead({path})[path];
        ASSERT_FALSE(before.empty());

        CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
        const TagKey key = Key(c.path);
        ASSERT_NE(key, 0u);
        RecordingPrompts prompts;
        // CreateValueEditor chooses the editor for the key's type and opens it on entry
        // repeatIndex; the owner is null here.
        std::unique_ptr<CValueEditorDlg> editor = CreateValueEditor(key, set.Get(), c.repeatIndex, prompts, nullptr);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->IsReady());
        EXPECT_TRUE(Marked(*set).empty()) << "the editor clears every mark when it opens";
        editor->show();
        auto* edit = editor->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), c.shown);
        if (c.typed != nullptr) {
            editortest::TypeInto(edit, QString::fromUtf8(c.typed));
        }
        editortest::Click(editor.get(), ResId::IDOK);
        // The editor is accepted exactly when the case is not refused, and still visible exactly
        // when it is. A refusal must also beep and return focus to the line edit.
        EXPECT_EQ(editor->result() == QDialog::Accepted, !c.refused);
        EXPECT_EQ(editor->isVisible(), c.refused);
        if (c.refused) {
            EXPECT_GE(prompts.beeps, 1);
            EXPECT_EQ(editor->focusWidget(), edit);
            // An empty warning means a beep with no message. Otherwise the last warning must be
            // the expected text, owned by the editor.
            if (*c.warning != '\0') {
                ASSERT_FALSE(prompts.warnings.empty());
                EXPECT_EQ(prompts.warnings.back().text.toStdString(), c.warning);
                EXPECT_EQ(prompts.warnings.back().owner, editor.get());
            } else {
                EXPECT_TRUE(prompts.warnings.empty());
            }
        }
        // Refused and unchanged rows must leave the key's texts as they opened, with nothing
        // marked.
        EXPECT_EQ(Texts(*set, key), c.stored);
        EXPECT_EQ(Marked(*set), c.marked);
        if (c.exiftoolKey == nullptr) {
            continue;
        }
        // The library's edit protocol: merge the marked entries, write.
        image->GetMetadata()->ApplyChanges(*set);
        // The result is saved to a second file, so `path` keeps its original bytes.
        const std::string written = path + ".out.jpg";
        ASSERT_EQ(image->SaveToFile(written.c_str()), S_OK) << image->GetLastErrorText();
        auto after = testsupport::ExifToolRead({written})[written];
        EXPECT_EQ(after[c.exiftoolKey], c.exiftoolValue);
        // Every other tag ExifTool read before the edit must read the same after it. The edited
        // tag is skipped, as are ExifTool's groups about the file itself (System, File,
        // SourceFile). Composite tags, which ExifTool derives from others, and
        // IPTC:ApplicationRecordVersion are skipped too.
        for (const auto& [tag, value] : before) {
            if (tag == c.exiftoolKey || tag.rfind("System:", 0) == 0 || tag == "SourceFile"
                || tag.rfind("File:", 0) == 0 || tag == "IPTC:ApplicationRecordVersion"
                || tag.rfind("Composite:", 0) == 0) {
                continue;
            }
            EXPECT_EQ(after[tag], value) << tag;
        }
    }
}

// Covers one tag of each editor kind. ValueEditorFor must name the kind. The title must join the
// caption text, the tag's name and the kind's type text. The description box must show the
// registry's description, read-only. A screenshot is saved for each.
TEST_F(ValueEditors, CaptionsAndDescriptions)
{
    CImiPtr<CImiImage> image = MakeImage("captions");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    RecordingPrompts prompts;
    const struct {
        const char* path;
        EValueEditor kind;
        unsigned typeText;
        const char* screenshot;
    } cases[] = {
        {"/Exif/Image/Make", EValueEditor::String, ResId::IDS_EDIT_TAG_STRING, "editor_string"},
        {"/Exif/Image/Orientation", EValueEditor::Enum, ResId::IDS_EDIT_TAG_ENUM, "editor_enum"},
        {"/Exif/Image/BitsPerSample", EValueEditor::Integer, ResId::IDS_EDIT_TAG_INTEGER, "editor_integer"},
        {"/Exif/Image/XResolution", EValueEditor::Rational, ResId::IDS_EDIT_TAG_RATIONAL, "editor_rational"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CTagsRegNode* node = (*s_registry)->FindNodeByKey(Key(c.path));
        EXPECT_EQ(ValueEditorFor(node), c.kind);
        std::unique_ptr<CValueEditorDlg> editor = CreateValueEditor(Key(c.path), set.Get(), 0, prompts, nullptr);
        ASSERT_TRUE(editor);
        editor->show();
        EXPECT_EQ(editor->windowTitle().toStdString(),
                  LoadResString(ResId::IDS_EDIT_TAG_CAPTION) + node->GetName() + LoadResString(c.typeText));
        EXPECT_EQ(editor->DescriptionControl()->toPlainText().toStdString(), node->GetDescription());
        EXPECT_TRUE(editor->DescriptionControl()->isReadOnly());
        guitest::SaveScreenshot(editor.get(), c.screenshot);
    }
    // Pins the joined resource texts themselves for Make; the title reads "Edit < Make > tag. Tag
    // has data type - STRING ".
    EXPECT_EQ(LoadResString(ResId::IDS_EDIT_TAG_CAPTION) + "Make" + LoadResString(ResId::IDS_EDIT_TAG_STRING),
              "Редактировать < Make > тег. Тег имеет тип данных - СТРОКА ");
    // A null node has no editor.
    EXPECT_EQ(ValueEditorFor(nullptr), EValueEditor::None);
}

// The enum editor selects the item whose number is the value's; choosing
// that item stores nothing; another stores at once, and Cancel keeps it.
TEST_F(ValueEditors, EnumStoresOnTheUsersChoice)
{
    CImiPtr<CImiImage> image = MakeImage("enum");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    const TagKey key = Key("/Exif/Image/Orientation");
    RecordingPrompts prompts;
    EditMetadataEnumType editor(key, set.Get(), prompts);
    editor.show();
    QComboBox* list = editor.ValueControl();
    // The combo box carries the control id 1091 as its object name.
    ASSERT_EQ(list->objectName(), QStringLiteral("1091"));
    ASSERT_GE(list->currentIndex(), 0);
    // Each item's data is its Orientation number; the JPEG holds 6.
    EXPECT_EQ(list->currentData().toInt(), 6);

    // The same item again: nothing stored.
    emit list->activated(list->currentIndex());
    EXPECT_TRUE(Marked(*set).empty());
    // A programmatic change is not the user's choice.
    list->setCurrentIndex(0);
    EXPECT_TRUE(Marked(*set).empty());
    // The user's choice stores at once.
    QTest::keyClick(list, Qt::Key_Down);
    const int chosen = list->currentData().toInt();
    ASSERT_NE(chosen, 6);
    int element = 0;
    ASSERT_TRUE(set->GetValue(key)->GetAt(&element, 0));
    EXPECT_EQ(element, chosen);
    EXPECT_EQ(Marked(*set), (std::set<std::string>{"/Exif/Image/Orientation#0"}));
    // Cancel does not take back what was already stored; the mark stays.
    editortest::Click(&editor, ResId::IDCANCEL);
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_EQ(Marked(*set).size(), 1u);
}

// A value no item has leaves the list without a selection; a rational x/0
// is shown as the pair it is, and an unsigned one above 2^31 as the unsigned
// number it is.
TEST_F(ValueEditors, UnknownEnumAndOddRationals)
{
    // Entries are added by hand to an empty set, with no file: an Orientation value no list item
    // has, and XResolution 5/0.
    CImiPtr<CImiMetadata> set(new CImiMetadata);
    const TagKey orientation = Key("/Exif/Image/Orientation");
    set->AddItem(orientation, CImiVarPtr(new CImiVarShort(1, 77)));
    const TagKey resolution = Key("/Exif/Image/XResolution");
    set->AddItem(resolution, CImiVarPtr(new CImiVarRational(1, 5, 0)));
    RecordingPrompts prompts;
    EditMetadataEnumType enumEditor(orientation, set.Get(), prompts);
    // -1 means no item is selected.
    EXPECT_EQ(enumEditor.ValueControl()->currentIndex(), -1);
    EditMetadataRationalType rational(resolution, set.Get(), prompts);
    ASSERT_TRUE(rational.IsReady());
    // The zero denominator is shown as the pair it is, not divided.
    EXPECT_EQ(rational.ValueControl()->text(), QStringLiteral("5/0"));
    CImiPtr<CImiMetadata> big(new CImiMetadata);
    big->AddItem(resolution, CImiVarPtr(new CImiVarRational(1, 3000000000u, 1)));
    EditMetadataRationalType bigEditor(resolution, big.Get(), prompts);
    ASSERT_TRUE(bigEditor.IsReady());
    // 3000000000 is above 2^31 and is still shown as an unsigned number, not a negative one.
    EXPECT_EQ(bigEditor.ValueControl()->text(), QStringLiteral("3000000000"));
}

} // namespace

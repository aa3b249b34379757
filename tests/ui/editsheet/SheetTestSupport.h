// Shared pieces of the edit sheet's tests: a JPEG made at test time with the
// tags the pages show, read through the standard registry; the sheet shown
// over a copy of its metadata; value dialogs that answer without a window;
// and the marked entries of a set as the frame would write them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QString>

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "tests/ui/editors/EditorsTestSupport.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/editsheet/EditMetaDlgPage.h"
#include "ui/editsheet/EditMetadataPropertyDlg.h"
#include "ui/seams/FrameDialogs.h"

namespace sheettest {

// The date/time and GPS coordinate dialogs: each call is counted and
// answered with the set result (`answer` false: Cancel).
class FakeValueDialogs final : public IFrameDialogs {
public:
    bool RunOptions(CMainFrame&, int) override { return false; }
    bool RunEditSheet(CMainFrame&) override { return false; }
    bool RunValueEditor(CMainFrame&, std::uint32_t, int) override { return false; }
    bool EditDateTime(QWidget*, IFramePrompts&, const ZEVUza::CImiVar* value, ZEVUza::CImiVarPtr& result) override
    {
        ++dateCalls;
        dateShown = value != nullptr ? value->Clone() : ZEVUza::CImiVarPtr();
        result = dateResult;
        return answer;
    }
    bool EditGpsCoord(QWidget*, IFramePrompts&, const ZEVUza::CImiVar* value, ZEVUza::CImiVarPtr& result) override
    {
        ++coordCalls;
        coordShown = value != nullptr ? value->Clone() : ZEVUza::CImiVarPtr();
        result = coordResult;
        return answer;
    }
    bool ChooseOpenFile(QWidget*, const FileDialogRequest&, QString&) override { return false; }
    bool ChooseSaveFile(QWidget*, const FileDialogRequest&, QString&) override { return false; }

    bool answer = true;
    ZEVUza::CImiVarPtr dateResult;
    ZEVUza::CImiVarPtr coordResult;
    ZEVUza::CImiVarPtr dateShown;
    ZEVUza::CImiVarPtr coordShown;
    int dateCalls = 0;
    int coordCalls = 0;
};

// The standard tags of the test JPEG (exiv2 keys and texts): Make, Model,
// Artist, DateTime, a GPS position in the south-east with altitude and time
// stamp, and Iptc texts; MakeImage adds three Keywords and two Bylines.
extern const guitest::Entries kExif;
extern const guitest::Entries kIptc;

class SheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static ZEVUza::TagKey Key(const std::string& path);
    static std::string PathOf(ZEVUza::TagKey key);

    // A JPEG with these tags (and, with `repeated`, three Keywords and the
    // Bylines "First" and "Second"), opened and read. The path is in m_path.
    ZEVUza::CImiPtr<ZEVUza::CImiImage> MakeImage(const std::string& name, const guitest::Entries& exif = kExif,
                                                 const guitest::Entries& iptc = kIptc, bool repeated = true);
    // The sheet over `set` on `startTab`, shown.
    std::unique_ptr<CEditMetadataPropertyDlg> OpenSheet(ZEVUza::CImiMetadata& set, int startTab = 0);

    // "path#i" -> text of every marked entry ("<none>" for no value), i
    // counting the entries of that key in the set.
    static std::map<std::string, std::string> Marked(const ZEVUza::CImiMetadata& set);
    // The texts of every entry of a key, in order.
    static std::vector<std::string> Texts(const ZEVUza::CImiMetadata& set, const std::string& path);
    // The full text of a value of a tag.
    static std::string Text(const std::string& path, const ZEVUza::CImiVar* value);

    // The control `id` of page `page`.
    template <class T>
    static T* Control(CEditMetadataPropertyDlg& sheet, int page, unsigned id)
    {
        return sheet.GetPage(page)->findChild<T*>(QString::number(id));
    }
    static void ClickOk(CEditMetadataPropertyDlg& sheet) { editortest::Click(&sheet, 1); }

    static ZEVUza::CStandardRegistry* s_registry;
    std::string m_folder;
    std::string m_path;
    editortest::RecordingPrompts m_prompts;
    FakeValueDialogs m_dialogs;
};

} // namespace sheettest

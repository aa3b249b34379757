// The window mode in Russian throughout: Qt's own buttons and file dialogs,
// the texts of the common system errors, and the help key without a program
// to show HTML pages.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "metadata/ImiResults.h"
#include "platform/FsUtil.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/seams/FrameDialogs.h"
#include "resources/language/WindowLanguage.h"

using namespace frametest;

namespace {

// Strips every '&', so a translated '&Да' compares equal to 'Да'; a literal '&&' loses both
// characters.
QString WithoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Every text a dialog shows on its buttons and labels.
QStringList ShownTexts(const QWidget& dialog)
{
    // Only visible, non-empty texts count, buttons first then labels, with mnemonics stripped and
    // duplicates kept; findChildren searches all descendants, not just direct children.
    QStringList texts;
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty()) {
            texts << WithoutMnemonic(button->text());
        }
    }
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            texts << WithoutMnemonic(label->text());
        }
    }
    return texts;
}

TEST(WindowLanguage, QuestionBoxSpeaksRussian)
{
    // Without Qt's Russian catalogue the button texts would stay English, so the test stops here.
    ASSERT_TRUE(InstallWindowLanguage()) << "Qt's Russian translation (qtbase_ru.qm) was not found";
    // The box has no parent; its text comes from the string table, and only its title and the Yes
    // and No buttons are checked.
    const std::unique_ptr<QMessageBox> box =
        MakeQuestionBox(nullptr, QString::fromStdString(LoadResString(ResId::IDS_ASK_DELETE_EXIF)));
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Zandrel"));
    EXPECT_EQ(WithoutMnemonic(box->button(QMessageBox::Yes)->text()), QStringLiteral("Да"));
    EXPECT_EQ(WithoutMnemonic(box->button(QMessageBox::No)->text()), QStringLiteral("Нет"));
    EXPECT_FALSE(guitest::SaveScreenshot(box.get(), "question_box").empty());
    box->close();
}

TEST(WindowLanguage, OpenDialogSpeaksRussian)
{
    ASSERT_TRUE(InstallWindowLanguage());
    const std::string folder = guitest::ScratchDir("open-dialog");
    // The JPEG only gives the start folder some content; its result is not checked.
    guitest::MakeJpeg(folder + "/IMG_0001.jpg", 16, 16);
    QFileDialog dialog;
    FileDialogRequest request;
    request.caption = QStringLiteral("Импорт EXIF/IPTC из XML");
    request.defaultSuffix = QStringLiteral("xml");
    request.filters = {{QStringLiteral("XML Files (*.xml)"), QStringLiteral("*.xml")},
                       {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}};
    request.startFolder = QString::fromStdString(folder);
    ConfigureFileDialog(dialog, request, false);
    dialog.resize(700, 450);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // One more event pass after exposure before the visible texts are collected.
    QApplication::processEvents();
    const QStringList texts = ShownTexts(dialog);
    // Qt's English texts of the dialog are gone; its Russian ones are there.
    for (const char* english : {"Look in:", "File name:", "Files of type:", "Open", "Cancel"}) {
        // Each failure message prints the whole list of shown texts joined by ' | ', which shows
        // what appeared instead.
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english)))
            << english << ": " << texts.join(" | ").toStdString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Отмена"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Открыть"))) << texts.join(" | ").toStdString();
    EXPECT_FALSE(guitest::SaveScreenshot(&dialog, "open_dialog").empty());
    dialog.close();
}

TEST(WindowLanguage, CommonSystemErrorsInRussian)
{
    // Its result is not asserted here; each errno below must give the same Russian text through
    // three routes: FsUtil::ErrnoText, and HResultText and ResultText of the value
    // HResultFromErrno makes from it.
    InstallWindowLanguage();
    const struct {
        int err;
        const char* text;
    } cases[] = {
        {ENOENT, "Нет такого файла или каталога"},
        {EACCES, "Отказано в доступе"},
        {EPERM, "Операция не позволена"},
        {ENOSPC, "На устройстве не осталось свободного места"},
        {EROFS, "Файловая система доступна только для чтения"},
        {EFBIG, "Файл слишком велик"},
        {EIO, "Ошибка ввода-вывода"},
    };
    for (const auto& c : cases) {
        // Tags any failure with the numeric errno of the case.
        SCOPED_TRACE(c.err);
        EXPECT_EQ(FsUtil::ErrnoText(c.err), c.text);
        EXPECT_EQ(HResultText(HResultFromErrno(c.err)), c.text);
        EXPECT_EQ(ResultText(HResultFromErrno(c.err)), c.text);
    }
    // The others keep the C library's text.
    EXPECT_EQ(FsUtil::ErrnoText(EINVAL), std::string(std::strerror(EINVAL)));
}

TEST(WindowLanguage, HelpWithoutAViewerSaysSoAndNamesThePage)
{
    ShownFrame shown;
    // Nothing on this machine opens HTML: no handler for "file" URLs and no
    // launcher on the path.
    const char* oldPath = std::getenv("PATH");
    // PATH is copied into a std::string because setenv may invalidate the pointer getenv returned;
    // an unset PATH comes back as an empty one.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", "/nonexistent", 1);
    // The only call made with the bare PATH; the next line restores it before any ASSERT can
    // return early and leave later tests without a PATH.
    shown.frame->ShowHelpTopic(1);
    ::setenv("PATH", savedPath.c_str(), 1);
    // Exactly one prompt: the string-table text, a newline, then the page path from HelpPage(1).
    ASSERT_EQ(shown.prompts.messages.size(), 1u);
    const RecordingPrompts::Message& message = shown.prompts.messages[0];
    EXPECT_EQ(message.text,
              QString::fromStdString(LoadResString(ResId::IDS_NO_HTML_VIEWER)) + QLatin1Char('\n') + HelpPage(1));
    // The page itself exists, so the error concerns the missing viewer, not a missing file.
    EXPECT_TRUE(QFileInfo::exists(HelpPage(1)));
    // The prompt is shown as an error, without a title of its own.
    EXPECT_EQ(message.icon, IFramePrompts::Icon::Error);
    EXPECT_FALSE(message.titled);
}

} // namespace

// The About dialog: version line, links to help pages, the picture.
#include <set>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "ui/dialogs/AboutDlg.h"

using namespace frametest;

namespace {

TEST(AboutDlgTest, VersionLinksAndPicture)
{
    RecordingPrompts prompts;
    // The opened URLs are collected in `urls`, so the test can check each link's target.
    FileUrlCatcher catcher;
    QWidget owner;
    // A shown owner at a known place, so the centring can be checked.
    owner.setGeometry(100, 100, 900, 700);
    owner.show();
    CAboutDlg dialog(prompts, &owner);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("О Программе Zandrel"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(500, 350));
    // Text 134, a blank, then the version.
    EXPECT_EQ(dialog.VersionLabel()->text(), QStringLiteral("Версия  4.7.2"));
    EXPECT_FALSE(dialog.VersionLabel()->autoFillBackground());
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("OK"));
    // Centred on its owner.
    EXPECT_LE((dialog.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 4);

    // Link i should open HelpPage(pages[i]) and contain texts[i].
    const unsigned pages[] = {8, 9, 1};
    const char* texts[] = {"Информация для заказа", "Техническая поддержка", "Помощь"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        QLabel* link = dialog.Link(i);
        EXPECT_EQ(link->text().contains(QString::fromUtf8(texts[i])), true);
        catcher.urls.clear();
        // Clicked 4 px in from the left, at half height, on the link text.
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(4, link->height() / 2));
        ASSERT_EQ(catcher.urls.size(), 1u);
        EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(HelpPage(pages[i])));
    }
    EXPECT_TRUE(prompts.messages.empty());

    // The picture is drawn under the texts: the grab has more than one colour.
    const QImage shot = dialog.grab().toImage();
    std::set<QRgb> colours;
    // Every seventh pixel in both directions; more than 10 distinct colours means a picture and
    // not a plain background.
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7) {
            colours.insert(shot.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 10u);

    // OK accepts the dialog and hides it.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace

// The About dialog: the About picture over the whole dialog, the version,
// and three links to help pages (ordering, support, help).
//
// Modal, centred on its owner; the frame runs it with exec(), a test with
// show() and a click on OK.
#pragma once

#include <QDialog>
#include <QImage>

class IFramePrompts;
class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    // The links report a missing page through `prompts`.
    CAboutDlg(IFramePrompts& prompts, QWidget* owner);

    // "<text 134> <major>.<minor>.<build>" of the program's version.
    static QString VersionText();

    QLabel* VersionLabel() const { return m_version; }
    // The links in the order ordering, support, help.
    QLabel* Link(int index) const { return m_links[index]; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* AddText(const QString& text, const QRect& place);
    QLabel* AddLink(unsigned topic, const QString& text, const QRect& place);

    IFramePrompts& m_prompts;
    QImage m_picture;
    QLabel* m_version = nullptr;
    QLabel* m_links[3] = {};
    QPushButton* m_ok = nullptr;
};

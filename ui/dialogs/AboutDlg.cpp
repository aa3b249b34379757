/*
 * Builds a fixed-size modal About dialog: a picture rendered once at the dialog's size is painted
 * beneath labels placed at fixed pixel positions. Each link label carries its help topic number as
 * its href, which the activation handler reads back and passes to ShowHelpTopic with the prompts.
 * The show event centres the dialog on its owner's window.
 */
#include "ui/dialogs/AboutDlg.h"

#include <cstdio>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/widgets/HelpTopic.h"
#include "ui/widgets/Pictures.h"

namespace {

// The program's version as the About dialog shows it.
constexpr unsigned kVersionMajor = 4;
constexpr unsigned kVersionMinor = 7;
constexpr unsigned kVersionBuild = 2;

constexpr int kWidth = 500;
constexpr int kHeight = 350;

} // namespace

CAboutDlg::CAboutDlg(IFramePrompts& prompts, QWidget* owner) : QDialog(owner), m_prompts(prompts)
{
    setModal(true);
    setWindowTitle(QStringLiteral("О Программе Zandrel"));
    setFixedSize(kWidth, kHeight);
    // Rendered at the dialog's fixed size, which is the client rectangle paintEvent draws it into;
    // a null image makes paintEvent fill with the window colour instead.
    m_picture = Pictures::Render(ResId::IDR_ABOUT_PICTURE, 0, QSize(kWidth, kHeight));

    m_version = AddText(VersionText(), QRect(27, 89, 284, 24));
    m_version->setObjectName(QStringLiteral("version"));
    AddText(QStringLiteral("Покупка:"), QRect(25, 140, 80, 16));
    m_links[0] = AddLink(HelpTopic::kOrdering, QStringLiteral("Информация для заказа"), QRect(110, 140, 250, 16));
    AddText(QStringLiteral("Поддержка:"), QRect(25, 164, 80, 16));
    m_links[1] = AddLink(HelpTopic::kSupport, QStringLiteral("Техническая поддержка"), QRect(110, 164, 250, 16));
    AddText(QStringLiteral("Zandrel:"), QRect(25, 240, 80, 16));
    m_links[2] = AddLink(HelpTopic::kHelp, QStringLiteral("Помощь"), QRect(110, 240, 250, 16));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_ok->setGeometry(415, 314, 75, 24);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString CAboutDlg::VersionText()
{
    char text[256];
    // With the constants above this gives the IDS_VERSION text followed by " 4.7.2"; %01u adds no
    // padding, so a minor of 12 would show as 12.
    std::snprintf(text, sizeof text, "%s %u.%01u.%01u", LoadResString(ResId::IDS_VERSION).c_str(), kVersionMajor,
                  kVersionMinor, kVersionBuild);
    return QString::fromUtf8(text);
}

QLabel* CAboutDlg::AddText(const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, this);
    // Transparent and not auto-filled, so only the text is drawn and the picture painted by
    // paintEvent shows behind it.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    label->setGeometry(place);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::black));
    label->setPalette(palette);
    return label;
}

QLabel* CAboutDlg::AddLink(unsigned topic, const QString& text, const QRect& place)
{
    // The href is just the topic number, which the handler below reads back with toUInt; the
    // display text is HTML-escaped so a < or & in it shows literally.
    QLabel* label = AddText(QStringLiteral("<a href=\"%1\">%2</a>").arg(topic).arg(text.toHtmlEscaped()), place);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    connect(label, &QLabel::linkActivated, this,
            [this](const QString& link) { ShowHelpTopic(link.toUInt(), m_prompts, this); });
    return label;
}

void CAboutDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    if (m_picture.isNull()) {
        painter.fillRect(client, palette().color(QPalette::Window));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(client, m_picture);
    }
    // An etched edge along the border: a dark line with a light one inside.
    const QRect outer = client.adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    // The light rectangle is the dark one moved a pixel down and right, so the two lines lie side
    // by side.
    painter.drawRect(outer.adjusted(1, 1, 0, 0));
}

void CAboutDlg::showEvent(QShowEvent* event)
{
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        // Centres on the owner's top-level window, so an owner that is a child widget still gets
        // the dialog over the whole window; without an owner the position is left unchanged.
        move(area.center() - rect().center());
    }
    QDialog::showEvent(event);
}

// The main frame's settings: loaded by the constructor, saved when the window
// closes, with the window's placement and the docks' layout.
#include "ui/frame/MainFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include "metadata/ImiResults.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/seams/FramePrompts.h"
#include "ui/model/ResText.h"

namespace {

using ResText::Text;

QString FailureText(const SettingsFailure& failure)
{
    return QString::fromStdString(failure.file + ": " + ResultText(failure.result));
}

} // namespace

QRect FirstWindowGeometry(const QRect& available)
{
    const QSize size(available.width() * 2 / 3, available.height() * 2 / 3);
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    return frame;
}

void CMainFrame::LoadSettings()
{
    m_settings = CFrameSettings();
    m_settingsLoad = LoadFrameSettings(m_settings, *m_registry);
}

bool CMainFrame::FitPreview() const
{
    return m_settings.options.bFitPreview != 0;
}

void CMainFrame::RestoreLayout()
{
    // Without a saved placement (or with one that does not restore), the
    // window takes about two thirds of the screen's free area, centred.
    if (m_settings.placement.isEmpty() || !restoreGeometry(m_settings.placement)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            setGeometry(FirstWindowGeometry(screen->availableGeometry()));
        }
    }
    // A layout that does not restore (damaged, or of another program
    // version) gives the default one.
    if (!m_settings.layout.isEmpty() && !restoreState(m_settings.layout)) {
        OnDefaultLayout();
    }
}

std::vector<SettingsFailure> CMainFrame::SaveSettings()
{
    m_settings.placement = saveGeometry();
    m_settings.layout = saveState();
    return SaveFrameSettings(m_settings, *m_registry, m_settingsLoad);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    StopWorkers();
    const std::vector<SettingsFailure> saveFailures = SaveSettings();
    // One message for everything that went wrong with the files; the window
    // closes anyway.
    QStringList lines;
    if (!m_settingsLoad.failures.empty()) {
        lines << Text(ResId::IDS_SETTINGS_NOT_READ);
        for (const SettingsFailure& failure : m_settingsLoad.failures) {
            lines << FailureText(failure);
        }
    }
    if (!saveFailures.empty()) {
        lines << Text(ResId::IDS_SETTINGS_NOT_SAVED);
        for (const SettingsFailure& failure : saveFailures) {
            lines << FailureText(failure);
        }
    }
    if (!lines.isEmpty()) {
        Prompts().ShowMessage(this, lines.join(QLatin1Char('\n')), IFramePrompts::Icon::Warning, true);
    }
    event->accept();
}

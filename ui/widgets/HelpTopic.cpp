#include "ui/widgets/HelpTopic.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/ProgramFiles.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/seams/FramePrompts.h"

QString HelpTopicPath(unsigned topic)
{
    return QString::fromStdString(ProgramFiles::DataPath("help")) + QStringLiteral("/%1.htm").arg(topic);
}

bool ShowHelpTopic(unsigned topic, IFramePrompts& prompts, QWidget* owner)
{
    const QString path = HelpTopicPath(topic);
    // A page that is there but that nothing on the desktop can show is told
    // apart from a missing one: the user then needs a browser, not the page.
    unsigned text = ResId::IDS_HELP_NOT_FOUND;
    if (QFileInfo(path).isFile()) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
            return true;
        }
        text = ResId::IDS_NO_HTML_VIEWER;
    }
    prompts.ShowMessage(owner, QString::fromStdString(LoadResString(text)) + QLatin1Char('\n') + path,
                        IFramePrompts::Icon::Error, false);
    return false;
}

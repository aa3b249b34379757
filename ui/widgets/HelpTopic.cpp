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
    if (QFileInfo(path).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        return true;
    }
    prompts.ShowMessage(owner,
                        QString::fromStdString(LoadResString(ResId::IDS_HELP_NOT_FOUND)) + QLatin1Char('\n') + path,
                        IFramePrompts::Icon::Error, false);
    return false;
}

#include "ui/options/FileMessage.h"

#include "resources/StringTable.h"
#include "ui/seams/FramePrompts.h"

void ShowFileMessage(IFramePrompts& prompts, QWidget* owner, unsigned textId, const QString& path)
{
    // The table's text keeps its trailing blank, which parts it from the path.
    prompts.ShowMessage(owner, QString::fromStdString(LoadResString(textId)) + path, IFramePrompts::Icon::Warning,
                        true);
}

// The message of a file that the options pages could not write or read: a
// box titled "Zandrel" with a text of the string table followed by the path.
#pragma once

#include <QString>

class IFramePrompts;
class QWidget;

void ShowFileMessage(IFramePrompts& prompts, QWidget* owner, unsigned textId, const QString& path);

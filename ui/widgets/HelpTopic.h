// The help pages: HTML files in the folder "help" beside the executable
// (installed: share/zandrel/help, ProgramFiles::DataPath), one per topic
// number ("<n>.htm"), opened with the desktop's viewer.
#pragma once

#include <QString>

class IFramePrompts;
class QWidget;

// The help topics that the menus and the About dialog open.
namespace HelpTopic {
constexpr unsigned kHelp = 1;         // the program's help
constexpr unsigned kFirstSteps = 2;   // the first step
constexpr unsigned kOrdering = 8;     // how to obtain and build the program
constexpr unsigned kSupport = 9;      // reporting a problem
constexpr unsigned kInformation = 15; // the program and its libraries
} // namespace HelpTopic

// "<help folder>/<topic>.htm".
QString HelpTopicPath(unsigned topic);

// Opens the page of `topic` with the desktop's viewer. A page that does not
// exist, or that the desktop does not open, is reported through `prompts`:
// a message without caption of its own, on the next line the page's path;
// the text is 32893 for a missing page and the text that no program to show
// HTML pages was found for a page the desktop could not open. Nothing is
// opened then. True when the page was handed over.
bool ShowHelpTopic(unsigned topic, IFramePrompts& prompts, QWidget* owner);

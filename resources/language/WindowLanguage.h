// The window mode, and CrashReport's window, speak Russian throughout:
// besides the program's own texts
// (resources/), Qt's standard buttons and dialogs (message boxes, file
// dialogs) take Qt's own Russian translation, and the common system errors
// (no such file, permission denied, no space, read-only file system, file too
// large, I/O error) are told in the program's Russian texts wherever a
// message names one. exiv2's texts stay as the library gives them; batch mode
// never calls this and keeps the C library's texts.
#pragma once

#include <QString>

// Installs both into the running application; a second call does nothing.
// False when Qt's translation was not found (the program's texts and the
// system errors are Russian all the same).
bool InstallWindowLanguage();

// Where Qt's Russian translation was looked for and found; empty when it was
// not found.
QString QtTranslationFile();

// The program's text of a system error (errno); null for the others.
const char* SystemErrorText(int err);

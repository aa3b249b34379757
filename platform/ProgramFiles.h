// Where the program's parts lie. In the build folder the programs, the
// workbook driver with its odbcinst.ini and the help pages sit together in
// bin/. An install splits them as Linux systems do:
//   <prefix>/bin/zandrel           the program users start
//   <prefix>/lib/zandrel/          zandrel-window, CrashReport, the workbook
//                                  driver and the odbcinst.ini that names it
//   <prefix>/share/zandrel/        the help pages (help/) and other data
// Every lookup tries the running program's own folder first, then the place
// the install gives the part, seen from <prefix>/bin or <prefix>/lib/zandrel;
// so either program finds every part, built or installed.
#pragma once

#include <string>
#include <vector>

namespace ProgramFiles {

// The folders below the install prefix: the helper programs and the driver,
// and the data. The install rules use the same two (CMakeLists.txt).
extern const char* const kPartsFolder; // "lib/zandrel"
extern const char* const kDataFolder;  // "share/zandrel"

// The running program's folder (/proc/self/exe, links resolved); empty when
// that cannot be read.
std::string ProgramFolder();

// The folders that may hold a helper program or driver file, and data, for a
// program that runs from `programFolder`, in the order they are tried: the
// folder itself, then the install's folder when `programFolder` is
// <prefix>/bin or <prefix>/lib/zandrel. Nothing for an empty folder.
std::vector<std::string> PartFolders(const std::string& programFolder);
std::vector<std::string> DataFolders(const std::string& programFolder);

// The path of the helper program or driver file `name` (PartPath) or of the
// data file or folder `name` (DataPath): in the first folder that holds it;
// when none does, in the program's own folder, so that a message names where
// it was looked for. Empty when ProgramFolder is.
std::string PartPath(const std::string& name);
std::string DataPath(const std::string& name);

} // namespace ProgramFiles

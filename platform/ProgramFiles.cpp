/*
 * Finds the program's helper programs, driver files and data by trying an ordered list of folders.
 * ProgramFolder gives the running program's folder. Folders builds the list from it: the folder
 * itself, then, when it ends in /bin or /<parts folder>, the install's folder for that kind of
 * file. FindIn returns the first path in the list that exists. PartPath and DataPath read
 * ProgramFolder anew on each call.
 */
#include "platform/ProgramFiles.h"

#include "platform/FsUtil.h"

#include <sys/stat.h>

namespace ProgramFiles {

const char* const kPartsFolder = ZANDREL_PARTS_FOLDER;
const char* const kDataFolder = ZANDREL_DATA_FOLDER;

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The install prefix above `programFolder`, empty when the folder is neither
// <prefix>/bin nor <prefix>/<parts folder>.
std::string InstallPrefix(const std::string& programFolder)
{
    for (const std::string& below : {std::string("bin"), std::string(kPartsFolder)}) {
        const std::string end = "/" + below;
        if (EndsWith(programFolder, end)) {
            const std::string prefix = programFolder.substr(0, programFolder.size() - end.size());
            // A program folder of exactly "/bin" leaves an empty prefix. It becomes "/" because
            // the caller reads an empty result as no install prefix at all.
            return prefix.empty() ? std::string("/") : prefix;
        }
    }
    return {};
}

std::vector<std::string> Folders(const std::string& programFolder, const char* installFolder)
{
    std::vector<std::string> folders;
    if (programFolder.empty()) {
        return folders;
    }
    folders.push_back(programFolder);
    const std::string prefix = InstallPrefix(programFolder);
    if (!prefix.empty()) {
        const std::string installed = FsUtil::JoinPath(prefix, installFolder);
        // For a program in <prefix>/lib/zandrel, the parts folder is the program folder itself.
        // For example, /usr/lib/zandrel gives prefix /usr and then the same folder, so it is
        // listed once.
        if (installed != programFolder) {
            folders.push_back(installed);
        }
    }
    return folders;
}

std::string FindIn(const std::vector<std::string>& folders, const std::string& name)
{
    if (folders.empty()) {
        return {};
    }
    for (const std::string& folder : folders) {
        const std::string path = FsUtil::JoinPath(folder, name);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            return path;
        }
    }
    return FsUtil::JoinPath(folders.front(), name);
}

} // namespace

std::string ProgramFolder()
{
    const std::string program = FsUtil::ExecutablePath();
    return program.empty() ? std::string() : FsUtil::DirName(program);
}

std::vector<std::string> PartFolders(const std::string& programFolder)
{
    return Folders(programFolder, kPartsFolder);
}

std::vector<std::string> DataFolders(const std::string& programFolder)
{
    return Folders(programFolder, kDataFolder);
}

std::string PartPath(const std::string& name)
{
    return FindIn(PartFolders(ProgramFolder()), name);
}

std::string DataPath(const std::string& name)
{
    return FindIn(DataFolders(ProgramFolder()), name);
}

} // namespace ProgramFiles

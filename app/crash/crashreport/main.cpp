// CrashReport <program> <temporary folder ending in "/"> [--save <file>]
//
// Shows the crash report "errlog.txt" that the program left in the temporary
// folder, names the dump "crash.dmp" beside it, and with --save copies the
// report to the given file. It sends nothing anywhere.
#include "app/crash/crashreport/ReportView.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a regular file without following a link at its name.
bool ReadReport(const std::string& path, std::string& text)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return n == 0;
}

// Writes the copy through a new file beside the target, then renames it over.
std::string SaveCopy(const std::string& text, const std::string& path)
{
    std::string temp = path + ".tmp-crashreport";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::string error = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        std::string error = std::strerror(errno);
        ::unlink(temp.c_str());
        return error;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    std::string savePath;
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--save" && i + 1 < argc) {
            savePath = argv[++i];
        } else if (arg.rfind("--save=", 0) == 0) {
            savePath = arg.substr(7);
        } else if (count < 2) {
            positional[count++] = arg;
        } else {
            count = 3;
        }
    }
    if (count != 2 || positional[1].empty()) {
        std::fputs("usage: CrashReport <program> <temporary folder>/ [--save <file>]\n", stderr);
        return 2;
    }
    CrashReportFiles files;
    files.program = positional[0];
    std::string folder = positional[1];
    if (folder.back() != '/') {
        folder += '/';
    }
    files.folder = folder;
    files.reportPath = folder + "errlog.txt";
    files.dumpPath = folder + "crash.dmp";
    struct stat st {};
    files.dumpPresent = ::lstat(files.dumpPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!ReadReport(files.reportPath, files.reportText)) {
        files.reportText.clear();
    }
    int status = ShowCrashReport(files);
    if (!savePath.empty() && !files.reportText.empty()) {
        std::string error = SaveCopy(files.reportText, savePath);
        ShowSaveResult(savePath, error);
        if (!error.empty()) {
            status = 1;
        }
    }
    return status;
}

/*
 * Reads a crash report and turns it, together with the dump's state, into the lines CrashReport
 * shows. LoadCrashReport must run first: it fills reportText, programPath and dumpMissing, and
 * ReportLine, DumpLine and CrashNotice choose their strings from these. ShowCrashReport writes the
 * notice and then the report to standard error. SaveReportCopy and the save-result functions serve
 * the window's copy button.
 */
#include "app/crash/crashreport/ReportView.h"

#include "platform/FsUtil.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a regular file without following a link at its name.
bool ReadRegularFile(const std::string& path, std::string& text)
{
    // O_NOFOLLOW refuses a link at the name, and fstat on the opened descriptor checks the very
    // file that is then read.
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
    // Retries on EINTR and stops at end of file (n is 0) or at another error; only end of file
    // counts as a whole read.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return n == 0;
}

// The program's path from the report's line "<path>, run by <user>.", which
// follows "Error occurred at ...".
std::string ProgramPathFromReport(const std::string& text)
{
    const std::size_t at = text.find("Error occurred at ");
    if (at == std::string::npos) {
        return {};
    }
    // For "Error occurred at X.\r\n/opt/app/bin/prog, run by u.\r\n", the next line runs from line
    // + 2 to end, and the path is "/opt/app/bin/prog".
    const std::size_t line = text.find("\r\n", at);
    if (line == std::string::npos) {
        return {};
    }
    const std::size_t end = text.find("\r\n", line + 2);
    // With end at npos, rfind searches the whole text, so the next test rejects a missing line end
    // and a ", run by " that lies before this line.
    const std::size_t runBy = text.rfind(", run by ", end);
    if (end == std::string::npos || runBy == std::string::npos || runBy < line + 2) {
        return {};
    }
    return text.substr(line + 2, runBy - line - 2);
}

} // namespace

void LoadCrashReport(CrashReportFiles& files)
{
    files.reportText.clear();
    if (!ReadRegularFile(files.reportPath, files.reportText)) {
        // A failed read may leave part of the file appended; clearing it makes an empty text mean
        // an unreadable report everywhere after.
        files.reportText.clear();
    }
    const std::string path = ProgramPathFromReport(files.reportText);
    // Falls back to the bare file name given on the command line.
    files.programPath = path.empty() ? files.program : path;
    struct stat st {};
    // lstat makes a link at the dump's name count as missing; an empty dumpPath means no dump was
    // written, which is not the same as missing.
    files.dumpMissing = !files.dumpPath.empty() && (::lstat(files.dumpPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode));
}

std::string ReportLine(const CrashReportFiles& files)
{
    return FormatResString(files.reportText.empty() ? ResId::IDS_CRASH_UNREADABLE : ResId::IDS_CRASH_REPORT_AT,
                           {files.reportPath});
}

std::string DumpLine(const CrashReportFiles& files)
{
    if (files.dumpPath.empty()) {
        return LoadResString(ResId::IDS_CRASH_NO_DUMP);
    }
    if (files.dumpMissing) {
        return FormatResString(ResId::IDS_CRASH_DUMP_NOT_FOUND, {files.dumpPath});
    }
    // Reached only for a dump that is present; the flag from the command line picks whole, limited
    // or cut short.
    unsigned text = ResId::IDS_CRASH_DUMP_AT;
    if (files.dump == CrashReportFiles::Dump::Limited) {
        text = ResId::IDS_CRASH_DUMP_LIMITED;
    } else if (files.dump == CrashReportFiles::Dump::CutShort) {
        text = ResId::IDS_CRASH_DUMP_CUT_SHORT;
    }
    return FormatResString(text, {files.dumpPath, files.programPath});
}

std::string CrashNotice(const CrashReportFiles& files)
{
    return FormatResString(ResId::IDS_CRASH_STOPPED, {files.program}) + "\n" + ReportLine(files) + "\n"
           + DumpLine(files) + "\n" + LoadResString(ResId::IDS_CRASH_NOTHING_SENT) + "\n";
}

int ShowCrashReport(const CrashReportFiles& files)
{
    const std::string notice = CrashNotice(files);
    std::fwrite(notice.data(), 1, notice.size(), stderr);
    if (files.reportText.empty()) {
        return 1;
    }
    std::fputc('\n', stderr);
    std::fwrite(files.reportText.data(), 1, files.reportText.size(), stderr);
    // reportText is not empty here, so back() has a character to read.
    if (files.reportText.back() != '\n') {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    return 0;
}

std::string SaveReportCopy(const std::string& text, const std::string& path)
{
    std::string temp = path + ".tmp-crashreport";
    // O_EXCL and O_NOFOLLOW make the open fail on any file or link already at the temporary name
    // rather than write into it.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return FsUtil::ErrnoText(errno);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::string error = FsUtil::ErrnoText(n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(temp.c_str());
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    // fsync runs before rename, so the renamed file has its content on disk; on any failure the
    // temporary file is removed, the reason returned, and the target left as it was.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        std::string error = FsUtil::ErrnoText(errno);
        ::unlink(temp.c_str());
        return error;
    }
    return {};
}

std::string SaveResultLine(const std::string& path, const std::string& error)
{
    return error.empty() ? FormatResString(ResId::IDS_CRASH_SAVED, {path})
                         : FormatResString(ResId::IDS_CRASH_NOT_SAVED, {path, error});
}

void ShowSaveResult(const std::string& path, const std::string& error)
{
    const std::string line = SaveResultLine(path, error) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

#include "app/crash/crashreport/ReportView.h"

#include <cstdio>

int ShowCrashReport(const CrashReportFiles& files)
{
    std::fprintf(stderr, "%s stopped after a fatal error.\n", files.program.c_str());
    if (files.reportText.empty()) {
        std::fprintf(stderr, "The crash report %s could not be read.\n", files.reportPath.c_str());
        return 1;
    }
    std::fprintf(stderr, "Crash report: %s\n", files.reportPath.c_str());
    if (files.dumpPresent) {
        std::fprintf(stderr, "Crash dump:   %s (open it with: gdb <program> %s)\n", files.dumpPath.c_str(),
                     files.dumpPath.c_str());
    }
    std::fprintf(stderr,
                 "Nothing has been sent anywhere. To keep a copy of the report, run\n"
                 "  CrashReport \"%s\" \"%s\" --save <file>\n\n",
                 files.program.c_str(), files.folder.c_str());
    std::fwrite(files.reportText.data(), 1, files.reportText.size(), stderr);
    if (files.reportText.back() != '\n') {
        std::fputc('\n', stderr);
    }
    return 0;
}

void ShowSaveResult(const std::string& path, const std::string& error)
{
    if (error.empty()) {
        std::fprintf(stderr, "A copy of the crash report was saved as %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "The crash report could not be saved as %s: %s\n", path.c_str(), error.c_str());
    }
}

// CrashReport <program> <folder>/ [<report> [<dump>]] [--window] [--save <file>]
//             [--dump-limited | --dump-cut-short]
//
// Shows the crash report that the program left in the folder (the report's
// and the dump's file names; by default "errlog.txt" and "crash.dmp", an
// empty dump name for none): with --window in its window (on a real
// display; else on standard error too), else on standard error. With --save
// it copies the report to the given file. --dump-limited and
// --dump-cut-short say that the dump is not whole (its size bound left
// memory out; its writing stopped short). It sends nothing anywhere.
#include "app/crash/crashreport/ReportView.h"
#include "app/crash/crashreport/ReportWindow.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string savePath;
    bool window = false;
    CrashReportFiles::Dump dump = CrashReportFiles::Dump::Whole;
    std::string positional[4];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--save" && i + 1 < argc) {
            savePath = argv[++i];
        } else if (arg.rfind("--save=", 0) == 0) {
            savePath = arg.substr(7);
        } else if (arg == "--window") {
            window = true;
        } else if (arg == "--dump-limited") {
            dump = CrashReportFiles::Dump::Limited;
        } else if (arg == "--dump-cut-short") {
            dump = CrashReportFiles::Dump::CutShort;
        } else if (count < 4) {
            positional[count++] = arg;
        } else {
            count = 5;
        }
    }
    if (count < 2 || count > 4 || positional[1].empty()) {
        const std::string usage = LoadResString(ResId::IDS_CRASH_USAGE) + "\n";
        std::fwrite(usage.data(), 1, usage.size(), stderr);
        return 2;
    }
    CrashReportFiles files;
    files.program = positional[0];
    std::string folder = positional[1];
    if (folder.back() != '/') {
        folder += '/';
    }
    files.folder = folder;
    files.reportPath = folder + (count >= 3 && !positional[2].empty() ? positional[2] : "errlog.txt");
    if (count < 4) {
        files.dumpPath = folder + "crash.dmp";
    } else if (!positional[3].empty()) {
        files.dumpPath = folder + positional[3];
    }
    files.dump = dump;
    LoadCrashReport(files);
    int status = window ? ShowCrashWindow(files, argc, argv) : ShowCrashReport(files);
    if (!savePath.empty() && !files.reportText.empty()) {
        std::string error = SaveReportCopy(files.reportText, savePath);
        ShowSaveResult(savePath, error);
        if (!error.empty()) {
            status = 1;
        }
    }
    return status;
}

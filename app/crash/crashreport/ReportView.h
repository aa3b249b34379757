// How CrashReport shows a report to the user: on standard error (batch mode,
// or no display to be had), or in its window (ReportWindow.h). Every line is
// Russian, from the program's string table; the report text itself is shown
// as it was written.
#pragma once

#include <string>

struct CrashReportFiles {
    std::string program;     // the program that crashed (its file name)
    std::string programPath; // its full path as the report gives it, else the file name
    std::string folder;      // the report's folder, ending in "/"
    std::string reportPath;  // .../errlog-<number>-<time>Z-<pid>.txt
    std::string dumpPath;    // .../crash-<number>-<time>Z-<pid>.dmp; empty when none was written
    // The dump was named but is not there as a regular file (LoadCrashReport).
    bool dumpMissing = false;
    // Whether the dump is whole: the size bound may have left memory out
    // (--dump-limited), its writing may have stopped short (--dump-cut-short).
    enum class Dump { Whole, Limited, CutShort } dump = Dump::Whole;
    std::string reportText; // empty when the report could not be read
};

// Reads the report and looks for the dump: fills reportText, programPath and
// dumpMissing (the dump named is not a regular file there). Neither is
// followed through a link.
void LoadCrashReport(CrashReportFiles& files);

// The lines that name what happened and where the files are, one per line,
// each ended by "\n".
std::string CrashNotice(const CrashReportFiles& files);
// The notice's lines on the report (where it is, or that it could not be
// read) and on the dump (where it is and whether it is whole, that it was
// not found where it was named, or that none was written).
std::string ReportLine(const CrashReportFiles& files);
std::string DumpLine(const CrashReportFiles& files);

// Writes the notice and the report to standard error; the exit status of the
// program (1 when the report could not be read).
int ShowCrashReport(const CrashReportFiles& files);

// Copies the report text to path through a new file beside it that is then
// renamed over it; the system's reason when that failed (FsUtil::ErrnoText:
// Russian in the window), else empty.
std::string SaveReportCopy(const std::string& text, const std::string& path);
// The line that says a copy was saved at path, or why not.
std::string SaveResultLine(const std::string& path, const std::string& error);
// Tells the user on standard error that a copy was saved at path, or why not.
void ShowSaveResult(const std::string& path, const std::string& error);

// How CrashReport shows a report to the user. This build has no window
// toolkit, so the view writes to standard error; a windowed view can take its
// place behind the same two calls.
#pragma once

#include <string>

struct CrashReportFiles {
    std::string program;    // the program that crashed (its file name)
    std::string folder;     // the temporary folder, ending in "/"
    std::string reportPath; // .../errlog.txt
    std::string dumpPath;   // .../crash.dmp
    std::string reportText; // empty when the report could not be read
    bool dumpPresent = false;
};

// Shows the report; returns the exit status of the program.
int ShowCrashReport(const CrashReportFiles& files);
// Tells the user that a copy was saved at path, or why it was not.
void ShowSaveResult(const std::string& path, const std::string& error);

// Process entry work: the choice between batch mode and the window, the
// command file, the start folder and the reporting of batch results.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/batch/CommandLineJob.h"

// The roads one run of the process can take.
enum class Road {
    Window,        // no argument, or one empty argument
    Job,           // one command-line job
    CommandFile,   // a text file of jobs, one per line
    StartUpFolder, // store the start folder, then the window
    SyntaxError,   // the line matches nothing
};

struct CommandLineRoad {
    Road road = Road::Window;
    // The line the road works on: the job's line, the command file's path,
    // the start-folder line.
    std::string line;
};

// Rebuilds the one command line the arguments stand for: joined with single
// blanks (none before an argument after the target's that begins with a
// comma, so that no blank ends up in the value before it), an argument that holds a blank or a tab and no double quote wrapped
// in double quotes, its trailing commas staying outside them. The first
// argument, the target, when it holds a double quote, is wrapped in double
// quotes with each of its own doubled (ReadQuoted reads it back), unless it
// is written in quotes already. A single argument is taken as it is.
std::string JoinArguments(const std::vector<std::string>& arguments);

// Chooses the road for the arguments (the program name not included).
CommandLineRoad ChooseRoad(const std::vector<std::string>& arguments);

// The folder of a start-folder line: the line without its first
// "StartUpFolder", trimmed of white space, of quotes, of white space again.
std::string StartUpFolderFromLine(const std::string& line);

// The exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitNoWindow = 2;

// The window mode: shows the main window and answers the exit status once
// it has closed. The program's main hands it in from the window library;
// batch mode and the tests of this layer run without it and never link Qt.
using WindowRunner = std::function<int()>;

struct RunContext {
    JobServices services;
    std::FILE* out = stdout; // batch results that are successes
    std::FILE* err = stderr; // batch errors, the jobs' texts (unless
                             // services.messages is set), the window-mode notice
    // Runs on the window and start-folder roads; without one those roads
    // write a notice and end with kExitNoWindow.
    WindowRunner window;
};

// Runs one road and reports its result; the exit status.
int Run(const std::vector<std::string>& arguments, const RunContext& context = RunContext());

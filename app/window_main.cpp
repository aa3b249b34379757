// Process entry of zandrel-window: the window mode, which zandrel hands its
// window and start-folder roads to. Any other road runs as in zandrel.
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/crash/CrashReporter.h"
#include "ui/frame/WindowRoad.h"

int main(int argc, char** argv)
{
    // A crash of a run that shows the window is reported in a window too.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    SetCrashReportWindow(RoadShowsWindow(ChooseRoad(arguments).road) && DisplayNamed());
    return RunProgram(argc, argv, [&argc, argv] { return RunWindowMode(argc, argv); });
}

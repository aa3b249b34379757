// Process entry of zandrel-window: the window mode, which zandrel hands its
// window and start-folder roads to. Any other road runs as in zandrel.
#include "app/Program.h"
#include "ui/frame/WindowRoad.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv, [&argc, argv] { return RunWindowMode(argc, argv); });
}

// Process entry of zandrel, the program users start: batch mode. The window
// and start-folder roads are handed to the window program beside it.
#include <utility>

#include "app/Program.h"

int main(int argc, char** argv)
{
    // Returns only on batch roads, or when the window program cannot start.
    WindowRunner window = HandOverWindowRoads(argc, argv);
    return RunProgram(argc, argv, std::move(window));
}

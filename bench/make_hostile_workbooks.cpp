// Writes the workbooks of tests/support/WorkbookForge.h into a folder:
// sound.xls and hostile_<n>.xls; prints one line per file: path, size, name.
#include "tests/support/WorkbookForge.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile_workbooks <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::ofstream(folder + "/sound.xls", std::ios::binary) << forge::SoundWorkbook();
    std::printf("%s/sound.xls\t%zu\ta sound workbook\n", folder.c_str(), forge::SoundWorkbook().size());
    int n = 0;
    for (const forge::Hostile& h : forge::HostileWorkbooks()) {
        const std::string path = folder + "/hostile_" + std::to_string(n++) + ".xls";
        std::ofstream(path, std::ios::binary) << h.bytes;
        std::printf("%s\t%zu\t%s\n", path.c_str(), h.bytes.size(), h.name.c_str());
    }
    return 0;
}

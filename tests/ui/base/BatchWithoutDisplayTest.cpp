// Batch mode needs no display and no Qt.
#include "tests/support/Oracles.h"
#include "tests/ui/harness/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// The environment without the variables that name a display or a Qt platform.
std::vector<std::string> EnvironmentWithoutDisplay()
{
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") {
            out.push_back(entry);
        }
    }
    return out;
}

int RunProgram(std::vector<std::string> args, std::vector<std::string> env)
{
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kProgram = std::string(ZANDREL_BIN_DIR) + "/zandrel";

TEST(BatchWithoutDisplay, ExportXmlSucceedsWithNoDisplayVariables)
{
    const std::string folder = guitest::ScratchDir("batch");
    const std::string image = folder + "/photo.jpg";
    std::string error;
    ASSERT_TRUE(guitest::MakeJpeg(image, 40, 30, {{"Exif.Image.Make", "Canon"}}, {}, {}, &error)) << error;

    EXPECT_EQ(RunProgram({kProgram, image, "ExportXML"}, EnvironmentWithoutDisplay()), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(image + ".xml"));
}

// The window program links the window mode; the batch layer does not: its
// test program, which links only that layer, needs no Qt.
TEST(BatchWithoutDisplay, BatchLayerLinksNoQtLibrary)
{
    const std::string batchTests = std::string(ZANDREL_BIN_DIR) + "/app_tests";
    const std::string needed = testsupport::Capture("readelf -d " + testsupport::ShellQuote(batchTests) + " 2>&1");
    ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("libQt"), std::string::npos) << needed;
}

} // namespace

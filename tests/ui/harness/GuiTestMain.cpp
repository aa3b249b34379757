// The main of every window-mode test program: a private home, the offscreen
// platform, the QApplication, then GoogleTest.
#include "tests/support/TempFolders.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace guitest {
// Set once here, read by TestRoot().
std::string g_testRoot;
} // namespace guitest

int main(int argc, char** argv)
{
    guitest::g_testRoot = testsupport::MakeTempFolder("zandrel-gui");
    if (guitest::g_testRoot.empty()) {
        std::fprintf(stderr, "cannot make the test folder\n");
        return 1;
    }
    // HOME, the XDG folders and TMPDIR inside it for the whole run.
    const testsupport::ScopedHome home(guitest::g_testRoot, true);
    // No display is needed, and none of the user's is touched.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        // QCoreApplication took the user's locale for everything; numbers in
        // texts and files go back to the C locale, as in the program.
        std::setlocale(LC_NUMERIC, "C");
        result = RUN_ALL_TESTS();
    }
    if (std::getenv("ZANDREL_KEEP_TEST_HOME") == nullptr) {
        testsupport::RemoveTree(guitest::g_testRoot);
    } else {
        std::fprintf(stderr, "test folder kept: %s\n", guitest::g_testRoot.c_str());
    }
    return result;
}

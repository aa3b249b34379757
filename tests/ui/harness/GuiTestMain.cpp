// The main of every window-mode test program: a private home, the offscreen
// platform, the QApplication, then GoogleTest.
#include <QApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace guitest {
// Set once here, read by TestRoot().
std::string g_testRoot;
} // namespace guitest

namespace {

bool MakePrivateFolders()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) + "/zandrel-gui-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make the test folder %s: %s\n", pattern.c_str(), std::strerror(errno));
        return false;
    }
    guitest::g_testRoot = pattern;
    const struct {
        const char* variable;
        const char* folder;
    } places[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
    };
    for (const auto& place : places) {
        const std::string path = pattern + "/" + place.folder;
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec || ::chmod(path.c_str(), 0700) != 0) {
            std::fprintf(stderr, "cannot make the test folder %s\n", path.c_str());
            return false;
        }
        ::setenv(place.variable, path.c_str(), 1);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!MakePrivateFolders()) {
        return 1;
    }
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
        std::error_code ec;
        std::filesystem::remove_all(guitest::g_testRoot, ec);
    } else {
        std::fprintf(stderr, "test folder kept: %s\n", guitest::g_testRoot.c_str());
    }
    return result;
}

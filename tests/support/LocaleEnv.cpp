#include "tests/support/LocaleEnv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

bool RunLocaledef(const std::string& source, const std::string& target, std::string& error)
{
    std::vector<std::string> args = {"localedef", "-i", source, "-f", "UTF-8", target};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = std::string("cannot start localedef: ") + std::strerror(rc);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // localedef answers 1 for warnings; what counts is the locale it wrote.
    if (!std::filesystem::exists(target + "/LC_TIME")) {
        error = "localedef did not build " + target + " (is the locales package installed?)";
        return false;
    }
    return true;
}

} // namespace

std::string EnsureTestLocale(const std::string& name, std::string& error)
{
    namespace fs = std::filesystem;
    const std::string dir = ZANDREL_TEST_LOCALE_DIR;
    const std::string target = dir + "/" + name;
    const std::string source = name.substr(0, name.find('.'));
    if (fs::exists(target + "/LC_TIME")) {
        return dir;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    const int lock = open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        error = "cannot open the locale lock file";
        return {};
    }
    flock(lock, LOCK_EX);
    std::string result = dir;
    if (!fs::exists(target + "/LC_TIME")) {
        const std::string building = dir + "/building." + std::to_string(getpid());
        fs::remove_all(building, ec);
        if (RunLocaledef(source, building, error)) {
            fs::rename(building, target, ec);
            if (ec) {
                error = "cannot move the built locale into place: " + ec.message();
                result.clear();
            }
        } else {
            result.clear();
        }
        fs::remove_all(building, ec);
    }
    flock(lock, LOCK_UN);
    close(lock);
    return result;
}

ScopedLocale::ScopedLocale(const std::string& name)
{
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"}) {
        const char* value = std::getenv(var);
        m_saved.push_back(Saved{var, value != nullptr, value != nullptr ? value : ""});
    }
    std::string locpath;
    if (name.rfind("C.", 0) != 0 && name != "C") {
        locpath = EnsureTestLocale(name, m_error);
        if (locpath.empty()) {
            return;
        }
    }
    if (locpath.empty()) {
        unsetenv("LOCPATH");
    } else {
        setenv("LOCPATH", locpath.c_str(), 1);
    }
    unsetenv("LC_TIME");
    unsetenv("LANG");
    setenv("LC_ALL", name.c_str(), 1);
    locale_t probe = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (probe == static_cast<locale_t>(nullptr)) {
        m_error = "the locale " + name + " cannot be loaded";
        return;
    }
    freelocale(probe);
    m_ok = true;
}

ScopedLocale::~ScopedLocale()
{
    for (const Saved& s : m_saved) {
        if (s.set) {
            setenv(s.name.c_str(), s.value.c_str(), 1);
        } else {
            unsetenv(s.name.c_str());
        }
    }
}

} // namespace testsupport

// glibc's own leak, which the locales built here bring out: with LOCPATH set,
// newlocale() turns it into a list of folders (argz_create_sep, then
// argz_add_sep for the default folder) and never frees that list, so every
// newlocale() of a locale but C leaks it (setlocale() frees its own). Our
// code and the tests call newlocale() with LOCPATH set, so the leak checker
// would fail each locale test after it passed. The leak checker sees the
// block allocated in argz_add_sep (libc has no frame pointers, so the stack
// it keeps ends there), which only the locale functions call. glibc exports
// the function under two names: with libc6-dbg the frame reads
// "__argz_add_sep", from a stripped libc "argz_add_sep". Only those two
// exact names are suppressed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:^__argz_add_sep$\n"
           "leak:^argz_add_sep$\n";
}

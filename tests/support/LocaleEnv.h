// Switching the user's locale inside a test: the environment names the
// locale (LC_ALL) and, for locales built by the tests, where it lies (LOCPATH).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The locales the locale-dependent tests run under.
inline const char* const kLocales[] = {"C.UTF-8", "ru_RU.UTF-8"};

// Builds a UTF-8 locale such as "ru_RU.UTF-8" into the build folder once
// (safe when several test processes start together); answers the folder to
// give as LOCPATH, or an empty text with `error` set.
std::string EnsureTestLocale(const std::string& name, std::string& error);

// Sets LC_ALL (and LOCPATH for every locale but C and C.UTF-8, which are
// built here) for its lifetime and
// puts the old values back afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

private:
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Saved> m_saved;
    bool m_ok = false;
    std::string m_error;
};

} // namespace testsupport

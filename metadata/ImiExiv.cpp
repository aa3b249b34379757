// exiv2's set-up for the process and its messages.
#include "metadata/ImiExiv.h"

#include "metadata/XmpGuard.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace ZEVUza {

namespace {

thread_local std::vector<std::string>* t_exivMessages = nullptr;

void ExivLogHandler(int level, const char* text)
{
    // Outside an image operation exiv2's messages are dropped: batch output
    // stays clean.
    if (t_exivMessages == nullptr || text == nullptr) {
        return;
    }
    std::string line = level >= Exiv2::LogMsg::error ? "Error: " : "Warning: ";
    line += text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    try {
        t_exivMessages->push_back(std::move(line));
    } catch (...) {
        // Out of memory for one line of exiv2's report: the line is dropped.
        // No file is touched here, and what the line would tell is judged by
        // the checks of the read and write themselves.
    }
}

} // namespace

void InitExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(ExivLogHandler);
        XmpGuard::SetUpExiv2();
    });
}

CExivMessageScope::CExivMessageScope(std::vector<std::string>* messages) : m_previous(t_exivMessages)
{
    t_exivMessages = messages;
}

CExivMessageScope::~CExivMessageScope()
{
    t_exivMessages = m_previous;
}

} // namespace ZEVUza

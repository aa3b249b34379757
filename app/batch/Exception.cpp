/*
 * Carries a message and a detail. GetText joins them with one blank, and WithMore adds more after
 * the detail with "; " between.
 */
#include "app/batch/Exception.h"

#include <utility>

Exception::Exception(std::string message, std::string detail) : message(std::move(message)), detail(std::move(detail))
{
}

std::string Exception::GetText() const
{
    if (detail.empty()) {
        return message;
    }
    return message + " " + detail;
}

Exception Exception::WithMore(const std::string& more) const
{
    return Exception(message, detail.empty() ? more : detail + "; " + more);
}

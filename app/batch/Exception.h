// The value in which every batch result, success included, and every batch
// error travels to Run, which reports it.
#pragma once

#include <string>

class Exception {
public:
    Exception(std::string message, std::string detail);

    // The message alone when there is no detail; otherwise the message, one
    // blank and the detail. Messages from the string table keep their own
    // trailing blank, so message and detail stand two blanks apart.
    std::string GetText() const;

    // The same message with more said after the detail ("; " between them),
    // or as the detail when there is none: where a failure happened.
    Exception WithMore(const std::string& more) const;

    const std::string& GetMessage() const { return message; }
    const std::string& GetDetail() const { return detail; }

private:
    std::string message;
    std::string detail;
};

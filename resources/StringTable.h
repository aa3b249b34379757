// The program's string table: user-visible texts identified by number.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The text with the given number; an empty text when the table has none.
std::string LoadResString(unsigned id);

// The text with the given number with its places filled: "%1" to "%9" stand for
// the values in the order given, so a text may name them in any order; "%%" is
// one percent sign. A place with no value given stays as it is written, and so
// does a percent sign before anything else. Every line the program composes for
// a user, in either mode, is built here: the words come from the table, only
// the values (paths, tag names, numbers, the system's reasons) from the caller.
std::string FormatResString(unsigned id, std::initializer_list<std::string_view> values);

// The same over a text the caller already holds (a text loaded earlier).
std::string FormatText(std::string_view text, std::initializer_list<std::string_view> values);

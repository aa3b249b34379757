// Known false warnings of the compilers the project is built with, silenced
// only where they stand: a statement that draws one sits between a _BEGIN and
// an _END macro here, with a comment naming the fault. Every other place
// keeps the warning.
#pragma once

// GCC 12 at -O2 and above (its bug 105329): where a one-character literal and
// a std::string are joined or assigned, the inlined copy inside std::string is
// reported as a memcpy of "9223372036854775810 or more bytes" that "may
// overlap" (-Wrestrict). The copy never overlaps; the compiler's range
// analysis of the string's length is wrong. Other compilers see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#define ZANDREL_GCC12_FALSE_RESTRICT_BEGIN                                                                             \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define ZANDREL_GCC12_FALSE_RESTRICT_END _Pragma("GCC diagnostic pop")
#else
#define ZANDREL_GCC12_FALSE_RESTRICT_BEGIN
#define ZANDREL_GCC12_FALSE_RESTRICT_END
#endif

/*
 * Builds a standard-error message of any length: the program's short name, a colon, the
 * printf-formatted text and a line end.
 */
#include "error.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>

std::string said(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length the text needs, so an n of sizeof text or more means the
    // text was cut.
    const int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string s = std::string(program_invocation_short_name) + ": ";
    if (n >= static_cast<int>(sizeof text)) {
        // A long name or label in the message: formatted again at its length.
        std::string whole(static_cast<size_t>(n) + 1, '\0');
        va_start(args, format);
        vsnprintf(whole.data(), whole.size(), format, args);
        va_end(args);
        whole.resize(static_cast<size_t>(n));
        return s + whole + "\n";
    }
    return s + text + "\n";
}

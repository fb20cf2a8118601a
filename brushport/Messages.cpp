#include "Messages.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>

namespace abraxa {

namespace {

std::string FormatList(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    // Paths and names can be long: measure first, then format.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (length > 0) {
        text.assign(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace

void LogFormat(const Log& log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log.out << FormatList(format, args);
    va_end(args);
}

void LogError(const Log& log, const char* format, ...) {
    // Progress written so far goes out first, so that the two streams read in order where they meet.
    log.out.flush();
    va_list args;
    va_start(args, format);
    log.err << FormatList(format, args);
    va_end(args);
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatList(format, args);
    va_end(args);
    return text;
}

}  // namespace abraxa

#include "Messages.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>

namespace abraxa {

void LogFormat(std::ostream& log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Paths and names can be long: measure first, then format.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string text(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, again);
        log << text;
    }
    va_end(again);
}

}  // namespace abraxa

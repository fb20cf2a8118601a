/*
 * Makes numeric identifiers and converts them to and from decimal text. The 64-bit identifier
 * packs the clock reading in milliseconds above 16 random bits. The 32-bit identifier adds a
 * random value to the seconds elapsed since a fixed local reference time.
 */
#include "foundation/OXLD_Utilities.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

std::uint64_t OX_GenerateUID64() {
    const OX_ClockSeconds seconds = OX_GetSystemTimeAsSecondsWithMiliseconds();
    const auto milliseconds = static_cast<std::uint64_t>(seconds * 1000);
    return (milliseconds << 16) | static_cast<std::uint64_t>(std::rand() & 0xFFFF);
}

int OX_ConvertUID64ToString(std::uint64_t uid, char* text) {
    // Writes at most kUID64TextSize bytes, including the terminator, and returns whatever snprintf
    // returns.
    return std::snprintf(text, kUID64TextSize, "%llu", static_cast<unsigned long long>(uid));
}

std::uint64_t OX_ConvertStringToUID64(const char* text) {
    // Parses in base 10 with no error report; text that starts with no digits gives 0.
    return static_cast<std::uint64_t>(std::strtoull(text, nullptr, 10));
}

std::uint32_t OX_GenerateUID32() {
    std::tm reference{};
    reference.tm_year = 100;  // 2000
    reference.tm_mday = 1;
    // A negative tm_isdst lets mktime decide whether daylight time applies at the reference
    // moment.
    reference.tm_isdst = -1;
    const std::time_t referenceTime = std::mktime(&reference);
    const auto seconds = static_cast<std::int64_t>(std::difftime(std::time(nullptr), referenceTime));
    return static_cast<std::uint32_t>(seconds + std::rand());
}

int OX_ConvertUID32ToString(std::uint32_t uid, char* text) {
    return std::snprintf(text, kUID32TextSize, "%u", static_cast<unsigned>(uid));
}

std::uint32_t OX_ConvertStringToUID32(const char* text) {
    return static_cast<std::uint32_t>(std::atoi(text));
}

std::string ConvertPointerToStdString(const void* pointer) {
    std::ostringstream text;
    text << pointer;
    return text.str();
}

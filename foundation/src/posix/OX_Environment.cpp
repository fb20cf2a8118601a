/*
 * Reads an environment variable as a copy; an unset one gives nullopt.
 */
#include "foundation/OX_Environment.h"

#include <cstdlib>

std::optional<std::string> OX_GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Environment variables of the process, UTF-8.
#pragma once

#include <optional>
#include <string>

/// The variable's value; nullopt when it is not set. A variable set to the empty text is set: on Windows
/// it is read from the process block, where the C runtime's copy would have dropped it.
std::optional<std::string> OX_GetEnvironment(const char* name);

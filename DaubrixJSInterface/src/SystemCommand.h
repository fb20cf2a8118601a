// Running one command through the C runtime's command processor: the platform part of the library.
#pragma once

/// How the command text reaches the command processor.
enum class CommandEncoding {
    Wide,   ///< UTF-8 converted to UTF-16 for the wide system call (Windows); bytes unchanged elsewhere
    Bytes,  ///< bytes unchanged to the narrow system call
};

/// Status of a command that could not be run: no command processor, or text that could not be converted.
inline constexpr int kCommandNotRun = -1;

/// Runs `text` (NUL-terminated, not null) synchronously and returns what the system call returned, or
/// kCommandNotRun. Never throws.
int RunSystemCommand(const char* text, CommandEncoding encoding);

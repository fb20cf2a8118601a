// Running a built program from a test as a user runs it: its output and exit code. A generous limit,
// which only a hang reaches, kills the run, so that a program that waits forever fails its test instead
// of stopping the suite.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace hosttesting {

struct CommandOutcome {
    int exitCode = -1;   // 137 when the limit killed the run
    std::string output;  // standard output and standard error
};

inline constexpr int kHangLimitSeconds = 120;

/// Runs `command` (shell syntax, arguments quoted by the caller) and waits for it to end.
inline CommandOutcome RunCommand(const std::string& command) {
    const std::string limited =
        "timeout -s KILL " + std::to_string(kHangLimitSeconds) + " " + command + " 2>&1";
    CommandOutcome outcome;
    FILE* pipe = popen(limited.c_str(), "r");
    if (pipe == nullptr) return outcome;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), int(buffer.size()), pipe) != nullptr) outcome.output += buffer.data();
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

#ifdef DAUBRIX_BIN_DIR
/// Runs the built program `name` from the build's program folder with `arguments` (shell syntax, quoted
/// by the caller), as a user runs it.
inline CommandOutcome RunBuiltProgram(const std::string& name, const std::string& arguments) {
    return RunCommand(std::string(DAUBRIX_BIN_DIR) + "/" + name + " " + arguments);
}
#endif

}  // namespace hosttesting

// daubrix-host's project commands: make, duplicate in and inspect saved projects, each in a fresh host.
#pragma once

#include <string>
#include <vector>

/// Runs a project command ("new-project", "duplicate", "remove", "info") with its arguments; returns
/// the exit code, or -1 when the command is not a project command.
int RunProjectCommand(const std::string& pluginPath, const std::vector<std::string>& args);

extern const char* const kProjectCommandsUsage;

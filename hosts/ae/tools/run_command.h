// daubrix-host run: renders a scenario to image files in a fresh headless host.
#pragma once

#include <string>
#include <vector>

/// Runs "run SCENARIO --out DIR [--cache DIR]" (args[0] is "run"); returns the exit code, or -1 when the
/// arguments do not form that command.
int RunScenarioCommand(const std::string& pluginPath, const std::vector<std::string>& args);

extern const char* const kRunCommandUsage;

/// The monitor plug-in's path: its file beside the effect's.
std::string MonitorPluginBeside(const std::string& effectPath);

// What the headless host asks of the system it runs on: the environment, its own file, the memory it may
// take. POSIX bodies in src/posix, Windows bodies in src/win.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostfolders/HeldFolder.h"

namespace aehost {

/// The file ending of a plug-in module on this system.
#ifdef _WIN32
inline constexpr char kPluginSuffix[] = ".dll";
#else
inline constexpr char kPluginSuffix[] = ".so";
#endif

/// Sets an environment variable of the process (UTF-8 name and value); with `replace` false an existing
/// value stays. The plug-ins loaded later, and those loaded already, read the new value.
void SetHostEnvironment(const std::string& name, const std::string& value, bool replace = true);
/// Removes the variable from the process environment.
void UnsetHostEnvironment(const std::string& name);
/// The program's arguments after its name, as UTF-8 (on Windows read wide from the command line, so a
/// path outside the ANSI code page keeps its letters).
std::vector<std::string> HostArguments(int argc, char** argv);
/// The path of the running program (UTF-8).
std::string HostExecutablePath();
/// The process identifier.
long HostProcessId();
/// Whether the standard error stream is a terminal (a person watches it), not a pipe or a file.
bool HostStandardErrorIsTerminal();
/// Memory the system can hand out now, or all of it where that is not reported; 0 when neither is known.
std::uint64_t HostAvailableMemory();

/// The hold of a folder for the run's own writes (hostfolders/HeldFolder.h).
using hostfolders::HeldFolder;
using hostfolders::HoldFolder;

}  // namespace aehost

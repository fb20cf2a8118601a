// What the headless host asks of the system it runs on: the environment, its own file, the memory it may
// take. POSIX bodies in src/posix, Windows bodies in src/win.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

/// A folder held by this process for its own writes. While it lives, no other hold of the folder is had,
/// in this process or another; it ends when dropped or when the process ends, however it ends (killed
/// included), and leaves nothing behind in the folder.
class HeldFolder {
  public:
    explicit HeldFolder(std::intptr_t handle) : m_handle(handle) {}
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

  private:
    std::intptr_t m_handle;
};

/// Holds `folder` (UTF-8; it exists) at once, without waiting: null when another hold has it. Throws
/// std::runtime_error, naming the folder and the cause, when it cannot be opened to be held.
std::unique_ptr<HeldFolder> HoldFolder(const std::string& folder);

}  // namespace aehost

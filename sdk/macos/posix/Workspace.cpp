#include "macos/Workspace.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "UnixSocket.h"
#include "macos/Session.h"

extern char** environ;

namespace macos {
namespace {

constexpr const char* kInfoPlist = "Contents/Info.plist";
constexpr const char* kExecutableFolder = "Contents/MacOS";
constexpr std::string_view kExecutableMarker = "/Contents/MacOS/";
constexpr std::string_view kBundleExtension = ".app";
constexpr std::string_view kIdentifierKey = "CFBundleIdentifier";
constexpr std::string_view kExecutableKey = "CFBundleExecutable";
// A property list is a few hundred bytes; anything far larger is not one.
constexpr std::streamsize kMaxInfoBytes = 64 * 1024;
// The system caps a program's arguments and environment together well below this.
constexpr std::streamsize kMaxEnvironmentBytes = 4 * 1024 * 1024;
// How long a look waits for a process to finish replacing its program: only a hung one takes this long,
// however starved the machine.
constexpr std::chrono::seconds kImageSetUpLimit{30};

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::streamsize limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // In chunks: a buffer of the whole limit would cost its pages for every process's environment read.
    std::string text;
    char chunk[16 * 1024];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(file.gcount()));
        if (static_cast<std::streamsize>(text.size()) > limit) return std::nullopt;
    }
    return text;
}

// The session tag in an environment block (NUL-separated NAME=value entries); "" for none.
std::string SessionTagIn(std::string_view environment) {
    const std::string prefix = std::string(kSessionTagVariable) + "=";
    size_t at = 0;
    while (at < environment.size()) {
        size_t end = environment.find('\0', at);
        if (end == std::string_view::npos) end = environment.size();
        const std::string_view entry = environment.substr(at, end - at);
        if (entry.starts_with(prefix)) return std::string(entry.substr(prefix.size()));
        at = end + 1;
    }
    return "";
}

// Applications of another session (another login, or another test run) are not this session's: the
// session a process belongs to is the tag it was started with.
bool InThisSession(pid_t pid) {
    const char* own = std::getenv(kSessionTagVariable);
    const auto environment = ReadSmallFile("/proc/" + std::to_string(pid) + "/environ", kMaxEnvironmentBytes);
    return environment && SessionTagIn(*environment) == (own != nullptr ? own : "");
}

// The string value that follows <key>KEY</key>; nullopt when absent or not a plain string.
std::optional<std::string> StringForKey(std::string_view plist, std::string_view key) {
    const std::string keyTag = "<key>" + std::string(key) + "</key>";
    size_t at = plist.find(keyTag);
    if (at == std::string_view::npos) return std::nullopt;
    at = plist.find_first_not_of(" \t\r\n", at + keyTag.size());
    constexpr std::string_view kOpen = "<string>";
    if (at == std::string_view::npos || plist.substr(at, kOpen.size()) != kOpen) return std::nullopt;
    const size_t start = at + kOpen.size();
    const size_t end = plist.find("</string>", start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string value(plist.substr(start, end - start));
    if (value.empty() || value.find_first_of("<&") != std::string::npos) return std::nullopt;
    return value;
}

// The executable name must stay inside Contents/MacOS: a file name, no folders.
bool IsPlainFileName(std::string_view name) {
    return name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<pid_t> PidOfProcFolder(const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    struct stat info {};
    if (stat(entry.path().c_str(), &info) != 0 || info.st_uid != geteuid()) return std::nullopt;
    return static_cast<pid_t>(std::stoi(name));
}

// The bundle whose executable `program` is, if any.
std::optional<Bundle> BundleOfProgram(const std::string& program) {
    const size_t marker = program.rfind(kExecutableMarker);
    if (marker == std::string::npos) return std::nullopt;
    const std::string_view bundlePath = std::string_view(program).substr(0, marker);
    if (!bundlePath.ends_with(kBundleExtension)) return std::nullopt;
    auto bundle = BundleWithPath(std::string(bundlePath));
    if (!bundle || bundle->executablePath != std::filesystem::path(program)) return std::nullopt;
    return bundle;
}

// The second word of the process's command line: where the system starts a script as
// "<interpreter> <script>", the script.
std::optional<std::string> SecondWordOfCommand(pid_t pid) {
    const auto command = ReadSmallFile("/proc/" + std::to_string(pid) + "/cmdline", kMaxInfoBytes);
    if (!command) return std::nullopt;
    const size_t start = command->find('\0');
    if (start == std::string::npos || start + 1 >= command->size()) return std::nullopt;
    return command->substr(start + 1, command->find('\0', start + 1) - start - 1);
}

// Whether `script` names `interpreter` on its "#!" line (links resolved).
bool InterpretedBy(const std::filesystem::path& script, const std::filesystem::path& interpreter) {
    std::ifstream file(script);
    std::string line;
    if (!std::getline(file, line) || !line.starts_with("#!")) return false;
    const size_t start = line.find_first_not_of(" \t", 2);
    if (start == std::string::npos) return false;
    std::error_code error;
    const auto named =
        std::filesystem::canonical(line.substr(start, line.find_first_of(" \t\r", start) - start), error);
    return !error && named == interpreter;
}

// The bundle of a running process, if any: the one holding its executable or, while a bundle's program
// that is a script runs under its interpreter, the one holding the script. An application is running
// from its launch on, whatever its program is.
std::optional<Bundle> BundleOfProcess(pid_t pid) {
    std::error_code error;
    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    if (error) return std::nullopt;  // gone, a zombie, or not ours
    if (auto bundle = BundleOfProgram(exe)) return bundle;
    const auto script = SecondWordOfCommand(pid);
    if (!script) return std::nullopt;
    auto bundle = BundleOfProgram(*script);
    if (!bundle || !InterpretedBy(*script, exe)) return std::nullopt;
    return bundle;
}

// Runs in the short-lived middle process: starts the application, writes its process id to `report`
// and exits with the spawn's errno.
[[noreturn]] void SpawnDetached(const char* executable, int report) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream = 0; stream <= 2; ++stream) {
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Nor does it hold any other file of its launcher: a server that kept a test's output pipe or a
    // launcher's lock open would hold them for as long as it runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A launched application starts with the default signal handling, whatever its launcher blocks or
    // ignores: it must be able to receive a termination request.
    sigset_t none, terminating;
    sigemptyset(&none);
    sigemptyset(&terminating);
    sigaddset(&terminating, SIGTERM);
    sigaddset(&terminating, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &terminating);
    // A process group of its own keeps the launcher's terminal signals from it. It stays in the launcher's
    // session: the system schedules each session as a group, and a new one on a loaded machine was left
    // without a processor for half a minute, the launch held up far past any client's wait.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* arguments[] = {const_cast<char*>(executable), nullptr};
    pid_t pid = 0;
    const int result = posix_spawn(&pid, executable, &actions, &attributes, arguments, environ);
    if (result == 0 && write(report, &pid, sizeof(pid)) != static_cast<ssize_t>(sizeof(pid))) _exit(EPIPE);
    _exit(result);
}

// The fields of /proc/<pid>/stat that follow the parenthesised command name (state, parent, ...); empty
// when the process is gone.
std::string StatFieldsAfterName(pid_t pid) {
    const auto stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", kMaxInfoBytes);
    if (!stat) return {};
    const size_t nameEnd = stat->rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat->size()) return {};
    return stat->substr(nameEnd + 2);
}

// The state letter of a process; 0 when it is gone.
char ProcessState(pid_t pid) {
    const std::string fields = StatFieldsAfterName(pid);
    return fields.empty() ? 0 : fields[0];
}

// The parent of a process; 0 when it is gone.
pid_t ParentProcess(pid_t pid) {
    std::istringstream fields(StatFieldsAfterName(pid));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    return fields ? parent : 0;
}

// A process that replaces its program has the new one from the start, but its arguments and environment
// only once the system has laid them out: a launcher's start returns in between, and a starter that
// replaces itself with the server passes through it. Caught there it would look like no application, or
// one of no session. A live process with a program and no arguments, running or waiting on the disk,
// is still in it.
bool ReplacingItsProgram(pid_t pid) {
    const auto command = ReadSmallFile("/proc/" + std::to_string(pid) + "/cmdline", kMaxInfoBytes);
    if (!command || !command->empty()) return false;
    std::error_code error;
    const bool hasProgram =
        !std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).empty();
    const char state = ProcessState(pid);
    return hasProgram && (state == 'R' || state == 'D');
}

void AwaitProgramInPlace(pid_t pid) {
    const auto limit = std::chrono::steady_clock::now() + kImageSetUpLimit;
    while (ReplacingItsProgram(pid) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Whether a process is a running application of the bundle: one forked by such an application that has
// not yet started a program of its own (a script's interpreter forks one for every command) is none.
bool RunsAsApplicationOf(pid_t pid, std::string_view identifier) {
    AwaitProgramInPlace(pid);
    const auto bundle = BundleOfProcess(pid);
    if (!bundle || bundle->identifier != identifier || !InThisSession(pid)) return false;
    const pid_t parent = ParentProcess(pid);
    const auto parentBundle = parent > 0 ? BundleOfProcess(parent) : std::nullopt;
    return !parentBundle || parentBundle->identifier != identifier;
}

}  // namespace

std::optional<Bundle> BundleWithPath(const std::filesystem::path& path) {
    const auto plist = ReadSmallFile(path / kInfoPlist, kMaxInfoBytes);
    if (!plist) return std::nullopt;
    auto identifier = StringForKey(*plist, kIdentifierKey);
    auto executable = StringForKey(*plist, kExecutableKey);
    if (!identifier || !executable || !IsPlainFileName(*executable)) return std::nullopt;
    return Bundle{path, *identifier, path / kExecutableFolder / *executable};
}

std::vector<pid_t> RunningApplicationsWithBundleIdentifier(std::string_view identifier) {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto pid = PidOfProcFolder(entry);
        if (!pid) continue;
        if (RunsAsApplicationOf(*pid, identifier)) pids.push_back(*pid);
    }
    return pids;
}

pid_t LaunchApplication(const Bundle& bundle) {
    const std::string executable = bundle.executablePath.string();
    if (access(executable.c_str(), X_OK) != 0)
        throw std::system_error(errno, std::system_category(), executable);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "launch");
    const posix::UniqueFd reading(ends[0]);
    posix::UniqueFd writing(ends[1]);
    // The middle process ends at once, so the application is adopted by the system, as a launched
    // application is, and the caller never has to reap it.
    const pid_t middle = fork();
    if (middle < 0) throw std::system_error(errno, std::system_category(), "launch");
    if (middle == 0) SpawnDetached(executable.c_str(), writing.Get());
    writing = posix::UniqueFd();
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
    if (result != 0) throw std::system_error(result, std::system_category(), executable);
    pid_t launched = 0;
    if (read(reading.Get(), &launched, sizeof(launched)) != static_cast<ssize_t>(sizeof(launched)))
        throw std::system_error(EPIPE, std::system_category(), executable);
    // The start returns while the system still lays out the program's arguments: the caller gets an
    // application that shows them, as a look at it finds it.
    AwaitProgramInPlace(launched);
    return launched;
}

bool ApplicationTerminated(pid_t pid) {
    const char state = ProcessState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

bool TerminateApplication(pid_t pid) {
    return pid > 0 && kill(pid, SIGTERM) == 0;
}

bool OpenURL(std::string_view address) {
    const bool web = address.starts_with("https://") || address.starts_with("http://");
    const bool plain = std::none_of(address.begin(), address.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (!web || !plain) return false;
    std::ofstream log(UserRuntimeFolder() / SessionScopedName("opened-urls"), std::ios::app);
    log << address << '\n';
    return bool(log);
}

}  // namespace macos

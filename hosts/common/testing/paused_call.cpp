// A program held at one call, so that a test acts at that moment: put under the program with LD_PRELOAD,
// the first making of the folder named by DAUBRIX_PAUSE_MKDIR, or the first flush of a file whose path
// ends with DAUBRIX_PAUSE_FSYNC, writes the process's id into the file "paused" of the folder named by
// DAUBRIX_PAUSE_GATE and waits there until the test puts the file "go" beside it. Every other call goes
// to the system at once.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::atomic<bool> g_paused = false;

// Waits at the gate when `matches` and no call has waited yet.
void AwaitGateIf(bool matches) {
    const char* gate = std::getenv("DAUBRIX_PAUSE_GATE");
    if (!matches || gate == nullptr || g_paused.exchange(true)) return;
    const std::filesystem::path folder(gate);
    std::ofstream(folder / "paused.new") << getpid();
    std::filesystem::rename(folder / "paused.new", folder / "paused");
    std::error_code error;
    while (!std::filesystem::exists(folder / "go", error)) usleep(1000);
}

template <class F>
F System(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int mkdir(const char* path, mode_t mode) {
    static const auto systemMkdir = System<int (*)(const char*, mode_t)>("mkdir");
    const char* target = std::getenv("DAUBRIX_PAUSE_MKDIR");
    AwaitGateIf(target != nullptr && std::filesystem::path(path) == target);
    return systemMkdir(path, mode);
}

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    static const auto systemFsync = System<int (*)(int)>("fsync");
    const char* suffix = std::getenv("DAUBRIX_PAUSE_FSYNC");
    if (suffix != nullptr) {
        std::error_code error;
        const std::string file = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        AwaitGateIf(!error && file.ends_with(suffix));
    }
    return systemFsync(fd);
}

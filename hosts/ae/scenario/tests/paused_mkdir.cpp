// A run held at the moment it makes a folder: put under daubrix-host with LD_PRELOAD, the making of the
// folder named by DAUBRIX_PAUSE_MKDIR waits, after the file "paused" appears in the folder named by
// DAUBRIX_PAUSE_GATE, until the test puts the file "go" there. The test does what another run would do in
// between. Every other folder is made at once.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void AwaitGate(const std::filesystem::path& gate) {
    std::ofstream(gate / "paused").put('p');
    std::error_code error;
    while (!std::filesystem::exists(gate / "go", error)) usleep(1000);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int mkdir(const char* path, mode_t mode) {
    static const auto systemMkdir = reinterpret_cast<int (*)(const char*, mode_t)>(dlsym(RTLD_NEXT, "mkdir"));
    static bool paused = false;
    const char* target = std::getenv("DAUBRIX_PAUSE_MKDIR");
    const char* gate = std::getenv("DAUBRIX_PAUSE_GATE");
    if (!paused && target != nullptr && gate != nullptr && std::filesystem::path(path) == target) {
        paused = true;
        AwaitGate(gate);
    }
    return systemMkdir(path, mode);
}

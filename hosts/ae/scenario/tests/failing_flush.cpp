// A disk that takes a whole file's bytes but refuses to flush them, as a failing disk does: put under
// daubrix-host with LD_PRELOAD, every fsync of a file written beside its place ("<name>.saving") fails
// with an input/output error. Other flushes (data files, folders) go to the system.
#include <dlfcn.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    static const auto systemFsync = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    std::error_code error;
    const std::string target =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    if (!error && target.ends_with(".saving")) {
        errno = EIO;
        return -1;
    }
    return systemFsync(fd);
}

// A disk that takes a whole file's bytes but refuses to flush them, as a failing or full disk does: put
// under daubrix-host with LD_PRELOAD, every fsync of a file whose name ends in FAILING_FLUSH_SUFFIX (by
// default a file written beside its place, "<name>.saving") fails with the error number FAILING_FLUSH_ERROR
// (by default an input/output error). Other flushes (folders, other files) go to the system.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string FailingSuffix() {
    const char* suffix = std::getenv("FAILING_FLUSH_SUFFIX");
    return suffix != nullptr ? suffix : ".saving";
}

int FailingError() {
    const char* error = std::getenv("FAILING_FLUSH_ERROR");
    return error != nullptr ? std::atoi(error) : EIO;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    static const auto systemFsync = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    static const std::string suffix = FailingSuffix();
    static const int failure = FailingError();
    std::error_code error;
    const std::string target =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    if (!error && target.ends_with(suffix)) {
        errno = failure;
        return -1;
    }
    return systemFsync(fd);
}

// POSIX: the writer holds an advisory lock (flock) on its temporary file from open to close and renames it
// while the lock is held; the sweep removes only a file whose lock it can take at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "foundation/OX_DurableFile.h"
#include "foundation/OX_FileOpen.h"

namespace {

// A sweep may remove the name between a writer's open and its lock; the writer then tries again.
constexpr int kOpenAttempts = 3;

bool SameFile(int fd, const std::string& path) {
    struct stat opened {
    }, named{};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

int OpenLocked(const std::string& temp) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX) == 0 && SameFile(fd, temp)) return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// 0, or errno of the step that failed.
int FlushFolder(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int synced = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return synced;
}

// errno after a step that failed; a step that set none counts as an input/output error.
int LastError() {
    return errno != 0 ? errno : EIO;
}

}  // namespace

std::FILE* OpenHeldTempFile(const std::string& temp) {
    const int fd = OpenLocked(temp);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

int CommitTempFile(std::FILE* file, const std::string& temp, const std::string& path) {
    errno = 0;
    // The bytes reach the disk before the name does; the file stays held until it has its new name.
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0 || !renameUTF(temp.c_str(), path.c_str())) {
        const int failed = LastError();
        std::fclose(file);
        return failed;
    }
    if (std::fclose(file) != 0) return LastError();
    return FlushFolder(path);
}

bool RemoveAbandonedTempFile(const std::string& temp) {
    struct stat named {};
    if (lstat(temp.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Under the lock, and only when the name still leads to the file locked: a writer's rename may have
    // taken it away meanwhile.
    const bool removed = flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, temp) && unlink(temp.c_str()) == 0;
    close(fd);
    return removed;
}

// POSIX: the writer holds an advisory lock (flock) on its temporary file from open to close and renames it
// while the lock is held; the sweep removes only a file whose lock it can take at once.
#include "DataFileDurability.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "DataFileIO.h"
#include "foundation/OX_FileOpen.h"

namespace tavrin {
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
    return -1;
}

bool FlushFolder(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

std::FILE* OpenHeldTempFile(const std::string& temp) {
    const int fd = OpenLocked(temp);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

bool CommitTempFile(ScopedFile& file, const std::string& temp, const std::string& path) {
    const bool synced = std::fflush(file.Get()) == 0 && fsync(fileno(file.Get())) == 0;
    const bool renamed = synced && renameUTF(temp.c_str(), path.c_str());
    const bool closed = file.Close();
    return renamed && closed && FlushFolder(path);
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

}  // namespace tavrin

// POSIX: the writer holds an advisory lock (flock) on its temporary file from open to close and renames it
// while the lock is held; the sweep removes only a file whose lock it can take at once.
//
// Folders are often shared with other users and runs, so a temporary name is never trusted: a link there is
// never followed (another user may have planted it to have us overwrite the file it leads to), a FIFO is
// never waited on, a file of another user is never written, and a file is emptied only once its writer holds
// it: another writer of the same name may have finished its bytes in it and be about to rename it.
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

// Whether the name `path` itself (not a link's target) is the file open at `fd`.
bool SameFile(int fd, const std::string& path) {
    struct stat opened {
    }, named{};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Whether the file open at `fd` is a plain file of this user, which this writer may take over.
bool IsOwnPlainFile(int fd) {
    struct stat opened {};
    return fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid();
}

// Empties the held file for this writer's bytes; errno is set when it cannot be taken.
bool TakeOver(int fd) {
    if (!IsOwnPlainFile(fd)) {
        errno = EEXIST;
        return false;
    }
    return ftruncate(fd, 0) == 0;
}

int OpenLocked(const std::string& temp) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // No O_TRUNC: the file may still be another writer's until this one holds it.
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX) == 0 && SameFile(fd, temp)) {
            if (TakeOver(fd)) return fd;
            const int refused = errno;
            close(fd);
            errno = refused;
            return -1;
        }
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

// Removes `temp` while `file` still holds it, and only when the name still leads to it: once the file is
// closed, the name may already be another writer's.
void RemoveHeld(std::FILE* file, const std::string& temp) {
    if (SameFile(fileno(file), temp)) unlink(temp.c_str());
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
        AbandonHeldTempFile(file, temp);
        return failed;
    }
    if (std::fclose(file) != 0) return LastError();
    return FlushFolder(path);
}

void AbandonHeldTempFile(std::FILE* file, const std::string& temp) {
    RemoveHeld(file, temp);
    std::fclose(file);
}

bool RemoveAbandonedTempFile(const std::string& temp) {
    struct stat named {};
    if (lstat(temp.c_str(), &named) != 0) return false;
    // No writer of ours leaves a link or a FIFO at a temporary name: one there was planted, to be followed.
    if (!S_ISREG(named.st_mode)) return !S_ISDIR(named.st_mode) && unlink(temp.c_str()) == 0;
    const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Under the lock, and only when the name still leads to the file locked: a writer's rename may have
    // taken it away meanwhile.
    const bool removed = flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, temp) && unlink(temp.c_str()) == 0;
    close(fd);
    return removed;
}

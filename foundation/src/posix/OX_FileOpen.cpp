#include "foundation/OX_FileOpen.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX file systems take UTF-8 paths as they are.
std::FILE* fopenUTF(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

// unlink, not remove: like the Windows body, a folder is never removed.
bool removeUTF(const char* path) {
    return unlink(path) == 0;
}

// rename(2) replaces the target atomically.
bool renameUTF(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

bool IsOwnLinkUTF(const char* path) {
    struct stat link {};
    return lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid == geteuid();
}

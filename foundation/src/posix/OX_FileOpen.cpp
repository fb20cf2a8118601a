#include "foundation/OX_FileOpen.h"

// POSIX file systems take UTF-8 paths as they are.
std::FILE* fopenUTF(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

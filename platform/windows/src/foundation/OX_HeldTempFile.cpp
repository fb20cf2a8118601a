// Windows: a file open for writing cannot be deleted (the C runtime opens without delete sharing), so the
// writer's open handle is what holds its temporary file; it is closed before the rename, which writes
// through to the disk, as an open file cannot be renamed.
#include <io.h>

#include <cerrno>

#include "foundation/OX_DurableFile.h"
#include "foundation/OX_FileOpen.h"

std::FILE* OpenHeldTempFile(const std::string& temp) {
    return fopenUTF(temp.c_str(), "wb");
}

int CommitTempFile(std::FILE* file, const std::string& temp, const std::string& path) {
    errno = 0;
    const bool synced = std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    const int failed = synced ? 0 : (errno != 0 ? errno : EIO);
    const bool closed = std::fclose(file) == 0;
    if (!synced) return failed;
    if (!closed) return errno != 0 ? errno : EIO;
    // The rename's own error is the system's, not the C runtime's: it counts as an input/output error.
    return renameUTF(temp.c_str(), path.c_str()) ? 0 : EIO;
}

bool RemoveAbandonedTempFile(const std::string& temp) {
    return removeUTF(temp.c_str());
}

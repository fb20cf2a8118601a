// Windows: a file open for writing cannot be deleted (the C runtime opens without delete sharing), so the
// writer's open handle is what holds its temporary file; it is closed before the rename, which writes
// through to the disk, as an open file cannot be renamed.
#include "DataFileDurability.h"

#include <io.h>

#include "DataFileIO.h"
#include "foundation/OX_FileOpen.h"

namespace tavrin {

std::FILE* OpenHeldTempFile(const std::string& temp) {
    return DataFileOpen(temp, "wb");
}

bool CommitTempFile(ScopedFile& file, const std::string& temp, const std::string& path) {
    const bool synced = std::fflush(file.Get()) == 0 && _commit(_fileno(file.Get())) == 0;
    const bool closed = file.Close();
    return synced && closed && renameUTF(temp.c_str(), path.c_str());
}

bool RemoveAbandonedTempFile(const std::string& temp) {
    return DataFileRemove(temp);
}

}  // namespace tavrin

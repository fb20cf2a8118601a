// A file write that survives a power cut and a killed process: the file is written under a temporary name,
// held by its writer while it is open, reaches the disk before the rename that puts it in place, and the
// folder's entry is flushed too; a temporary file no live writer holds can be told apart and removed. The
// data files and every whole file a tool writes (ReplaceWhole) go this way.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

/// Opens `temp` (UTF-8) for writing, created or emptied, held by this writer until it is closed: a sweep
/// (RemoveAbandonedTempFile) leaves a held file alone. A link at `temp` is never followed, a file there
/// that another user owns is never written, and a file that another writer of the same name holds is
/// emptied only once that writer has put it in place. Null when it does not open; errno then says why.
std::FILE* OpenHeldTempFile(const std::string& temp);

/// Makes the written temporary file `temp` the file at `path` (both UTF-8, one folder): its bytes flushed to
/// the disk, then the rename, then the folder's entry flushed too, so that after a power cut `path` holds
/// the old file or the new one whole. Takes and closes `file`. Returns 0 when every step succeeded, else the
/// system error number of the first step that failed: before the rename `path` holds what it held and
/// `temp` is removed while still held; after it the new file is in place but maybe not yet on the disk. The
/// caller never removes `temp` by name: once its file is closed, the name may be another writer's.
int CommitTempFile(std::FILE* file, const std::string& temp, const std::string& path);

/// Gives up the write into `temp` opened by OpenHeldTempFile: removes `temp` while `file` still holds it,
/// then closes `file`.
void AbandonHeldTempFile(std::FILE* file, const std::string& temp);

/// Removes the temporary file at `temp` (UTF-8) when it is a plain file that no live writer holds (one left
/// by a write that was killed), or anything but a file or a folder (a link planted there). False when it
/// stays.
bool RemoveAbandonedTempFile(const std::string& temp);

/// The system's words for an error number, as a message goes on after a colon: "no space left on device".
std::string SystemErrorWords(int error);

/// Sweeps one kind of temporary file (the names `isTempName` takes) out of each folder the first time this
/// process writes there, leaving those that live writers hold. Thread-safe.
class TempFileSweep {
  public:
    explicit TempFileSweep(std::function<bool(const std::string& name)> isTempName)
        : m_isTempName(std::move(isTempName)) {}

    /// Removes the abandoned temporary files from `folder` unless this sweep did so already. Writers of
    /// this process call it before each write into a folder, so no sweep of theirs runs beside their write.
    void BeforeWriteInto(const std::filesystem::path& folder);

  private:
    std::function<bool(const std::string& name)> m_isTempName;
    std::mutex m_mutex;
    std::set<std::filesystem::path> m_swept;
};

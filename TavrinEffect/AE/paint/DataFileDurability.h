// The platform's part of a data-file write that survives a power cut and a killed process: the temporary
// file is held by its writer while it is open, reaches the disk before the rename that makes it the data
// file, and a temporary file no live writer holds can be told apart and removed.
#pragma once

#include <cstdio>
#include <string>

namespace tavrin {

class ScopedFile;

/// Opens `temp` for writing, created or emptied, held by this writer until it is closed: the folder's sweep
/// (RemoveAbandonedTempFile) leaves a held file alone. Null when it does not open.
std::FILE* OpenHeldTempFile(const std::string& temp);

/// Makes the written temporary file the data file at `path`: its bytes flushed to the disk, then the rename,
/// then the folder's entry flushed too, so that after a power cut `path` holds the old file or the new one
/// whole. Closes the file. False when any step failed (the new file may then be visible but not yet on the
/// disk, or `path` holds what it held).
bool CommitTempFile(ScopedFile& file, const std::string& temp, const std::string& path);

/// Removes the temporary file at `temp` when it is a plain file that no live writer holds (one left by a
/// write that was killed). False when it stays.
bool RemoveAbandonedTempFile(const std::string& temp);

}  // namespace tavrin

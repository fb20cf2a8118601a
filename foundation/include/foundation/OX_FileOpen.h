// Opening, renaming and removing files by UTF-8 path on every platform.
#pragma once

#include <cstdio>

/// Opens the file whose path is UTF-8 text with the C library's mode text; returns null on failure
/// (including a path that is not valid UTF-8 on Windows). The caller closes the file.
std::FILE* fopenUTF(const char* path, const char* mode);

/// Removes the file whose path is UTF-8 text; false when it is not there or cannot be removed (including
/// a path that is not valid UTF-8 on Windows). Folders are not removed.
bool removeUTF(const char* path);

/// Renames the file `from` to `to` (both UTF-8), replacing a file of that name in one step: a reader sees
/// either the old or the new file, never a part of one. Both names lie in one folder. False when the
/// rename failed, when `to` is left as it was.
bool renameUTF(const char* from, const char* to);

/// Whether the link at `path` (UTF-8; the link itself, not what it leads to) belongs to the user this
/// process runs as. False when it cannot be told: a link of another user is never followed to write.
bool IsOwnLinkUTF(const char* path);

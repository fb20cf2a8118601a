#pragma once
// Output files written whole or not at all: a write that the disk does not take in full is noticed
// (a full disk shows only when the bytes go out, often only when the file is closed) and its partial
// file removed, so that no brush folder keeps a truncated tip or settings text.

#include <cstddef>
#include <string>

namespace abraxa {

enum class WriteOutcome {
    kWritten,
    kCannotCreate,  // nothing was written (also when `path` is a FIFO or a folder)
    kCannotWrite,   // opened, but the bytes did not all go out; the partial file is removed
};

/// Writes `size` bytes at `data` to a new or emptied file at `path`.
WriteOutcome WriteWholeFile(const std::string& path, const void* data, size_t size);

}  // namespace abraxa

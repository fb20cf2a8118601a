#include "OutputFile.h"

#include <cstdio>

#include "foundation/OX_InputFile.h"

namespace abraxa {

WriteOutcome WriteWholeFile(const std::string& path, const void* data, size_t size) {
    // Opening a FIFO for writing would wait for a reader forever.
    if (!OutputFileProblem(path, "file").empty()) return WriteOutcome::kCannotCreate;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return WriteOutcome::kCannotCreate;
    const bool allWritten = std::fwrite(data, 1, size, file) == size;
    // Buffered bytes go out at the close, and so does the error of a full disk.
    const bool closed = std::fclose(file) == 0;
    if (allWritten && closed) return WriteOutcome::kWritten;
    std::remove(path.c_str());
    return WriteOutcome::kCannotWrite;
}

}  // namespace abraxa

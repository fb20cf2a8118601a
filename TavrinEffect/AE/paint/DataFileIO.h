// Writing and reading whole data files: what a storage thread does with a path and an entity's payload.
// The functions block, touch only the file and the memory they are given, and report failures as values;
// the caller posts the alert script of a failed write and sets the entity's flags.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "HeapBytes.h"
#include "PaintPayload.h"

namespace tavrin {

/// Opens a file by its UTF-8 path, like fopen; null when it does not open. The one place data files are
/// opened, so that the platform's wide-character open can take over here.
std::FILE* DataFileOpen(const std::string& path, const char* mode);

/// Removes a data file by its UTF-8 path; false when it is not there or cannot be removed.
bool DataFileRemove(const std::string& path);

/// Owns an open file; closes it when dropped. Move-only.
class ScopedFile {
  public:
    explicit ScopedFile(std::FILE* file) : m_file(file) {}
    ScopedFile(ScopedFile&& other) noexcept : m_file(other.m_file) { other.m_file = nullptr; }
    ScopedFile& operator=(ScopedFile&&) = delete;
    ~ScopedFile() { Close(); }

    std::FILE* Get() const { return m_file; }
    /// Closes now; false when the close failed (buffered bytes that could not be written).
    bool Close();
    /// Hands the file over to the caller, who closes it; this owner holds none from then on.
    std::FILE* Release() {
        std::FILE* file = m_file;
        m_file = nullptr;
        return file;
    }

  private:
    std::FILE* m_file;
};

enum class DataFileWriteResult {
    kWritten,
    kCannotCreate,  ///< the file did not open: the folder is missing or not ours
    kNotWritten,    ///< the file opened but the image did not reach it whole (disk full, short write)
};

/// The alert scripts that a failed write posts to the host.
inline constexpr char kWriteAlertCannotCreate[] =
    "alert('Daubrix could not write to disk, probably because the frame location folder does not exist. "
    "Please check the permissions and available disk space.');";
inline constexpr char kWriteAlertNotWritten[] =
    "alert('Daubrix could not write to disk, probably because the frame location folder is not writeable or "
    "disk is full. Please check the permissions and available disk space.');";

/// The alert script of a write result; null for a success.
const char* DataFileWriteAlert(DataFileWriteResult result);

/// The name a data file is written under before it replaces `path`: same folder, a suffix no import
/// module takes.
std::string DataFileTempPath(const std::string& path);

/// The extension of a brush tip's PNG file: named "<identifier>.png" and written into a brush folder as the
/// data files are (WriteDataFileImage), so its abandoned temporary files are swept out too.
inline constexpr char kBrushTipImageExtension[] = ".png";

/// Writes a file image (header and stream) with one write to DataFileTempPath, flushes it to the disk and
/// renames it over `path` (the folder flushed too), so a write that fails or is cut off half way, or a power
/// cut, leaves the previous file whole (and no temporary file behind, unless the process itself died). The
/// first write of the process into a folder removes the temporary files that killed writes left there,
/// never one a live writer holds. Thread-safe for different paths. `cause`, when given, takes the system
/// error number of a failed write (SystemErrorWords in foundation/OX_DurableFile.h says it in words), 0
/// for a success or a failure with none.
DataFileWriteResult WriteDataFileImage(const std::string& path, std::span<const uint8_t> image,
                                       int* cause = nullptr);

/// Encodes `payload` (the entity's buffer, read only) into a heap image, writes it and frees it. An encoder
/// failure counts as kNotWritten (no cause). The payload is never changed, whatever the result.
DataFileWriteResult WriteDataFile(const std::string& path, std::span<const uint8_t> payload,
                                  int* cause = nullptr);

/// Whether `path` is a regular file that opens for reading. Never waits on a FIFO.
bool DataFileReadable(const std::string& path);

/// Reads a whole file into memory from `allocate`. nullopt when it is no regular file (a FIFO there is
/// never waited on), does not open, cannot be read whole or is larger than the format's 32-bit sizes.
std::optional<std::span<uint8_t>> ReadDataFileImage(const std::string& path, const ByteAllocator& allocate);

inline constexpr char kReadErrorNoFile[] = "data file missing or unreadable";
inline constexpr char kReadErrorDamaged[] = "data file damaged";
inline constexpr char kReadErrorOversized[] = "data file announces more paint than its header holds";

/// What reading a data file found: the payload and its header, or the reason it counts as missing.
struct DataFileReadResult {
    std::optional<PaintPayloadInfo> info;
    std::span<uint8_t> payload;  ///< in memory from the payload allocator; empty unless `info`
    const char* error = nullptr;
};

/// Reads, decodes and checks the data file of a `kind` entity. A file that announces a larger payload than
/// the payload's own header holds is refused before the payload is allocated. The image lives in a heap
/// buffer during the call; the payload in memory from `allocatePayload`, which stays the caller's even when
/// the payload is then refused (the caller frees it).
DataFileReadResult ReadDataFile(const std::string& path, int32_t kind, const ByteAllocator& allocatePayload);

}  // namespace tavrin

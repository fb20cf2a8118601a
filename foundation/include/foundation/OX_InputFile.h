// Reading a file that a user, a scenario or a brush folder names, and checking and writing one a tool makes.
// Only a regular file is opened for reading: a FIFO would wait for a writer forever, a device such as
// /dev/zero never ends and a folder holds no bytes. The size is checked against the reader's limit before a
// byte is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

/// The bound of text inputs (scenarios, scene files): far above any real one, far below what would
/// exhaust memory.
inline constexpr uint64_t kTextInputLimit = uint64_t(64) << 20;

/// Why `path` (UTF-8) cannot be read as a `what` of at most `limit` bytes ("file not found", "is a FIFO,
/// not a scenario file", ...); empty when it can. Opens nothing.
std::string InputFileProblem(const std::string& path, uint64_t limit, const std::string& what);

/// One input file, open for reading from its start. Not copyable; closes the file when destroyed.
class OX_InputFile {
  public:
    /// Opens `path` (UTF-8) when it is a regular file of at most `limit` bytes. `what` names the kind of
    /// file in messages ("scenario file"). On failure `Error()` says why.
    OX_InputFile(const std::string& path, uint64_t limit, const std::string& what);
    ~OX_InputFile();
    OX_InputFile(const OX_InputFile&) = delete;
    OX_InputFile& operator=(const OX_InputFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    /// Why the file cannot be read: "file not found", "is a FIFO, not a scenario file", ...; empty when
    /// it opened and every read so far succeeded.
    const std::string& Error() const { return m_error; }
    /// Appends up to `count` further bytes to `bytes` (fewer at the end of the file); false and `Error()`
    /// on a read error or a file that grew past its limit.
    bool Read(size_t count, std::vector<uint8_t>& bytes);
    /// Appends the rest of the file.
    bool ReadRest(std::vector<uint8_t>& bytes);

  private:
    uint64_t m_limit = 0;
    std::string m_error;
    std::FILE* m_file = nullptr;
    uint64_t m_read = 0;
};

/// Why `path` (UTF-8) cannot be written as a `what` ("is a FIFO, not a frame file", "is a folder, not
/// a ..."); empty when it is free, a regular file or a character device such as /dev/null. Opens
/// nothing: opening a FIFO for writing waits for a reader forever.
std::string OutputFileProblem(const std::string& path, const std::string& what);

/// How writing a whole file ended.
enum class WholeFileWrite {
    kWritten,
    kCannotCreate,  // nothing was written (also when `OutputFileProblem` names a problem with the path)
    kCannotWrite,   // the bytes did not all go out or could not be put in place; nothing of them is left
};

/// Writes `size` bytes at `data` as the file `path` (UTF-8), whole or not at all. They go into a file
/// beside it ("<name>.saving", held by this writer), which reaches the disk and then takes the place of
/// `path` in one step, the folder's entry flushed after it (foundation/OX_DurableFile.h), so that a write
/// that fails or is cut short, or a power cut, leaves the file that stood there as it was. The first write
/// of the process into a folder removes the ".saving" files that killed writes left there, never one a
/// live writer holds, and any link planted at such a name. A link of the user's own keeps pointing at its
/// file, which takes the bytes; a link of another user is replaced by the file, never followed. A
/// character device such as /dev/null takes the bytes in place. `cause`, when given, takes the words for why a write failed ("no space
/// left on device", or the OutputFileProblem), empty for a success.
WholeFileWrite ReplaceWhole(const std::string& path, const void* data, size_t size,
                            std::string* cause = nullptr);

/// Puts a file's bytes into the open file it is given, in pieces; false when a piece did not go out.
using WholeFileWriter = std::function<bool(std::FILE* file)>;
/// Writes the file `path` (UTF-8) whole or not at all, as the bytes version does, with the bytes that
/// `write` puts into the file beside it: a large file need not be held in memory whole first.
WholeFileWrite ReplaceWhole(const std::string& path, const WholeFileWriter& write, std::string* cause = nullptr);

/// The whole of `path` as text, or false with `error` set (see OX_InputFile).
bool ReadInputText(const std::string& path, uint64_t limit, const std::string& what, std::string& text,
                   std::string& error);

#include "foundation/OX_InputFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/OX_DurableFile.h"
#include "foundation/OX_FileOpen.h"

namespace {

namespace fs = std::filesystem;

// Where a whole file is written before it takes its place.
constexpr char kBesideSuffix[] = ".saving";
// Links that lead to links: more than the system itself follows means a loop.
constexpr int kMaxLinkHops = 40;

fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The file that a link at `path` leads to, through every link on the way; `path` itself when it is no
// link. A link to a missing file leads to that file, which the write then makes. Only the user's own links
// are followed: one that another user planted in a shared folder is replaced by the file, never followed
// to overwrite what it points at.
fs::path LinkedFile(fs::path path) {
    std::error_code error;
    for (int hop = 0; hop < kMaxLinkHops && fs::is_symlink(path, error) && IsOwnLinkUTF(Utf8Of(path).c_str());
         ++hop) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// `result`, with the words for `error` in `cause` when it is wanted.
WholeFileWrite Failed(WholeFileWrite result, int error, std::string* cause) {
    if (cause != nullptr) *cause = SystemErrorWords(error != 0 ? error : EIO);
    return result;
}

// Lets `write` put the bytes into the held file and puts it in place; a full disk often shows only at the
// flush. Returns 0 or the system error number of the step that failed.
int WriteAndCommit(std::FILE* file, const std::string& beside, const std::string& target,
                   const WholeFileWriter& write) {
    errno = 0;
    if (!write(file)) {
        const int failed = errno != 0 ? errno : EIO;
        AbandonHeldTempFile(file, beside);
        return failed;
    }
    return CommitTempFile(file, beside, target);
}

// "<name>.saving": the name a write puts its bytes under before they take their place.
bool IsBesideName(const std::string& name) {
    constexpr std::string_view suffix = kBesideSuffix;
    return name.size() > suffix.size() && name.ends_with(suffix);
}

// A file that a killed write left beside its place goes before this process first writes into the folder.
TempFileSweep& Swept() {
    static TempFileSweep sweep(IsBesideName);
    return sweep;
}

// A write that went to a device in place: a full disk often shows only at the close.
WholeFileWrite WriteAndClose(std::FILE* file, const WholeFileWriter& write, std::string* cause) {
    if (file == nullptr) return Failed(WholeFileWrite::kCannotCreate, errno, cause);
    errno = 0;
    const bool allWritten = write(file);
    const int failed = errno;
    const bool closed = std::fclose(file) == 0;
    if (allWritten && closed) return WholeFileWrite::kWritten;
    return Failed(WholeFileWrite::kCannotWrite, allWritten ? errno : failed, cause);
}

// Why the kind of `status` cannot be read as a file; empty for a regular file.
std::string KindProblem(const fs::file_status& status, const std::string& what) {
    switch (status.type()) {
        case fs::file_type::regular:
            return {};
        case fs::file_type::not_found:
            return "file not found";
        case fs::file_type::directory:
            return "is a folder, not a " + what;
        case fs::file_type::fifo:
            return "is a FIFO, not a " + what;
        case fs::file_type::block:
        case fs::file_type::character:
            return "is a device, not a " + what;
        default:
            return "is not a regular file, so not a " + what;
    }
}

// Why `path` cannot be used as a `what`: its kind, or why the system could not tell its kind; empty for a
// regular file. Sets `status`.
std::string PathProblem(const fs::path& path, const std::string& what, fs::file_status& status) {
    std::error_code error;
    status = fs::status(path, error);
    if (status.type() != fs::file_type::none || !error) return KindProblem(status, what);
    if (error == std::errc::filename_too_long) return "the path is longer than the system allows";
    return "cannot be reached: " + error.message();
}

}  // namespace

std::string InputFileProblem(const std::string& path, uint64_t limit, const std::string& what) {
    // Decided before opening: opening a FIFO waits for a writer.
    fs::file_status status;
    std::string problem = PathProblem(PathOf(path), what, status);
    if (!problem.empty()) return problem;
    std::error_code error;
    const uint64_t size = fs::file_size(PathOf(path), error);
    if (error) return "cannot be read";
    if (size > limit)
        return "holds " + std::to_string(size) + " bytes; a " + what + " holds at most " +
               std::to_string(limit);
    return {};
}

std::string OutputFileProblem(const std::string& path, const std::string& what) {
    fs::file_status status;
    const std::string problem = PathProblem(PathOf(path), what, status);
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::character) return {};
    return problem;
}

WholeFileWrite ReplaceWhole(const std::string& path, const void* data, size_t size, std::string* cause) {
    return ReplaceWhole(
        path, [data, size](std::FILE* file) { return size == 0 || std::fwrite(data, 1, size, file) == size; },
        cause);
}

WholeFileWrite ReplaceWhole(const std::string& path, const WholeFileWriter& write, std::string* cause) {
    if (cause != nullptr) cause->clear();
    // Opening a FIFO for writing would wait for a reader forever.
    if (std::string problem = OutputFileProblem(path, "file"); !problem.empty()) {
        if (cause != nullptr) *cause = std::move(problem);
        return WholeFileWrite::kCannotCreate;
    }
    const fs::path target = LinkedFile(PathOf(path));
    const std::string targetText = Utf8Of(target);
    std::error_code error;
    // A device is no file to replace: a file beside /dev/null would be put in its place.
    if (fs::symlink_status(target, error).type() == fs::file_type::character)
        return WriteAndClose(fopenUTF(targetText.c_str(), "wb"), write, cause);
    Swept().BeforeWriteInto(target.has_parent_path() ? target.parent_path() : fs::path("."));
    const std::string beside = targetText + kBesideSuffix;
    errno = 0;
    std::FILE* file = OpenHeldTempFile(beside);
    if (file == nullptr) return Failed(WholeFileWrite::kCannotCreate, errno, cause);
    const int failed = WriteAndCommit(file, beside, targetText, write);
    if (failed == 0) return WholeFileWrite::kWritten;
    return Failed(WholeFileWrite::kCannotWrite, failed, cause);
}

OX_InputFile::OX_InputFile(const std::string& path, uint64_t limit, const std::string& what)
    : m_limit(limit), m_error(InputFileProblem(path, limit, what)) {
    if (!m_error.empty()) return;
    m_file = fopenUTF(path.c_str(), "rb");
    if (m_file == nullptr) m_error = "cannot be read";
}

OX_InputFile::~OX_InputFile() {
    if (m_file != nullptr) std::fclose(m_file);
}

bool OX_InputFile::Read(size_t count, std::vector<uint8_t>& bytes) {
    if (m_file == nullptr) return false;
    const size_t start = bytes.size();
    // Never more than the limit allows, plus one byte to see a file that grew past it.
    const uint64_t allowed = m_limit - std::min(m_limit, m_read) + 1;
    bytes.resize(start + size_t(std::min<uint64_t>(count, allowed)));
    const size_t got = std::fread(bytes.data() + start, 1, bytes.size() - start, m_file);
    bytes.resize(start + got);
    m_read += got;
    if (std::ferror(m_file) != 0) m_error = "cannot be read";
    if (m_read > m_limit) m_error = "grew past " + std::to_string(m_limit) + " bytes while it was read";
    return m_error.empty();
}

bool OX_InputFile::ReadRest(std::vector<uint8_t>& bytes) {
    constexpr size_t kChunk = size_t(1) << 20;
    for (;;) {
        const size_t before = bytes.size();
        if (!Read(kChunk, bytes)) return false;
        if (bytes.size() - before < kChunk) return true;
    }
}

bool ReadInputText(const std::string& path, uint64_t limit, const std::string& what, std::string& text,
                   std::string& error) {
    OX_InputFile file(path, limit, what);
    std::vector<uint8_t> bytes;
    if (!file.IsOpen() || !file.ReadRest(bytes)) {
        error = file.Error();
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

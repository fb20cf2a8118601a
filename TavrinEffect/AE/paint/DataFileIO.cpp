#include "DataFileIO.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>

#include "DataFileCodec.h"
#include "DataFilePath.h"
#include "DataFileStream.h"
#include "TavrinEntityTypes.h"
#include "foundation/OX_DurableFile.h"
#include "foundation/OX_FileOpen.h"
#include "foundation/OX_InputFile.h"

namespace tavrin {
namespace {

constexpr char kTempSuffix[] = ".part";
constexpr long kMaxImageSize = std::numeric_limits<int32_t>::max();
// What a file is read as, in the words of a refusal.
constexpr char kDataFileWhat[] = "data file";

// The length of an open file, leaving it at its start; nullopt when it cannot be told or is too large.
std::optional<size_t> FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
    const long length = std::ftell(file);
    if (length < 0 || length > kMaxImageSize || std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
    return size_t(length);
}

DataFileReadResult Missing(const char* error) {
    return {std::nullopt, {}, error};
}

// Why the payload a file announces cannot be what it holds, judged by the payload's own header at the
// start of the stream, before anything is allocated: a 486 KB file announced 580 MB. Null when it fits.
const char* AnnouncedSizeProblem(std::span<const uint8_t> image, int32_t kind) {
    const std::optional<size_t> announced = DataFilePayloadSize(image);
    if (!announced) return kReadErrorDamaged;
    std::array<uint8_t, kMaxPaintHeaderSize> bytes{};
    const std::span<uint8_t> header(bytes.data(), std::min(bytes.size(), *announced));
    if (InflateZlibPrefix(image.subspan(kDataFileHeaderSize), header) != header.size())
        return kReadErrorDamaged;
    const PaintPayloadReadResult read = ReadPaintPayloadHeader(kind, header);
    if (!read.info) return read.error;
    return *announced > size_t(read.info->dataSize) + 8 ? kReadErrorOversized : nullptr;
}

std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// "<identifier><extension>.part" of one of the data-file kinds or of a brush tip's image: the only names
// the sweep removes.
bool IsDataFileTempName(const std::string& name) {
    constexpr std::string_view suffix = kTempSuffix;
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
    const std::string dataName = name.substr(0, name.size() - suffix.size());
    uint64_t identifier = 0;
    const auto [end, error] = std::from_chars(dataName.data(), dataName.data() + dataName.size(), identifier);
    if (error != std::errc{}) return false;
    if (std::to_string(identifier) + kBrushTipImageExtension == dataName) return true;
    for (int32_t kind = kTavrinFramePaint; kind <= kTavrinBrush; ++kind)
        if (DataFileName(identifier, kind) == dataName) return true;
    return false;
}

// Every write passes the sweep first: a folder loses its abandoned temporary files before this process
// first writes there, and never beside a write of this process; writers elsewhere hold theirs.
TempFileSweep& Swept() {
    static TempFileSweep sweep(IsDataFileTempName);
    return sweep;
}

// The write itself; `cause` takes the system error number of the step that failed.
DataFileWriteResult WriteImage(const std::string& path, std::span<const uint8_t> image, int& cause) {
    // A temporary file that a killed write left in the folder goes when the folder is first written to.
    Swept().BeforeWriteInto(Utf8Path(path).parent_path());
    const std::string temp = DataFileTempPath(path);
    errno = 0;
    ScopedFile file(OpenHeldTempFile(temp));
    if (!file.Get()) {
        cause = errno;
        return DataFileWriteResult::kCannotCreate;
    }
    // A partial write is a failure too: the file would hold a cut stream that reads back as missing.
    // The flush is checked because stdio may hold the last bytes until then (a full disk shows there).
    // A failed write goes with its temporary file, removed while still held: after that the name may be
    // another writer's.
    const size_t written = std::fwrite(image.data(), 1, image.size(), file.Get());
    if (written != image.size()) {
        cause = errno != 0 ? errno : EIO;
        AbandonHeldTempFile(file.Release(), temp);
        return DataFileWriteResult::kNotWritten;
    }
    cause = CommitTempFile(file.Release(), temp, path);
    return cause == 0 ? DataFileWriteResult::kWritten : DataFileWriteResult::kNotWritten;
}

}  // namespace

std::FILE* DataFileOpen(const std::string& path, const char* mode) {
    return fopenUTF(path.c_str(), mode);
}

bool DataFileRemove(const std::string& path) {
    return removeUTF(path.c_str());
}

bool ScopedFile::Close() {
    if (!m_file) return true;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed;
}

const char* DataFileWriteAlert(DataFileWriteResult result) {
    switch (result) {
        case DataFileWriteResult::kWritten:
            return nullptr;
        case DataFileWriteResult::kCannotCreate:
            return kWriteAlertCannotCreate;
        case DataFileWriteResult::kNotWritten:
            return kWriteAlertNotWritten;
    }
    return kWriteAlertNotWritten;
}

std::string DataFileTempPath(const std::string& path) {
    return path + kTempSuffix;
}

DataFileWriteResult WriteDataFileImage(const std::string& path, std::span<const uint8_t> image, int* cause) {
    int failed = 0;
    const DataFileWriteResult result = WriteImage(path, image, failed);
    if (cause != nullptr) *cause = failed;
    return result;
}

DataFileWriteResult WriteDataFile(const std::string& path, std::span<const uint8_t> payload, int* cause) {
    if (cause != nullptr) *cause = 0;
    HeapBytes image;
    if (!EncodeDataFile(payload, image)) return DataFileWriteResult::kNotWritten;
    return WriteDataFileImage(path, image.Bytes(), cause);
}

bool DataFileReadable(const std::string& path) {
    // Judged before opening: opening a FIFO waits for a writer, for ever when none comes.
    if (!InputFileProblem(path, kMaxImageSize, kDataFileWhat).empty()) return false;
    ScopedFile file(DataFileOpen(path, "rb"));
    return file.Get() != nullptr;
}

std::optional<std::span<uint8_t>> ReadDataFileImage(const std::string& path, const ByteAllocator& allocate) {
    if (!InputFileProblem(path, kMaxImageSize, kDataFileWhat).empty()) return std::nullopt;
    ScopedFile file(DataFileOpen(path, "rb"));
    if (!file.Get()) return std::nullopt;
    const std::optional<size_t> length = FileLength(file.Get());
    if (!length) return std::nullopt;
    const std::span<uint8_t> image = allocate(*length);
    if (image.size() != *length) return std::nullopt;
    if (std::fread(image.data(), 1, image.size(), file.Get()) != image.size()) return std::nullopt;
    return image;
}

DataFileReadResult ReadDataFile(const std::string& path, int32_t kind, const ByteAllocator& allocatePayload) {
    HeapBytes image;
    const std::optional<std::span<uint8_t>> imageBytes = ReadDataFileImage(path, image.Allocator());
    if (!imageBytes) return Missing(kReadErrorNoFile);
    if (const char* problem = AnnouncedSizeProblem(*imageBytes, kind)) return Missing(problem);
    const std::optional<std::span<uint8_t>> payload = DecodeDataFile(*imageBytes, allocatePayload);
    if (!payload) return Missing(kReadErrorDamaged);
    const PaintPayloadReadResult checked = ReadPaintPayload(kind, *payload);
    if (!checked.info) return Missing(checked.error);
    return {checked.info, *payload, nullptr};
}

}  // namespace tavrin

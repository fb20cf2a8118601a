#include "DataFileIO.h"

#include <limits>

#include "DataFileCodec.h"
#include "foundation/OX_FileOpen.h"

namespace tavrin {
namespace {

constexpr char kTempSuffix[] = ".part";
constexpr long kMaxImageSize = std::numeric_limits<int32_t>::max();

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

DataFileWriteResult WriteDataFileImage(const std::string& path, std::span<const uint8_t> image) {
    const std::string temp = DataFileTempPath(path);
    ScopedFile file(DataFileOpen(temp, "wb"));
    if (!file.Get()) return DataFileWriteResult::kCannotCreate;
    // A partial write is a failure too: the file would hold a cut stream that reads back as missing.
    // The close is checked because stdio may hold the last bytes until then (a full disk shows there).
    const size_t written = std::fwrite(image.data(), 1, image.size(), file.Get());
    const bool closed = file.Close();
    if (written == image.size() && closed && renameUTF(temp.c_str(), path.c_str())) {
        return DataFileWriteResult::kWritten;
    }
    DataFileRemove(temp);
    return DataFileWriteResult::kNotWritten;
}

DataFileWriteResult WriteDataFile(const std::string& path, std::span<const uint8_t> payload) {
    HeapBytes image;
    if (!EncodeDataFile(payload, image)) return DataFileWriteResult::kNotWritten;
    return WriteDataFileImage(path, image.Bytes());
}

std::optional<std::span<uint8_t>> ReadDataFileImage(const std::string& path, const ByteAllocator& allocate) {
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
    const std::optional<std::span<uint8_t>> payload = DecodeDataFile(*imageBytes, allocatePayload);
    if (!payload) return Missing(kReadErrorDamaged);
    const PaintPayloadReadResult checked = ReadPaintPayload(kind, *payload);
    if (!checked.info) return Missing(checked.error);
    return {checked.info, *payload, nullptr};
}

}  // namespace tavrin

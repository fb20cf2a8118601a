#include "ScenarioData.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <vector>

#include "DataFileIO.h"
#include "DataFilePath.h"
#include "HeapBytes.h"
#include "PaintPayload.h"
#include "TavrinEntityTypes.h"
#include "foundation/OXLDSerializedData.h"

namespace aehost {

namespace {

constexpr std::size_t kWriterArgumentOffset = 56;
// FNV-1a, 64 bits.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint64_t Fnv1a(const std::vector<char>& bytes) {
    std::uint64_t hash = kFnvOffset;
    for (char c : bytes) hash = (hash ^ std::uint8_t(c)) * kFnvPrime;
    return hash;
}

}  // namespace

std::uint64_t DataFileIdentifier(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    if (error == std::errc() && end == stem.data() + stem.size() && id != 0) return id;
    const std::uint64_t hashed = Fnv1a(FileBytes(path));
    return hashed == 0 ? 1 : hashed;  // 0 names no entity
}

std::uint64_t PlaceDataFile(const ScenarioKeyframe& key, std::int32_t kind, const std::string& dataFolder) {
    const std::string field = key.field + ".file";
    tavrin::HeapBytes payload;
    const tavrin::DataFileReadResult read = tavrin::ReadDataFile(key.file, kind, payload.Allocator());
    if (!read.info)
        FailScenario(field, std::string(read.error ? read.error : "data file damaged") + ": " + key.file);
    const std::uint64_t id = DataFileIdentifier(key.file);
    const std::string target = tavrin::JoinDataFilePath(dataFolder, tavrin::DataFileName(id, kind));
    std::error_code error;
    if (std::filesystem::absolute(key.file) != std::filesystem::absolute(target))
        std::filesystem::copy_file(key.file, target, std::filesystem::copy_options::overwrite_existing,
                                   error);
    if (error)
        FailScenario(field, "cannot be copied into the data folder " + dataFolder + ": " + error.message());
    return id;
}

std::array<std::uint8_t, kKeyframeValueSize> KeyframeValue(std::uint64_t identifier) {
    std::array<std::uint8_t, kKeyframeValueSize> value{};
    const std::span<std::uint8_t> bytes(value);
    WriteDefaultArbHeader(bytes, false);
    WriteU64(bytes, kArbContentUIDOffset, identifier);
    WriteU64(bytes, kWriterArgumentOffset, 0);
    return value;
}

std::uint64_t KeyframeIdentifier(std::span<const std::uint8_t> value) {
    if (value.size() < kArbContentUIDOffset + sizeof(std::uint64_t)) return 0;
    return ReadU64(value, kArbContentUIDOffset);
}

namespace {

std::vector<std::uint8_t> Payload(tavrin::TavrinEntityTypes kind, std::int32_t width, std::int32_t height,
                                  std::span<const std::uint8_t> samples, std::int32_t count) {
    tavrin::PaintPayloadInfo info;
    info.kind = kind;
    info.width = width, info.height = height, info.count = count;
    const std::optional<std::int32_t> dataSize = tavrin::PaintDataSize(info.kind, info.count);
    if (!dataSize) throw std::length_error("too many paint samples");
    // Header, samples and the spare bytes at the end: 8 bytes more than the format's data size.
    std::vector<std::uint8_t> payload(std::size_t(*dataSize) + 8);
    tavrin::WritePaintPayloadHeader(info, payload);
    const std::size_t offset = std::size_t(tavrin::FindEntityKind(info.kind)->layout.elementsOffset);
    if (!samples.empty()) std::memcpy(payload.data() + offset, samples.data(), samples.size());
    return payload;
}

}  // namespace

std::vector<std::uint8_t> FramePaintPayload(std::int32_t width, std::int32_t height,
                                            std::span<const tavrin::TavrinFrameSampleData> samples) {
    return Payload(tavrin::kTavrinFramePaint, width, height,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                                 samples.size_bytes()),
                   std::int32_t(samples.size()));
}

std::vector<std::uint8_t> GlimmetPaintPayload(std::span<const tavrin::TavrinGlimmetSampleData> samples) {
    return Payload(tavrin::kTavrinGlimmetPaint, 0, 0,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                                 samples.size_bytes()),
                   std::int32_t(samples.size()));
}

}  // namespace aehost

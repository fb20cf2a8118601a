/*
 * Checks scenario paint data files, copies them into a run's data folder, and names each by a
 * 64-bit identifier that keyframe values carry. ReadChecked rejects a file whose extension names
 * another kind, and also one the data-file reader cannot read. PlaceDataFile copies a single
 * checked file under DataFileName(identifier, kind). PlaceGlimmetPaint merges several glimmet
 * files, in frame order and with their mesh groups renumbered, into one file named by a hash of
 * its bytes. KeyframeValue and KeyframeIdentifier write and read the identifier in a 64-byte
 * keyframe value. Payload builds the bytes of a paint file from raw samples.
 */
#include "ScenarioData.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "DataFileIO.h"
#include "DataFilePath.h"
#include "Fnv1a.h"
#include "HeapBytes.h"
#include "PaintPayload.h"
#include "TavrinEntityTypes.h"
#include "foundation/OXLDSerializedData.h"

namespace aehost {

namespace {

// This is the byte offset of the writer's argument in a keyframe value, which KeyframeValue sets
// to 0.
constexpr std::size_t kWriterArgumentOffset = 56;

// A data file carries no kind of its own: one of another kind, named so by its extension, would be read as
// this kind's bytes and show as no paint or as garbage.
void RequireOwnKind(const ScenarioKeyframe& key, std::int32_t kind) {
    // An extension that names no known kind passes this check, and so does one of the right kind.
    // Only a known kind that differs fails.
    const std::string extension = std::filesystem::path(key.file).extension().string();
    const std::optional<tavrin::TavrinEntityTypes> named = tavrin::EntityKindFromExtension(extension);
    if (!named || *named == kind) return;
    FailScenario(key.field + ".file", "a " + extension + " data file where a " +
                                          std::string(tavrin::FindEntityKind(kind)->extension) +
                                          " one goes: " + key.file);
}

// Reads the keyframe's file as the monitor does: its payload and header, or a ScenarioError.
tavrin::DataFileReadResult ReadChecked(const ScenarioKeyframe& key, std::int32_t kind,
                                       tavrin::HeapBytes& payload) {
    RequireOwnKind(key, kind);
    tavrin::DataFileReadResult read = tavrin::ReadDataFile(key.file, kind, payload.Allocator());
    // A missing info marks a failed read. When the reader gives no message, a generic one is used.
    if (!read.info)
        FailScenario(key.field + ".file",
                     std::string(read.error ? read.error : "data file damaged") + ": " + key.file);
    return read;
}

std::vector<tavrin::TavrinGlimmetSampleData> ReadGlimmetSamples(const ScenarioKeyframe& key) {
    tavrin::HeapBytes payload;
    const tavrin::DataFileReadResult read = ReadChecked(key, tavrin::kTavrinGlimmetPaint, payload);
    const tavrin::PaintPayloadInfo& info = *read.info;
    // The size is checked before the copy below, so count times sizeof gives the real length of
    // the samples.
    if (info.elementSize != std::int32_t(sizeof(tavrin::TavrinGlimmetSampleData)))
        FailScenario(key.field + ".file", "holds samples of another size: " + key.file);
    std::vector<tavrin::TavrinGlimmetSampleData> samples(std::size_t(info.count));
    std::memcpy(samples.data(), read.payload.data() + info.elementsOffset,
                samples.size() * sizeof(samples[0]));
    return samples;
}

std::int32_t HighestGroup(const std::vector<tavrin::TavrinGlimmetSampleData>& samples) {
    // This needs at least one sample, and the caller passes only non-empty lists.
    std::int32_t highest = samples.front().meshGroup;
    for (const auto& s : samples) highest = std::max(highest, s.meshGroup);
    return highest;
}

// Moves the samples' mesh groups past `highest`, keeping their order and gaps; returns the new highest.
std::int32_t GroupsAfter(std::vector<tavrin::TavrinGlimmetSampleData>& samples, std::int32_t highest) {
    std::int32_t lowest = samples.front().meshGroup, top = lowest;
    for (const auto& s : samples) lowest = std::min(lowest, s.meshGroup), top = std::max(top, s.meshGroup);
    // The shift moves the lowest group to just past `highest`. For example, with highest 5 and
    // groups 2 to 4, the shift is 4, the groups become 6 to 8, and 8 is returned. The gaps stay
    // because every group moves by the same amount. The sum is done in 64 bits so the overflow
    // test cannot itself overflow.
    const std::int64_t shift = std::int64_t(highest) + 1 - lowest;
    if (std::int64_t(top) + shift > INT32_MAX) FailScenario("glimmet_keyframes", "too many mesh groups");
    for (auto& s : samples) s.meshGroup = std::int32_t(s.meshGroup + shift);
    return std::int32_t(top + shift);
}

}  // namespace

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<DataFileContent> ReadDataFileContent(const std::string& path, std::int32_t kind) {
    tavrin::HeapBytes payload;
    const tavrin::DataFileReadResult read = tavrin::ReadDataFile(path, kind, payload.Allocator());
    if (!read.info) return std::nullopt;
    // The payload is copied into an owned vector, because `payload` is freed when the function
    // returns.
    return DataFileContent{std::int64_t(read.info->count), {read.payload.begin(), read.payload.end()}};
}

std::vector<PlacedDataFile> PlacedDataFiles(const Scenario& scenario) {
    std::vector<PlacedDataFile> placed;
    const auto place = [&](const std::vector<ScenarioKeyframe>& keys, std::int32_t kind) {
        for (const ScenarioKeyframe& key : keys)
            placed.push_back({tavrin::DataFileName(DataFileIdentifier(key.file), kind), key.file});
    };
    for (const ScenarioLayer& layer : scenario.layers) {
        if (!layer.effect) continue;
        place(layer.effect->paintKeyframes, tavrin::kTavrinFramePaint);
        place(layer.effect->fillKeyframes, tavrin::kTavrinFillPaint);
        // Several glimmet files are merged under a name of their combined bytes, so they are not
        // listed as unchanged copies.
        if (layer.effect->glimmetFiles.size() == 1)
            place(layer.effect->glimmetFiles, tavrin::kTavrinGlimmetPaint);
    }
    return placed;
}

std::uint64_t DataFileIdentifier(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    // Only a whole stem that parses as a non-zero decimal is used as it stands. "42.ext" gives 42,
    // while "42a" or "0" fall back to a hash of the file's bytes.
    if (error == std::errc() && end == stem.data() + stem.size() && id != 0) return id;
    const std::vector<char> bytes = FileBytes(path);
    const std::uint64_t hashed = Fnv1a({bytes.data(), bytes.size()});
    // A hash of 0 is turned into 1.
    return hashed == 0 ? 1 : hashed;  // 0 names no entity
}

std::uint64_t PlaceDataFile(const ScenarioKeyframe& key, std::int32_t kind, const std::string& dataFolder) {
    const std::string field = key.field + ".file";
    tavrin::HeapBytes payload;
    // The result is dropped. This call is made only so that a bad file throws before anything is
    // copied.
    ReadChecked(key, kind, payload);
    const std::uint64_t id = DataFileIdentifier(key.file);
    const std::string target = tavrin::JoinDataFilePath(dataFolder, tavrin::DataFileName(id, kind));
    std::error_code error;
    // When the file already sits at its target path, no copy is made, so a file is never removed
    // onto itself.
    if (std::filesystem::absolute(key.file) != std::filesystem::absolute(target)) {
        // The file of an earlier run into the same folder goes first: mingw's copy_file refuses to replace
        // a file even when told to, and the copy is made from the scenario's own file again.
        std::filesystem::remove(target, error);
        // Removing a target that does not exist sets the error, so that error is cleared and only
        // the copy's error counts.
        error.clear();
        std::filesystem::copy_file(key.file, target, std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    if (error)
        FailScenario(field, "cannot be copied into the data folder " + dataFolder + ": " + error.message());
    return id;
}

std::uint64_t PlaceGlimmetPaint(const std::vector<ScenarioKeyframe>& keys, const std::string& dataFolder) {
    // A single file is placed as it stands, under its own identifier.
    if (keys.size() == 1) return PlaceDataFile(keys.front(), tavrin::kTavrinGlimmetPaint, dataFolder);
    std::vector<const ScenarioKeyframe*> order;
    for (const ScenarioKeyframe& key : keys) order.push_back(&key);
    // The stable sort keeps the scenario's order among keyframes on the same frame.
    std::stable_sort(order.begin(), order.end(), [](const ScenarioKeyframe* a, const ScenarioKeyframe* b) {
        return a->frame < b->frame;
    });
    std::vector<tavrin::TavrinGlimmetSampleData> all;
    std::int32_t highest = 0;
    for (const ScenarioKeyframe* key : order) {
        std::vector<tavrin::TavrinGlimmetSampleData> samples = ReadGlimmetSamples(*key);
        // Empty files add nothing and do not move `highest`.
        if (samples.empty()) continue;
        // The first paint keeps its groups; each later one starts past them.
        highest = all.empty() ? HighestGroup(samples) : GroupsAfter(samples, highest);
        all.insert(all.end(), samples.begin(), samples.end());
    }
    // Written under a temporary name, then named by its bytes as any other scenario file.
    const std::string temporary = tavrin::JoinDataFilePath(dataFolder, "glimmet-keyframes.tmp");
    // If every file was empty, a payload with no samples is written.
    if (tavrin::WriteDataFile(temporary, GlimmetPaintPayload(all)) != tavrin::DataFileWriteResult::kWritten)
        FailScenario(keys.front().field, "the glimmet paint cannot be written into " + dataFolder);
    const std::uint64_t id = DataFileIdentifier(temporary);
    const std::string target =
        tavrin::JoinDataFilePath(dataFolder, tavrin::DataFileName(id, tavrin::kTavrinGlimmetPaint));
    std::error_code error;
    // A failed removal is not reported, because rename reports its own outcome into the same error
    // code.
    std::filesystem::remove(target, error);
    std::filesystem::rename(temporary, target, error);
    if (error) FailScenario(keys.front().field, "cannot be placed in " + dataFolder + ": " + error.message());
    return id;
}

std::array<std::uint8_t, kKeyframeValueSize> KeyframeValue(std::uint64_t identifier) {
    // The value starts zeroed, then gets the default header, the identifier and a writer's
    // argument of 0.
    std::array<std::uint8_t, kKeyframeValueSize> value{};
    const std::span<std::uint8_t> bytes(value);
    WriteDefaultArbHeader(bytes, false);
    WriteU64(bytes, kArbContentUIDOffset, identifier);
    WriteU64(bytes, kWriterArgumentOffset, 0);
    return value;
}

std::uint64_t KeyframeIdentifier(std::span<const std::uint8_t> value) {
    // A value too short to hold the identifier gives 0, which names no entity.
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
    // PaintDataSize gives nothing when the sample count is too large for the format, and that case
    // throws here.
    if (!dataSize) throw std::length_error("too many paint samples");
    // Header, samples and the spare bytes at the end: 8 bytes more than the format's data size.
    std::vector<std::uint8_t> payload(std::size_t(*dataSize) + 8);
    tavrin::WritePaintPayloadHeader(info, payload);
    const std::size_t offset = std::size_t(tavrin::FindEntityKind(info.kind)->layout.elementsOffset);
    // The samples go at the kind's element offset, after the header. An empty list skips the copy,
    // since it may have no data pointer.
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
    // Glimmet paint has no layer size, so width and height are written as 0.
    return Payload(tavrin::kTavrinGlimmetPaint, 0, 0,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                                 samples.size_bytes()),
                   std::int32_t(samples.size()));
}

}  // namespace aehost

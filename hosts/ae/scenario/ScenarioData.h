// The paint and fill data files of a scenario in the run's data folder, and the keyframe values that name
// them: each file is checked as the monitor reads it, then copied into the data folder under the name the
// stores read an entity's identifier back from ("<identifier><extension>").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Scenario.h"
#include "TavrinSamples.h"

namespace aehost {

/// The size of a paint or fill keyframe value.
inline constexpr std::size_t kKeyframeValueSize = 64;

/// The identifier of a scenario data file: its own name when that is an identifier in decimal (as the
/// stores name their files), else one derived from its bytes, so one file always names one entity.
std::uint64_t DataFileIdentifier(const std::string& path);

/// The bytes of a file; empty when it cannot be read.
std::vector<char> FileBytes(const std::string& path);

/// What the data file of a `kind` entity (1 frame paint, 2 fill) holds: its sample count and its payload.
struct DataFileContent {
    std::int64_t count = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const DataFileContent&) const = default;
};
/// Reads the data file of a `kind` entity; nullopt when it cannot be read.
std::optional<DataFileContent> ReadDataFileContent(const std::string& path, std::int32_t kind);

/// A data file that the scenario's keyframes place in the data folder as it stands.
struct PlacedDataFile {
    std::string name;    ///< its name in the data folder, "<identifier><extension>"
    std::string source;  ///< the scenario's file it is a copy of
};

/// The data files the scenario places unchanged: those of its paint and fill keyframes, and a glimmet file
/// shown alone (several are placed merged, under a name of the merged bytes).
std::vector<PlacedDataFile> PlacedDataFiles(const Scenario& scenario);

/// Checks the keyframe's file as an entity of `kind` (1 frame paint, 2 fill) and copies it into
/// `dataFolder`; returns its identifier. Throws ScenarioError naming the keyframe's file field.
std::uint64_t PlaceDataFile(const ScenarioKeyframe& key, std::int32_t kind, const std::string& dataFolder);

/// Places the glimmet paint of the keyframes as one entity in `dataFolder` and returns its identifier: one
/// file as it stands; several as the paint laid in frame order (each file's samples after those before, its
/// mesh groups moved past theirs, as a later glimmet stroke's are), named by its bytes. Every file is
/// checked as the monitor reads it; throws ScenarioError naming the faulty one.
std::uint64_t PlaceGlimmetPaint(const std::vector<ScenarioKeyframe>& keys, const std::string& dataFolder);

/// The 64-byte keyframe value naming the entity (identifier at byte 24, writer's argument 0 at 56).
std::array<std::uint8_t, kKeyframeValueSize> KeyframeValue(std::uint64_t identifier);

/// The identifier a flat keyframe value names (0 when the value is too short to hold one).
std::uint64_t KeyframeIdentifier(std::span<const std::uint8_t> value);

/// The payload of a frame-paint entity of a `width` x `height` layer holding `samples`, laid out as its data
/// file holds it (write it with tavrin::WriteDataFile). For demos and tests that make their own paint.
std::vector<std::uint8_t> FramePaintPayload(std::int32_t width, std::int32_t height,
                                            std::span<const tavrin::TavrinFrameSampleData> samples);
/// The payload of glimmet paint holding `samples`, laid out as its data file holds it.
std::vector<std::uint8_t> GlimmetPaintPayload(std::span<const tavrin::TavrinGlimmetSampleData> samples);

}  // namespace aehost

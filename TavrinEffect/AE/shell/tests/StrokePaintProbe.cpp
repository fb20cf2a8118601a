/*
 * Reads a frame-paint entity back for the stroke tests. It looks the entity up by UID in the
 * call's store and waits for its storage to settle. It then sums the in-memory samples and records
 * the sample at the asked point. Finally it rereads the entity's data file through the data-file
 * reader. In the file's payload it takes a 4-byte sample count at offset 16 and raw sample records
 * from offset 20, compares those records with memory, and collects every painted pixel from the
 * file.
 */
#include "StrokePaintProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "DataFileIO.h"
#include "TavrinEntityStore.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinRenderData.h"

FramePaintProbe ProbeFramePaint(KeyInfo& key, uint64_t uid, int16_t x, int16_t y) {
    FramePaintProbe probe;
    TavrinEntityStore* store = RenderDataOf(key)->framePaintInfo->store;
    auto* entity = static_cast<TavrinFramePaintData*>(store->FindInStoreByUID(uid));
    // An unknown UID returns the probe at its defaults, with found false and fileSampleCount -1.
    if (entity == nullptr) return probe;
    entity->WaitForStorage();
    probe.found = true;
    probe.sampleCount = entity->sampleCount;
    if (entity->sampleCount > 0) {
        probe.firstRed = entity->samples[0].red;
        probe.firstAlpha = entity->samples[0].coverage;
    }
    std::set<long> colours;
    // Maps a 0..1 channel to 0..255 with rounding, so 0.5 becomes 128.
    const auto level = [](float c) { return long(std::lround(c * 255.0f)); };
    for (int32_t i = 0; i < entity->sampleCount; ++i) {
        const tavrin::TavrinFrameSampleData& sample = entity->samples[i];
        probe.coverageSum += sample.coverage;
        // Packs three channel levels into one key, 1024 apart per channel, so that the set counts
        // colours. For example, pure red gives (255 × 1024 + 0) × 1024 + 0 = 267386880.
        colours.insert((level(sample.red) * 1024 + level(sample.green)) * 1024 + level(sample.blue));
        // When several samples share the point, the last one wins. With the default (-1, -1), only
        // a sample at that exact coordinate would match.
        if (sample.x == x && sample.y == y) {
            probe.coverageAtPoint = sample.coverage;
            probe.redAtPoint = sample.red, probe.greenAtPoint = sample.green, probe.blueAtPoint = sample.blue;
            probe.keepAtPoint = sample.keepWeight, probe.restoreAtPoint = sample.restoreWeight;
        }
    }
    probe.distinctColours = int32_t(colours.size());
    std::vector<uint8_t> bytes;
    const tavrin::DataFileReadResult read =
        tavrin::ReadDataFile(entity->GetSelfFilePath(), tavrin::kTavrinFramePaint, [&](size_t size) {
            bytes.resize(size);
            return std::span<uint8_t>(bytes);
        });
    probe.fileDecodes = read.info.has_value();
    // When the file does not decode, every file field keeps its default.
    if (!probe.fileDecodes) return probe;
    const std::size_t sampleBytes = sizeof(tavrin::TavrinFrameSampleData) * std::size_t(entity->sampleCount);
    const std::span<const uint8_t> payload = read.payload;
    if (payload.size() >= 20)
        std::memcpy(&probe.fileSampleCount, payload.data() + 16, 4);  // little-endian host
    // The in-memory samples must match the payload byte for byte, starting right after the 20-byte
    // header.
    probe.fileSamplesMatch = payload.size() >= 20 + sampleBytes &&
                             std::memcmp(payload.data() + 20, entity->samples, sampleBytes) == 0;
    // From the file: the samples of an entity off the current frame are not held in memory.
    const std::size_t fileSamples =
        payload.size() >= 20 ? (payload.size() - 20) / sizeof(tavrin::TavrinFrameSampleData) : 0;
    // Reads the smaller of the records the payload holds and the header's count, with a negative
    // count treated as 0. For example, a payload with 3 records and a header count of 5 reads only
    // 3.
    for (std::size_t i = 0;
         i < std::min<std::size_t>(fileSamples, std::size_t(std::max(0, probe.fileSampleCount))); ++i) {
        tavrin::TavrinFrameSampleData sample;
        // Copies each record out of the byte buffer rather than casting, since payload offsets
        // need not suit the record's alignment.
        std::memcpy(&sample, payload.data() + 20 + i * sizeof sample, sizeof sample);
        // Samples with zero coverage are left out of painted, and a later sample at the same pixel
        // overwrites an earlier one.
        if (sample.coverage > 0) probe.painted[{sample.x, sample.y}] = sample.coverage;
    }
    return probe;
}

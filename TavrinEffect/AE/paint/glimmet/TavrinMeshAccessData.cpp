#include "glimmet/TavrinMeshAccessData.h"

#include <cstring>
#include <new>

#include "foundation/OX_Exception.h"

using tavrin::TavrinGlimmetSampleData;

TavrinGlimmetSampleData* TavrinSampleDispenserHolder::NewSample(const TavrinGlimmetSampleData* model) {
    void* place = dispenser.GetMem(int32_t(sizeof(TavrinGlimmetSampleData)));
    if (place == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    auto* sample = new (place) TavrinGlimmetSampleData();
    if (model != nullptr) std::memcpy(sample, model, sizeof *sample);
    ++sampleCount;
    return sample;
}

void AppendOutputSample(TavrinMeshAccessData& access, const TavrinGlimmetSampleData* sample) {
    access.outputSamples.Append(sample);
}

TavrinCandidateCache& TavrinCandidateLists::Slot(const TavrinMesh* mesh, const TavrinPolygonPath& path) {
    if (slots.empty()) slots.resize(kSlots);
    const auto bits = [](const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); };
    const uint64_t key =
        bits(mesh) ^ (bits(path.own) * 0x9E3779B97F4A7C15ull) ^ (bits(path.material) * 0xC2B2AE3D27D4EB4Full);
    std::unique_ptr<TavrinCandidateCache>& slot =
        slots[std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits))];
    if (!slot) slot = std::make_unique<TavrinCandidateCache>();
    return *slot;
}

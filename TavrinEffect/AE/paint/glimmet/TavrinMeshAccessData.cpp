#include "glimmet/TavrinMeshAccessData.h"

#include <new>

#include "foundation/OX_Exception.h"

using tavrin::TavrinGlimmetSampleData;

TavrinGlimmetSampleData* TavrinSampleDispenserHolder::NewSample(const TavrinGlimmetSampleData* model) {
    void* place = dispenser.GetMem(int32_t(sizeof(TavrinGlimmetSampleData)));
    if (place == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    // A copy is made in place: zeroing the record first would only be written over.
    auto* sample = model != nullptr ? new (place) TavrinGlimmetSampleData(*model)
                                    : new (place) TavrinGlimmetSampleData();
    ++sampleCount;
    return sample;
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

#include "glimmet/TavrinMeshAccessData.h"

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

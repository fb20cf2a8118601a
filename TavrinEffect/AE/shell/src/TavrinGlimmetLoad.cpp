/*
 * Turns a stored glimmet paint entity's samples into render-ready glimmet data. LoadGlimmetData
 * finds the entity by UID in the global store and holds it under a read lock. While it is held,
 * BuildGlimmetData copies the samples into a repository, initialises the supermesh from that
 * repository and writes each sample into the lookup table; the entity is purged afterwards. A zero
 * UID, a missing global store or an unknown entity each give the empty data from
 * MakeEmptyGlimmetData.
 */
#include "shell/TavrinGlimmetLoad.h"

#include <mutex>
#include <shared_mutex>

#include "EntityReadLock.h"
#include "TavrinEntityStore.h"
#include "shell/Tavrin_global_access.h"

TavrinGlimmetData BuildGlimmetData(SPBasicSuite* basicSuite,
                                   std::span<const tavrin::TavrinGlimmetSampleData> samples) {
    TavrinGlimmetData data = MakeEmptyGlimmetData(basicSuite);
    for (const tavrin::TavrinGlimmetSampleData& sample : samples) data.sampleRepository->Add(sample);
    // The supermesh is initialised from the whole repository before any sample goes into the
    // lookup table, and every sample shares one access record.
    data.supermesh->Init(*data.sampleRepository, basicSuite);
    TavrinMeshAccessData access;
    for (int32_t i = 0; i < data.sampleRepository->SampleCount(); ++i)
        data.superLUT->SetSampleWithRad(data.sampleRepository->Sample(i), access);
    return data;
}

namespace {

TavrinGlimmetStore* GlimmetStoreOf(PF_InData* in_data) {
    LockedGlobalData global(in_data);
    return global.Get() != nullptr ? global.Get()->glimmetStore : nullptr;
}

}  // namespace

TavrinGlimmetData LoadGlimmetData(PF_InData* in_data, uint64_t glimmetPaintUID) {
    TavrinGlimmetStore* store = glimmetPaintUID != 0 ? GlimmetStoreOf(in_data) : nullptr;
    auto* entity =
        store != nullptr ? static_cast<TavrinGlimmetPaintData*>(store->FindByUID(glimmetPaintUID)) : nullptr;
    if (entity == nullptr) return MakeEmptyGlimmetData(in_data->pica_basicP);
    TavrinGlimmetData data;
    {
        // Held before it is read: another lookup may have purged it since it was found, and the hold
        // fetches it again.
        TavrinPaintEntityScopedReadLock<TavrinGlimmetPaintData> hold;
        hold.Hold(entity, {});
        // A null sample array counts as no samples, and a negative count is clamped to zero so the
        // span size cannot wrap.
        const int32_t count = entity->samples != nullptr ? entity->sampleCount : 0;
        data = BuildGlimmetData(in_data->pica_basicP, {entity->samples, std::size_t(count > 0 ? count : 0)});
    }
    entity->Purge();
    return data;
}

#include "shell/TavrinStrokeFrames.h"

#include <cstring>
#include <string_view>

#include "EntityReadLock.h"
#include "FramePaintGrab.h"
#include "ParamPositions.h"
#include "TavrinEntityStore.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"

namespace {

// Gives `fresh` the old entity's header and samples (or an empty payload of the layer's size).
template <class Sample>
void CopyRasterPayload(TavrinRasterEntityData<Sample>& fresh, TavrinRasterEntityData<Sample>* old,
                       const PF_InData& in) {
    fresh.width = old != nullptr ? old->width : in.width;
    fresh.height = old != nullptr ? old->height : in.height;
    fresh.headerFlag = old != nullptr ? old->headerFlag : 0;
    fresh.sampleCount = old != nullptr && old->samples != nullptr ? old->sampleCount : 0;
    SPBasicSuite* basic = in.pica_basicP;
    tavrin::ReallocateRasterEntity(fresh, [basic](TavrinEntityData* entity, int32_t size) {
        TavrinRasterEntityDataAllocateStorage(entity, basic, size);
    });
    if (fresh.sampleCount > 0)
        std::memcpy(fresh.samples, old->samples, sizeof(Sample) * std::size_t(fresh.sampleCount));
}

void CopyEntity(TavrinEntityData& fresh, TavrinEntityData* old, A_long position, const PF_InData& in) {
    if (position == tavrin::kParamPaintKeyframes)
        CopyRasterPayload(static_cast<TavrinFramePaintData&>(fresh), static_cast<TavrinFramePaintData*>(old),
                          in);
    else
        CopyRasterPayload(static_cast<TavrinFillPaintData&>(fresh), static_cast<TavrinFillPaintData*>(old),
                          in);
    fresh.loaded = 1;  // its payload is in memory until it is stored
}

// The new entity belongs to this session until the project is saved with it (the file is deleted at
// shut-down otherwise), and its file goes to the instance's data folder.
void PrepareFresh(TavrinEntityData& fresh, std::string_view cacheFolder) {
    fresh.keepFile = 0;
    if (cacheFolder.size() >= sizeof(fresh.cacheData.path)) return;
    cacheFolder.copy(fresh.cacheData.path, cacheFolder.size());
    fresh.cacheData.path[cacheFolder.size()] = '\0';
}

template <class Entity>
TavrinEntityData* CopyUnderHold(KeyInfo& key, TavrinEntityStore& store, A_long position,
                                TavrinEntityData* found) {
    const std::string_view cacheFolder = RenderDataOf(key)->cachePath;
    // The old frame is held (shared lock and a use) from its fetch to the end of the copy, so that no
    // purge frees its samples meanwhile.
    TavrinPaintEntityScopedReadLock<Entity> oldHold;
    Entity* old = oldHold.Hold(static_cast<Entity*>(found), cacheFolder);
    if (old != nullptr && !old->loaded) return nullptr;
    TavrinEntityData* fresh = store.NewItem();
    if (fresh == nullptr) return nullptr;
    PrepareFresh(*fresh, cacheFolder);
    try {
        CopyEntity(*fresh, old, position, *key.in_data);
    } catch (...) {
        store.DeleteItem(fresh);
        throw;
    }
    return fresh;
}

TavrinEntityStore* StoreOf(KeyInfo& key, A_long position) {
    TavrinPaintGeneralInfo* info = GetFramesGeneralInfo(key, position);
    return info != nullptr && key.in_data != nullptr ? info->store : nullptr;
}

}  // namespace

PF_Err EntityNamedAt(KeyInfo& key, const A_Time& time, A_long position, uint64_t& named) {
    named = 0;
    // The paint in effect is the one the renderer shows: none where no keyframe governs the time.
    int interpolation = 0;
    if (PF_Err err = ReadFrameInterpolationByTime(key.in_data, key.effect, time, position, interpolation))
        return err;
    if (interpolation == 0) return PF_Err_NONE;
    TavrinKeyframeValue value;
    if (PF_Err err = ReadFrameKeyframeByTime(key.in_data, key.effect, time, position, value)) return err;
    named = value.entityUID;
    return PF_Err_NONE;
}

TavrinEntityData* CopyFrameForStroke(KeyInfo& key, const A_Time& time, A_long position, PF_Err& readError) {
    readError = PF_Err_NONE;
    TavrinEntityStore* store = StoreOf(key, position);
    if (store == nullptr) return nullptr;
    uint64_t named = 0;
    if ((readError = EntityNamedAt(key, time, position, named)) != PF_Err_NONE) return nullptr;
    TavrinEntityData* old = named != 0 ? store->FindByUID(named) : nullptr;
    if (named != 0 && old == nullptr) return nullptr;
    if (position == tavrin::kParamPaintKeyframes)
        return CopyUnderHold<TavrinFramePaintData>(key, *store, position, old);
    return CopyUnderHold<TavrinFillPaintData>(key, *store, position, old);
}

bool KeyStrokeFrame(KeyInfo& key, const A_Time& time, TavrinEntityData* fresh, A_long position) {
    TavrinEntityStore* store = StoreOf(key, position);
    if (store == nullptr || fresh == nullptr) return false;
    if (SetFrameByTime(key, time, fresh, position) != PF_Err_NONE) {
        store->DeleteItem(fresh);
        return false;
    }
    store->Add(fresh);
    // In use until the stroke merged into it is stored (the caller's ReleaseStrokeFrame): a store's
    // sweep must not write it half done.
    fresh->SetUse(true);
    return true;
}

void DropStrokeFrame(KeyInfo& key, TavrinEntityData* fresh, A_long position) {
    TavrinEntityStore* store = StoreOf(key, position);
    if (store != nullptr && fresh != nullptr) store->DeleteItem(fresh);
}

TavrinEntityData* CreateNewFrameWithOldFrameData(KeyInfo& key, const A_Time& time, A_long position) {
    PF_Err readError = PF_Err_NONE;
    TavrinEntityData* fresh = CopyFrameForStroke(key, time, position, readError);
    return fresh != nullptr && KeyStrokeFrame(key, time, fresh, position) ? fresh : nullptr;
}

void ReleaseStrokeFrame(TavrinEntityData* fresh) {
    if (fresh != nullptr) fresh->SetUse(false);
}

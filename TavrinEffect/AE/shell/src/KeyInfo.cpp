#include "shell/KeyInfo.h"

#include <cstring>
#include <span>

#include "ParamPositions.h"
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OXLDSerializedData.h"
#include "foundation/OX_SessionMem.h"
#include "shell/TavrinArbHandlers.h"
#include "shell/TavrinGlimmetLoad.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStreamAccess.h"
#include "shell/Tavrin_global_access.h"

namespace {

// The state is the same at every time: it is read at layer time 0.
constexpr A_Time kStateTime{0, 1};

}  // namespace

// The session code already finds a live block safely (layout, flat header, liveness under the handler's
// lock); the per-call context goes through the same check.
SequenceDataVars* SessionBlockOf(const PF_InData* in_data) {
    if (in_data == nullptr) return nullptr;
    const LockedGlobalData global(in_data);
    return global.Get() != nullptr ? FindSessionBlock(in_data, *global.Get()) : nullptr;
}

void FillKeyInfoBasicData(PF_InData* in_data, PF_OutData* out_data, KeyInfo& key) {
    key = KeyInfo{};
    key.effectRef = in_data->effect_ref;
    key.in_data = in_data;
    key.out_data = out_data;
    key.block = SessionBlockOf(in_data);
    key.timeValue = in_data->current_time;
    key.timeScale = in_data->time_scale;
    key.timeStep = in_data->time_step;
    key.strokeGrabInfo = std::make_unique<StrokeGrabInfo>();
}

void DisposeKeyInfoBasicData(PF_InData*, KeyInfo& key) {
    key.strokeGrabInfo.reset();
}

TavrinRenderData* RenderDataOf(const KeyInfo& key) {
    if (key.block == nullptr || key.block->renderData == nullptr || key.block->renderData == kDeadRenderData)
        return nullptr;
    return key.block->renderData;
}

void WriteStateValue(uint8_t* bytes, const TavrinStateValue& state) {
    const std::span<uint8_t> value(bytes, kStateValueSize);
    std::memset(bytes, 0, kStateValueSize);
    WriteDefaultArbHeader(value, false);
    WriteU64(value, kStateUIDOffset, state.stateUID);
    WriteU64(value, kStateGlimmetUIDOffset, state.glimmetPaintUID);
}

bool ReadStateValue(const uint8_t* bytes, std::size_t size, TavrinStateValue& state) {
    if (bytes == nullptr || size < kStateValueSize) return false;
    const std::span<const uint8_t> value(bytes, size);
    state.stateUID = ReadU64(value, kStateUIDOffset);
    state.glimmetPaintUID = ReadU64(value, kStateGlimmetUIDOffset);
    return true;
}

// Copies at most the handle's own size: a value shorter than a state value is not one.
TavrinStateValue GetStateIndexes(KeyInfo& key, bool* ok) {
    TavrinStateValue state;
    bool read = false;
    try {
        AEGP_SuiteHandler suites(key.in_data->pica_basicP);
        const auto& streams = suites.Get<AEGP_StreamSuite7>();
        ScopedParamStream stream(streams);
        ScopedStreamValue value(streams);
        if (stream.Open(key.effect, tavrin::kParamEffectDataState) == PF_Err_NONE &&
            value.Read(stream.Get(), kStateTime) == PF_Err_NONE) {
            uint8_t bytes[kStateValueSize] = {};
            const std::size_t copied =
                CopyValueHandle(key.in_data->pica_basicP, value.Value().val.arbH, bytes, sizeof bytes);
            read = ReadStateValue(bytes, copied, state);
        }
    } catch (int) {
        read = false;  // a missing suite leaves the default state, reported as unread
    }
    if (!read) state = TavrinStateValue{};
    if (ok != nullptr) *ok = read;
    return state;
}

void DeserializeData(KeyInfo& key) {
    TavrinRenderData* renderData = RenderDataOf(key);
    if (renderData == nullptr) return;
    bool ok = false;
    const TavrinStateValue state = GetStateIndexes(key, &ok);
    if (!ok || state.stateUID == renderData->stateUID) return;
    if (state.glimmetPaintUID != renderData->glimmetPaintUID) {
        TavrinGlimmetData fresh = LoadGlimmetData(key.in_data, state.glimmetPaintUID);
        renderData->SwapGlimmetData(state.glimmetPaintUID, std::move(fresh));
    }
    // Taken last: a rebuild that throws leaves the old state identifier, so the next call tries again.
    renderData->stateUID = state.stateUID;
}

void SerializeData(KeyInfo& key) {
    TavrinRenderData* renderData = RenderDataOf(key);
    if (renderData == nullptr) return;
    bool ok = false;
    const TavrinStateValue stored = GetStateIndexes(key, &ok);
    if (ok && stored.stateUID == renderData->stateUID) return;
    TavrinStateValue mine;
    mine.stateUID = renderData->stateUID;
    mine.glimmetPaintUID = renderData->glimmetPaintUID;
    StartUndoGroup(key);
    uint8_t bytes[kStateValueSize];
    WriteStateValue(bytes, mine);
    SetArbParamBytes(key.in_data, key.effect, tavrin::kParamEffectDataState, bytes);
}

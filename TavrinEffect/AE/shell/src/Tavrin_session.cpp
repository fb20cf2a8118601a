/*
 * Ties each effect instance's sequence-data handle to a session memory block. Setup makes a handle
 * and a new block; resetup restores flat data into a new block; flatten writes a flat copy;
 * setdown moves the block to death row, where blocks are freed more than 60 seconds later. Every
 * other command sweeps death row and associates the handle with the current instance.
 * SessionDataSetup is the entry point: it skips commands that touch no block, holds the global
 * data and the handler mutex for the rest, and turns int throws from the lifecycle commands into
 * returned errors.
 */
#include <span>

#include "FlatSequenceData.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "foundation/OX_SessionMem.h"
#include "foundation/TLog.h"
#include "shell/TavrinPluginPaths.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"
#include "shell/Tavrin_png_brushes.h"
#include "shell/Tavrin_session_queries.h"

namespace {

/// A retired block is freed by the first call more than this long after its setdown.
constexpr OX_ClockSeconds kDeathRowSeconds = 60.0;

struct Session {
    PF_InData* in;
    PF_OutData* out;
    my_global_data& global;
    OX_SessionMemHandler& handler;
};

SequenceDataVars* BlockOf(const OX_SessionMem& mem) {
    return static_cast<SequenceDataVars*>(mem.crossMem.data);
}

std::span<uint8_t> HandleBytes(const PF_InData* in, PF_Handle handle) {
    // The length comes from the host's size for the handle, not from the header.
    return {static_cast<uint8_t*>(*handle), in->utils->handles.host_get_handle_size(handle)};
}

void DisposeHostHandle(const PF_InData* in, PF_Handle handle) {
    in->utils->handles.host_dispose_handle(handle);
}

// The header of a handle the host passes back, which this effect made: at least a whole header.
bool ReadHeader(const Session& s, PF_Handle handle, OX_AE_SeqData& header) {
    // A handle shorter than a whole header is rejected before anything is read.
    if (handle == nullptr || HandleBytes(s.in, handle).size() < kSeqDataHeaderSize) return false;
    header = ReadSeqDataHeader(handle);
    return true;
}

OX_SessionMem NewBlock(Session& s) {
    OX_SessionMem mem = s.handler.AllocateBlock(sizeof(SequenceDataVars));
    try {
        // If filling the block throws, the block is discarded and the exception rethrown, so no
        // half-made block stays live.
        CreateSeqData(mem.crossMem.data, s.global, s.in->pica_basicP);
    } catch (...) {
        s.handler.DiscardLiveBlock(mem);
        throw;
    }
    return mem;
}

void DiscardBlock(Session& s, const OX_SessionMem& mem) {
    // A block that is no longer live is left alone, so it is never destroyed twice.
    if (!s.handler.IsLive(mem)) return;
    DestroySeqData(*BlockOf(mem));
    s.handler.DiscardLiveBlock(mem);
}

tavrin::FlatSequenceState FlatStateOf(const SequenceDataVars& block) {
    tavrin::FlatSequenceState state;
    state.stateUID = block.renderData->stateUID;
    state.glimmetPaintUID = block.renderData->glimmetPaintUID;
    state.cacheFolder = block.renderData->cachePath;
    state.changeCounter = block.renderData->ChangeCount();
    // The gallery is copied while its lock is held.
    const auto gallery = LockGallery(block);
    state.gallery = block.gallery;
    return state;
}

void ApplyFlatState(const tavrin::FlatSequenceState& state, SequenceDataVars& block) {
    block.renderData->stateUID = state.stateUID;
    block.renderData->glimmetPaintUID = state.glimmetPaintUID;
    CopyToFixed(block.renderData->cachePath, state.cacheFolder);
    // The flat data restore the counter as a new counter (the old one goes with its value).
    if (state.changeCounter != block.renderData->ChangeCount())
        block.renderData->ReplaceChangeCounter(state.changeCounter);
    const auto gallery = LockGallery(block);
    block.gallery = state.gallery;
}

void Unflatten(Session& s, PF_Handle flat, SequenceDataVars& block) {
    if (flat == nullptr) return;
    // A failed read is only logged when debugLog is set; restoring still goes ahead with whatever
    // contents were read.
    const tavrin::FlatSequenceReadResult read = tavrin::ReadFlatSequenceData(HandleBytes(s.in, flat));
    if (!read.Ok() && debugLog) TLog().Start() << "sequence data: " << read.error;
    // The state starts from the block's own values before the read contents are applied to it.
    tavrin::FlatSequenceState state = FlatStateOf(block);
    tavrin::RestoreFlatSequenceState(read.contents, state);
    ApplyFlatState(state, block);
}

// The flat copy of the instance's data. Throws when it cannot be made: a save must fail then, for a
// project saved without it would reopen the instance without its brushes and data folder.
PF_Handle Flatten(Session& s, PF_Handle live, const SequenceDataVars& block) {
    const tavrin::FlatSequenceState state = FlatStateOf(block);
    const std::size_t size = tavrin::FlatSequenceDataSize(state);
    // The host call is given the body size, the total minus the header, with live passed as its
    // source.
    PF_Handle flat = CreateNewSequenceDataHandle(s.in->pica_basicP, size - kSeqDataHeaderSize, live, nullptr);
    if (flat == nullptr) throw static_cast<int>(PF_Err_OUT_OF_MEMORY);
    OX_AE_SeqData header = ReadSeqDataHeader(flat);
    header.isFlat = 1;
    WriteSeqDataHeader(flat, header);
    // A handle the records do not fit would carry the host's stale bytes.
    if (!tavrin::WriteFlatSequenceData(HandleBytes(s.in, flat), state)) {
        DisposeHostHandle(s.in, flat);
        throw static_cast<int>(PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    return flat;
}

PF_Err SequenceSetup(Session& s) {
    // A handle with an empty body, only the header.
    PF_Handle handle = CreateNewSequenceDataHandle(s.in->pica_basicP, 0, nullptr, nullptr);
    if (handle == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    OX_AE_SeqData header = ReadSeqDataHeader(handle);
    try {
        header.mem = NewBlock(s);
    } catch (...) {
        DisposeHostHandle(s.in, handle);
        throw;
    }
    header.instanceUID = OX_GenerateUID64();
    header.stateUID = BlockOf(header.mem)->renderData->stateUID;
    header.freshBlock = 1;
    header.needsAssociation = 1;
    header.isFlat = 0;
    WriteSeqDataHeader(handle, header);
    // Both in and out are set, so later steps of the same call see the new handle.
    s.out->sequence_data = handle;
    s.in->sequence_data = handle;
    // A layer without a source gets a warning, and its render data is marked as having none.
    if (!LayerHasSource(s.in)) {
        WriteReturnMessage(s.in, s.out, kShapeOrTextLayerWarning);
        BlockOf(header.mem)->renderData->hasSource = false;
    }
    return PF_Err_NONE;
}

// A restored cache folder counts only when it exists on this machine; then new instances take it.
void CheckRestoredCacheFolder(Session& s, TavrinRenderData& renderData) {
    if (renderData.cachePath[0] == '\0') return;
    // A folder found on disk becomes the default for new instances; a missing one is blanked so
    // this instance has none.
    if (doesFolderExist(renderData.cachePath)) {
        s.global.defaultCachePath = renderData.cachePath;
    } else {
        renderData.cachePath[0] = '\0';
    }
}

bool IsLiveHandle(const Session& s, PF_Handle handle) {
    if (handle == nullptr) return false;
    const std::span<uint8_t> bytes = HandleBytes(s.in, handle);
    // Only a handle with the current layout, a whole header and a zero at byte 4 is handed back
    // unchanged.
    return IsCurrentSeqDataLayout(bytes) && bytes.size() >= kSeqDataHeaderSize && bytes[4] == 0;
}

PF_Err SequenceResetup(Session& s) {
    PF_Handle source = s.in->sequence_data;
    if (IsLiveHandle(s, source)) {
        s.out->sequence_data = source;
        return PF_Err_NONE;
    }
    PF_Handle handle = CreateNewSequenceDataHandle(s.in->pica_basicP, 0, source, nullptr);
    if (handle == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    OX_AE_SeqData header = ReadSeqDataHeader(handle);
    header.needsAssociation = 1;
    // A previous block that is still live is remembered before the header takes a new one.
    header.hasRemembered = s.handler.IsLive(header.mem) ? 1 : 0;
    if (header.hasRemembered) header.rememberedMem = header.mem;
    try {
        header.mem = NewBlock(s);
    } catch (...) {
        DisposeHostHandle(s.in, handle);
        throw;
    }
    s.in->sequence_data = handle;
    header.freshBlock = 1;
    SequenceDataVars& block = *BlockOf(header.mem);
    Unflatten(s, source, block);
    // The old handle is disposed only after its contents are unflattened; in already points to the
    // new handle.
    if (source != nullptr) DisposeHostHandle(s.in, source);
    header.isFlat = 0;
    CheckRestoredCacheFolder(s, *block.renderData);
    ReloadFileBrushes(s.in, s.global, block);
    WriteSeqDataHeader(handle, header);
    s.out->sequence_data = handle;
    return PF_Err_NONE;
}

void SequenceFlatten(Session& s, bool dispose) {
    if (s.out->sequence_data == nullptr) return;
    PF_Handle live = s.in->sequence_data;
    OX_AE_SeqData header;
    if (!ReadHeader(s, live, header)) throw static_cast<int>(PF_Err_INTERNAL_STRUCT_DAMAGED);
    // A block that fails the check is replaced by a fresh one with a new instance UID.
    if (!s.handler.CheckIfValid(header.mem, true)) {
        header.mem = NewBlock(s);
        header.instanceUID = OX_GenerateUID64();
    }
    TavrinRenderData& renderData = *BlockOf(header.mem)->renderData;
    // A zero state UID is replaced by a fresh one before it is written into the header.
    if (renderData.stateUID == 0) renderData.stateUID = OX_GenerateUID64();
    header.stateUID = renderData.stateUID;
    // Written to live first, since Flatten builds the flat handle with live as its source.
    WriteSeqDataHeader(live, header);
    // Made before anything of the live data is let go: when it cannot be, the instance keeps it whole.
    PF_Handle flat = Flatten(s, live, *BlockOf(header.mem));
    // The instance record goes only after the flat copy exists.
    s.handler.DisposeInstance(&header.identifier);
    header.needsAssociation = 1;
    WriteSeqDataHeader(live, header);
    s.out->sequence_data = flat;
    // Only SEQUENCE_FLATTEN gives up the live handle; GET_FLATTENED_SEQUENCE_DATA keeps it and
    // just returns the copy.
    if (dispose) {
        DisposeHostHandle(s.in, live);
        s.in->sequence_data = flat;
    }
}

PF_Err SequenceSetdown(Session& s) {
    if (s.out->sequence_data == nullptr) return PF_Err_NONE;
    OX_AE_SeqData header;
    // The block goes to death row only when the header is readable; the handle is disposed either
    // way.
    if (ReadHeader(s, s.in->sequence_data, header)) s.handler.MoveMemToDeathRow(header.mem);
    DisposeHostHandle(s.in, s.out->sequence_data);
    s.out->sequence_data = nullptr;
    return PF_Err_NONE;
}

// The render data and the rest of a block go with its memory.
void SweepDeathRow(Session& s) {
    OX_SessionMem expired;
    // Takes one expired block per round until none is left.
    while (s.handler.TakeExpired(kDeathRowSeconds, expired)) {
        DestroySeqData(*BlockOf(expired));
        s.handler.FreeBlock(expired);
    }
}

void FirstAssociation(Session& s, OX_AE_SeqData& header, const OX_AE_EffectIdentifier& current) {
    const OX_SessionMem before = header.mem;
    FindExistingAssociation(header, s.handler, current);
    // A fresh block that lost out to an existing association is discarded.
    if (header.freshBlock == 1 && !SameSessionMem(header.mem, before)) DiscardBlock(s, before);
    header.needsAssociation = 0;
}

void LaterAssociation(Session& s, OX_AE_SeqData& header, const OX_AE_EffectIdentifier& current) {
    // A block that is no longer live is replaced before any record points at it.
    if (!s.handler.IsLive(header.mem)) header.mem = NewBlock(s);
    if (header.identifier == current) {
        UpdateAssociation(header, s.handler, current, false);
    } else if (IsThereAnEffectInstanceOnLayerAtIndex(s.in, header.identifier.effectIndex)) {
        header.identifier = current;
        OX_SessionInstanceMem* record = s.handler.FindOrCreateInstanceByID(&header.identifier);
        record->mem = header.mem;
        record->instanceUID = header.instanceUID;
        record->stateUID = header.stateUID;
    } else {
        UpdateAssociation(header, s.handler, current, false);
    }
}

PF_Err SweepAndAssociate(Session& s) {
    if (s.out->sequence_data == nullptr) return PF_Err_NONE;
    SweepDeathRow(s);
    OX_AE_SeqData header;
    if (!ReadHeader(s, s.in->sequence_data, header)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const OX_AE_EffectIdentifier current = OX_GetSelfIdentifier(s.in);
    if (header.needsAssociation == 1) {
        FirstAssociation(s, header, current);
    } else {
        LaterAssociation(s, header, current);
    }
    // After any association the block no longer counts as fresh.
    header.freshBlock = 0;
    WriteSeqDataHeader(s.in->sequence_data, header);
    return PF_Err_NONE;
}

bool IsCloseContextEvent(PF_Cmd cmd, void* extra) {
    return cmd == PF_Cmd_EVENT && extra != nullptr &&
           static_cast<const PF_EventExtra*>(extra)->e_type == PF_Event_CLOSE_CONTEXT;
}

// Commands that touch no session block. They must not take the session lock: the host makes arbitrary
// callbacks while holding its project lock, and sequence setup asks the host about the layer while
// holding the session lock, so taking it here would order the two locks both ways.
bool IsSessionFreeCommand(PF_Cmd cmd) {
    return cmd == PF_Cmd_GLOBAL_SETUP || cmd == PF_Cmd_GLOBAL_SETDOWN || cmd == PF_Cmd_PARAMS_SETUP ||
           cmd == PF_Cmd_ARBITRARY_CALLBACK;
}

PF_Err RunSessionCommand(Session& s, PF_Cmd cmd, void* extra) {
    switch (cmd) {
        case PF_Cmd_SEQUENCE_SETUP:
            return SequenceSetup(s);
        case PF_Cmd_SEQUENCE_RESETUP:
            return SequenceResetup(s);
        case PF_Cmd_SEQUENCE_FLATTEN:
        case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
            SequenceFlatten(s, cmd == PF_Cmd_SEQUENCE_FLATTEN);
            return PF_Err_NONE;
        case PF_Cmd_SEQUENCE_SETDOWN:
            return SequenceSetdown(s);
        default:
            // Close-context events skip sweeping and association.
            return IsCloseContextEvent(cmd, extra) ? PF_Err_NONE : SweepAndAssociate(s);
    }
}

bool IsLifecycleCommand(PF_Cmd cmd) {
    return cmd == PF_Cmd_SEQUENCE_SETUP || cmd == PF_Cmd_SEQUENCE_RESETUP || cmd == PF_Cmd_SEQUENCE_FLATTEN ||
           cmd == PF_Cmd_SEQUENCE_SETDOWN || cmd == PF_Cmd_GET_FLATTENED_SEQUENCE_DATA;
}

}  // namespace

SequenceDataVars* FindSessionBlock(const PF_InData* in_data, my_global_data& global) {
    if (in_data == nullptr || in_data->sequence_data == nullptr || !global.sessionMemHandler) return nullptr;
    const std::span<uint8_t> bytes = HandleBytes(in_data, in_data->sequence_data);
    // The same layout, size and byte-4 checks that IsLiveHandle applies.
    if (!IsCurrentSeqDataLayout(bytes) || bytes.size() < kSeqDataHeaderSize || bytes[4] != 0) return nullptr;
    const OX_AE_SeqData header = ReadSeqDataHeader(in_data->sequence_data);
    // Liveness is checked under the handler mutex.
    std::lock_guard<std::mutex> lock(global.sessionMemHandler->Mutex());
    return global.sessionMemHandler->IsLive(header.mem) ? BlockOf(header.mem) : nullptr;
}

// Without global data (before global setup) there is no handler and nothing to do.
PF_Err SessionDataSetup(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*,
                        void* extra) {
    // Tested before the global lock is taken, so these commands take neither the global lock nor
    // the session lock.
    if (IsSessionFreeCommand(cmd)) return PF_Err_NONE;
    LockedGlobalData global(in_data);
    if (global.Get() == nullptr || !global.Get()->sessionMemHandler) return PF_Err_NONE;
    OX_SessionMemHandler& handler = *global.Get()->sessionMemHandler;
    std::lock_guard<std::mutex> lock(handler.Mutex());
    Session session{in_data, out_data, *global.Get(), handler};
    // Exceptions from other commands are not caught here and propagate to the caller.
    if (!IsLifecycleCommand(cmd)) return RunSessionCommand(session, cmd, extra);
    try {
        return RunSessionCommand(session, cmd, extra);
    } catch (int err) {
        return err;
    }
}

#include <span>

#include "foundation/OX_SessionMem.h"
#include "foundation/OX_Vector.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"

namespace {

// The calling instance's live session block, or null when its sequence data hold none (flat, foreign
// or too short) or the block is no longer live.
const SequenceDataVars* CallerSessionBlock(PF_InData* in_data) {
    PF_Handle handle = in_data->sequence_data;
    if (handle == nullptr || *handle == nullptr) return nullptr;
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(*handle),
                                         in_data->utils->handles.host_get_handle_size(handle));
    if (bytes.size() < kSeqDataHeaderSize || !IsCurrentSeqDataLayout(bytes)) return nullptr;
    const OX_AE_SeqData header = ReadSeqDataHeader(handle);
    if (header.isFlat != 0) return nullptr;
    LockedGlobalData global(in_data);
    if (global.Get() == nullptr || !global.Get()->sessionMemHandler) return nullptr;
    if (!global.Get()->sessionMemHandler->IsLive(header.mem)) return nullptr;
    return static_cast<const SequenceDataVars*>(header.mem.crossMem.data);
}

}  // namespace

// The identifiers are the keys of the gallery's brush records, in ascending order.
void GetInstanceNumBrushUIDs(PF_InData* in_data, A_long& count) {
    const SequenceDataVars* block = CallerSessionBlock(in_data);
    if (block == nullptr) {
        count = 0;
        return;
    }
    const auto gallery = LockGallery(*block);
    count = static_cast<A_long>(block->gallery.brushParams.size());
}

// The caller sized the list with the count; a gallery that grew in between is cut at that size, so the
// caller's block is never written past its end.
void GetInstanceBrushUIDs(PF_InData* in_data, OX_Vector<std::uint64_t>& list) {
    const SequenceDataVars* block = CallerSessionBlock(in_data);
    if (block == nullptr || list.items == nullptr) return;
    const auto gallery = LockGallery(*block);
    int32_t index = 0;
    for (const auto& entry : block->gallery.brushParams) {
        if (index >= list.size) break;
        list.items[index++] = entry.first;
    }
}

/*
 * Implements the host's arbitrary-parameter callbacks for one value layout: a header block of at
 * least kArbMinValueSize bytes, followed by a payload from kArbHeaderSize. A value is inline when
 * it holds its payload in its own handle, or shared when its isInline byte is 0 and it stores a
 * pointer to a reference-counted OXLD_ArbPayload. Unflatten creates sharing when the stored header
 * asks for it; copy and interpolation retain the payload, dispose releases it, and flatten writes
 * it back out inline. ProcessCall dispatches each host selector, and OXLD_LockedArb keeps a handle
 * locked for its own lifetime.
 */
#include "foundation/OXLD_AE_Arb_Handler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "foundation/OXLDSerializedData.h"
#include "foundation/OX_Exception.h"

namespace {

constexpr A_long kCompareEqual = 0;
constexpr A_long kCompareNotEqual = 3;

std::span<uint8_t> Bytes(const OXLD_LockedArb& value) {
    return {value.Data(), value.Size()};
}

OXLD_ArbPayload* SharedPayloadOf(std::span<const uint8_t> value) {
    OXLD_ArbPayload* payload = nullptr;
    // memcpy reads the pointer word without needing alignment; the value must be at least
    // kArbSharedPayloadOffset plus a pointer long.
    std::memcpy(&payload, value.data() + kArbSharedPayloadOffset, sizeof payload);
    return payload;
}

void SetSharedPayload(std::span<uint8_t> value, OXLD_ArbPayload* payload) {
    std::memcpy(value.data() + kArbSharedPayloadOffset, &payload, sizeof payload);
}

// A live value that shares its payload: only values this library made carry the pointer.
bool IsShared(std::span<const uint8_t> value) {
    // The size test runs first, so a short value is never read past its end; a shared value needs
    // both isInline 0 and a non-null pointer word.
    return value.size() >= kArbMinValueSize && value[kArbIsInlineOffset] == 0 && SharedPayloadOf(value);
}

void RetainIfShared(std::span<const uint8_t> value) {
    if (IsShared(value)) OXLD_RetainPayload(SharedPayloadOf(value));
}

OXLD_ArbPayload* NewPayload(std::span<const uint8_t> bytes) {
    // The count starts at 1, and that reference belongs to the value that will store the pointer.
    auto* payload = new (std::nothrow) OXLD_ArbPayload{{1}, nullptr, bytes.size()};
    if (payload == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    // At least one byte is allocated, so an empty payload still gets a non-null array.
    payload->bytes = new (std::nothrow) uint8_t[std::max<std::size_t>(bytes.size(), 1)];
    if (payload->bytes == nullptr) {
        delete payload;
        throw OX_EXCEPTION_OUT_OF_MEMORY;
    }
    if (!bytes.empty()) std::memcpy(payload->bytes, bytes.data(), bytes.size());
    return payload;
}

// A copy or interpolation that failed after its default was made hands the host nothing: the host
// disposes only values of calls that succeeded, so the default would never go back.
PF_Err DropMadeValueOnFailure(PF_Err err, PF_InData* in_data, PF_ArbitraryH* made) {
    // A successful call, or one where nothing was made, leaves the result unchanged.
    if (err == PF_Err_NONE || made == nullptr || *made == nullptr) return err;
    OXLD_ArbHandles(in_data).Dispose(*made);
    *made = nullptr;
    return err;
}

// A new handle holding a copy of bytes; null when the host gives none or it cannot be locked.
PF_Handle NewHandleWith(const OXLD_ArbHandles& handles, std::span<const uint8_t> bytes) {
    PF_Handle handle = handles.New(bytes.size());
    if (handle == nullptr) return nullptr;
    {
        // The lock is scoped so the handle is unlocked before the Dispose below runs on it.
        OXLD_LockedArb locked(handles, handle);
        if (locked.Data() != nullptr && locked.Size() >= bytes.size()) {
            std::memcpy(locked.Data(), bytes.data(), bytes.size());
            return handle;
        }
    }
    handles.Dispose(handle);
    return nullptr;
}

// Inline copy of a shared value: the header with isInline 1 and no pointer, the payload from 48.
void WriteFlatShared(std::span<const uint8_t> value, std::span<uint8_t> out) {
    const OXLD_ArbPayload* payload = SharedPayloadOf(value);
    std::memcpy(out.data(), value.data(), kArbMinValueSize);
    out[kArbIsInlineOffset] = 1;
    SetSharedPayload(out, nullptr);
    // Copies no more than the output holds after the header; for example, a 100-byte payload into
    // an output with room for 40 bytes after the header copies 40.
    const std::size_t payloadBytes = std::min<std::size_t>(payload->size, out.size() - kArbHeaderSize);
    if (payloadBytes != 0) std::memcpy(out.data() + kArbHeaderSize, payload->bytes, payloadBytes);
}

}  // namespace

void OXLD_RetainPayload(OXLD_ArbPayload* payload) {
    // A relaxed increment is enough here, because the caller already holds a reference that keeps
    // the payload alive.
    payload->refCount.fetch_add(1, std::memory_order_relaxed);
}

void OXLD_ReleasePayload(OXLD_ArbPayload* payload) {
    // fetch_sub returns the previous count, so only the call that drops it from 1 to 0 frees;
    // acq_rel makes other threads' earlier writes visible before the delete.
    if (payload->refCount.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
    delete[] payload->bytes;
    delete payload;
}

OXLD_ArbHandles::OXLD_ArbHandles(const PF_InData* in_data) {
    // The host's own handle callbacks are used when present; otherwise the handle suite is taken,
    // and m_suites keeps the suite handler alive for later calls.
    if (in_data != nullptr && in_data->utils != nullptr &&
        in_data->utils->handles.host_new_handle != nullptr) {
        m_calls = in_data->utils->handles;
        return;
    }
    m_suites = std::make_unique<AEGP_SuiteHandler>(in_data != nullptr ? in_data->pica_basicP : nullptr);
    m_calls = m_suites->Get<PF_HandleSuite2>();
}

OXLD_LockedArb::OXLD_LockedArb(const OXLD_ArbHandles& handles, PF_Handle handle)
    : m_handles(handles), m_handle(handle) {
    // A null handle is never locked; m_size is set only when the lock returned data.
    if (handle == nullptr) return;
    m_data = static_cast<uint8_t*>(handles.Lock(handle));
    if (m_data != nullptr) m_size = handles.Size(handle);
}

OXLD_LockedArb::~OXLD_LockedArb() {
    if (m_data != nullptr) m_handles.Unlock(m_handle);
}

PF_Err OXLD_AE_Arb_Handler::MakeDefaultValue(PF_ArbitraryH* arbPH, PF_InData* in_data, std::size_t size,
                                             bool shareOnLoad) {
    OXLD_ArbHandles handles(in_data);
    PF_Handle handle = handles.New(size);
    if (handle == nullptr) return PF_Err_OUT_OF_MEMORY;
    {
        OXLD_LockedArb value(handles, handle);
        // A handle that is smaller than asked for or cannot be locked is disposed and reported as
        // out of memory.
        if (value.Data() == nullptr || value.Size() < size) {
            handles.Dispose(handle);
            return PF_Err_OUT_OF_MEMORY;
        }
        std::fill_n(value.Data(), size, uint8_t{0});
        WriteDefaultArbHeader(Bytes(value), shareOnLoad);
    }
    *arbPH = handle;
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::Arb_CreateDefault(PF_ArbitraryH* arbPH, PF_InData* in_data, PF_OutData*) {
    // Defaults use the minimum size and set shareOnLoad, so a saved default loads back as shared.
    return MakeDefaultValue(arbPH, in_data, kArbMinValueSize, true);
}

PF_Err OXLD_AE_Arb_Handler::Arb_Dispose(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    PF_Handle handle = extra->u.dispose_func_params.arbH;
    if (handle == nullptr) return PF_Err_NONE;
    OXLD_ArbHandles handles(in_data);
    {
        OXLD_LockedArb value(handles, handle);
        // A shared value gives up its payload reference before its handle goes; an inline value
        // needs nothing more.
        if (value.Data() != nullptr && IsShared(Bytes(value)))
            OXLD_ReleasePayload(SharedPayloadOf(Bytes(value)));
    }
    handles.Dispose(handle);
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::Arb_Copy(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    auto& args = extra->u.copy_func_params;
    if (args.src_arbH == nullptr) return PF_Err_NONE;
    OXLD_ArbHandles handles(in_data);
    OXLD_LockedArb source(handles, args.src_arbH);
    if (source.Data() == nullptr) return PF_Err_OUT_OF_MEMORY;
    // A missing destination is not an error and leaves nothing made.
    if (args.dst_arbPH == nullptr || *args.dst_arbPH == nullptr) return PF_Err_NONE;
    // The destination is the default the host (or ProcessCall) just made: inline, nothing to release.
    handles.Dispose(*args.dst_arbPH);
    *args.dst_arbPH = NewHandleWith(handles, Bytes(source));
    if (*args.dst_arbPH == nullptr) return PF_Err_OUT_OF_MEMORY;
    // The retain happens only after the new handle exists, so a failed copy leaves the count
    // alone; the copy holds the same pointer word and now owns its own reference.
    RetainIfShared(Bytes(source));
    return PF_Err_NONE;
}

// The earlier value, cut or padded to the destination's size (the handler's default size).
PF_Err OXLD_AE_Arb_Handler::Arb_Interpolate(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    auto& args = extra->u.interp_func_params;
    if (args.interpPH == nullptr || *args.interpPH == nullptr || args.left_arbH == nullptr)
        return PF_Err_NONE;
    OXLD_ArbHandles handles(in_data);
    OXLD_LockedArb left(handles, args.left_arbH);
    OXLD_LockedArb out(handles, *args.interpPH);
    if (left.Data() == nullptr || out.Data() == nullptr) return PF_Err_OUT_OF_MEMORY;
    // When left is longer than out, the extra bytes are cut; when it is shorter, the rest of out
    // keeps the zeros of the default.
    std::memcpy(out.Data(), left.Data(), std::min(left.Size(), out.Size()));
    // out now carries left's pointer word if left was shared, so it takes its own reference.
    RetainIfShared(Bytes(out));
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::Arb_Compare(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    auto& args = extra->u.compare_func_params;
    OXLD_ArbHandles handles(in_data);
    OXLD_LockedArb a(handles, args.a_arbH);
    OXLD_LockedArb b(handles, args.b_arbH);
    // Values are equal only when both hold a full header and the content UIDs match; anything
    // shorter is never equal, even to itself.
    const bool equal = a.Size() >= kArbMinValueSize && b.Size() >= kArbMinValueSize &&
                       ReadArbHeader(Bytes(a)).contentUID == ReadArbHeader(Bytes(b)).contentUID;
    *args.compareP = equal ? kCompareEqual : kCompareNotEqual;
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::Arb_FlatSize(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    auto& args = extra->u.flat_size_func_params;
    OXLD_ArbHandles handles(in_data);
    OXLD_LockedArb value(handles, args.arbH);
    if (value.Data() == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // A shared value flattens to the header block plus its payload; an inline value flattens to
    // its handle's size.
    const std::size_t size =
        IsShared(Bytes(value)) ? SharedPayloadOf(Bytes(value))->size + kArbMinValueSize : value.Size();
    *args.flat_data_sizePLu = static_cast<A_u_long>(size);
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::Arb_Flatten(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    auto& args = extra->u.flatten_func_params;
    OXLD_ArbHandles handles(in_data);
    OXLD_LockedArb value(handles, args.arbH);
    // Values of another kind are refused before the buffer is looked at, so a size-only query
    // fails on them as well.
    if (value.Size() < kArbMinValueSize || ReadArbHeader(Bytes(value)).kindTag != kArbKindTag)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (args.flat_dataPV == nullptr) return PF_Err_NONE;
    const std::span<uint8_t> out(static_cast<uint8_t*>(args.flat_dataPV), args.buf_sizeLu);
    if (!IsShared(Bytes(value))) {
        // An inline value is copied as it stands, cut to the buffer size.
        std::memcpy(out.data(), value.Data(), std::min(out.size(), value.Size()));
        return PF_Err_NONE;
    }
    if (out.size() < kArbMinValueSize) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    OXLD_ArbPayload* payload = SharedPayloadOf(Bytes(value));
    // An extra reference is held while the payload bytes are read into the buffer.
    OXLD_RetainPayload(payload);
    WriteFlatShared(Bytes(value), out);
    OXLD_ReleasePayload(payload);
    return PF_Err_NONE;
}

// Stored bytes are checked before use: sizes against the bytes given, and a value whose payload
// lies outside them is refused (its pointer word would come from the file).
PF_Err OXLD_AE_Arb_Handler::Arb_Unflatten(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    auto& args = extra->u.unflatten_func_params;
    if (args.flat_dataPV == nullptr || args.arbPH == nullptr) return PF_Err_NONE;
    const std::span<const uint8_t> flat(static_cast<const uint8_t*>(args.flat_dataPV), args.buf_sizeLu);
    // Any message from the check means the value is refused as damaged.
    if (!CheckFlatArbValue(flat).empty()) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    OXLD_ArbHandles handles(in_data);
    const OXLDSerializedHeader header = ReadArbHeader(flat);
    if (!header.shareOnLoad) {
        *args.arbPH = NewHandleWith(handles, flat);
        return *args.arbPH == nullptr ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE;
    }
    // A shared value's handle gets only the header block; the payload moves to a heap payload.
    PF_Handle handle = NewHandleWith(handles, flat.first(kArbMinValueSize));
    if (handle == nullptr) return PF_Err_OUT_OF_MEMORY;
    OXLD_ArbPayload* payload = nullptr;
    try {
        // The checks above guarantee that payloadSize is non-negative and lies within flat.
        payload = NewPayload(flat.subspan(kArbHeaderSize, static_cast<std::size_t>(header.payloadSize)));
    } catch (...) {
        handles.Dispose(handle);
        // The handle is disposed before the out-of-memory exception from NewPayload goes on to the
        // caller.
        throw;
    }
    OXLD_LockedArb value(handles, handle);
    value.Data()[kArbIsInlineOffset] = 0;
    // The payload's single reference now belongs to this value.
    SetSharedPayload(Bytes(value), payload);
    *args.arbPH = handle;
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::Arb_Print_Size(PF_InData*, PF_ArbParamsExtra* extra) {
    // Printing is not supported: the print size is reported as zero, and Print and Scan succeed
    // without doing anything.
    if (extra->u.print_size_func_params.print_sizePLu != nullptr)
        *extra->u.print_size_func_params.print_sizePLu = 0;
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::Arb_Print(PF_InData*, PF_ArbParamsExtra*) {
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::Arb_Scan(PF_InData*, PF_ArbParamsExtra*) {
    return PF_Err_NONE;
}

PF_Err OXLD_AE_Arb_Handler::ProcessCall(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[],
                                        PF_LayerDef*, PF_ArbParamsExtra* extra) {
    switch (extra->which_function) {
        case PF_Arbitrary_NEW_FUNC:
            return Arb_CreateDefault(extra->u.new_func_params.arbPH, in_data, out_data);
        case PF_Arbitrary_DISPOSE_FUNC:
            return Arb_Dispose(in_data, extra);
        case PF_Arbitrary_COPY_FUNC:
            // For copy and interpolation, ProcessCall makes the default destination first and
            // disposes it again if the handler then fails.
            if (PF_Err err = Arb_CreateDefault(extra->u.copy_func_params.dst_arbPH, in_data, out_data))
                return err;
            return DropMadeValueOnFailure(Arb_Copy(in_data, extra), in_data,
                                          extra->u.copy_func_params.dst_arbPH);
        case PF_Arbitrary_FLAT_SIZE_FUNC:
            return Arb_FlatSize(in_data, extra);
        case PF_Arbitrary_FLATTEN_FUNC:
            return Arb_Flatten(in_data, extra);
        case PF_Arbitrary_UNFLATTEN_FUNC:
            return Arb_Unflatten(in_data, extra);
        case PF_Arbitrary_INTERP_FUNC:
            if (PF_Err err = Arb_CreateDefault(extra->u.interp_func_params.interpPH, in_data, out_data))
                return err;
            return DropMadeValueOnFailure(Arb_Interpolate(in_data, extra), in_data,
                                          extra->u.interp_func_params.interpPH);
        case PF_Arbitrary_COMPARE_FUNC:
            return Arb_Compare(in_data, extra);
        case PF_Arbitrary_PRINT_SIZE_FUNC:
            return Arb_Print_Size(in_data, extra);
        case PF_Arbitrary_PRINT_FUNC:
            return Arb_Print(in_data, extra);
        case PF_Arbitrary_SCAN_FUNC:
            return Arb_Scan(in_data, extra);
        // Selectors not listed here succeed without doing anything.
        default:
            return PF_Err_NONE;
    }
}

PF_Err HandleArbitrary(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                       PF_ArbParamsExtra* extra) {
    if (extra == nullptr) return PF_Err_NONE;
    // The handler pointer is read from the new-function member of the union, whatever the
    // selector.
    auto* handler = static_cast<OXLD_AE_Arb_Handler*>(extra->u.new_func_params.refconPV);
    if (handler != nullptr) return handler->ProcessCall(in_data, out_data, params, output, extra);
    // With no handler given, a temporary base handler serves the call.
    OXLD_AE_Arb_Handler base;
    return base.ProcessCall(in_data, out_data, params, output, extra);
}

PF_Err CreateDefaultArb(PF_InData* in_data, PF_OutData* out_data, PF_ArbitraryH* arbPH,
                        OXLD_AE_Arb_Handler* handler) {
    OXLD_AE_Arb_Handler base;
    // The same fallback applies here: without a handler, the base implementation makes the
    // default.
    return (handler != nullptr ? handler : &base)->Arb_CreateDefault(arbPH, in_data, out_data);
}

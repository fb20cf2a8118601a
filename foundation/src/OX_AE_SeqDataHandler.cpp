/*
 * Keeps each effect instance's session record in memory blocks owned by OX_SessionMemHandler and
 * ties those blocks to the host's sequence-data handles. AECall locks the handler's mutex, stores
 * in_data and out_data, and dispatches. Setup makes a live handle whose header points at a new
 * block. Flatten and resetup convert between that live form and a flat handle that carries the
 * record's serialized bytes. Setdown sends the block to death row, and most other commands run
 * SweepAndAssociate. Thrown ints become the returned PF_Err.
 */
#include "foundation/OX_AE_SeqDataHandler.h"

#include <cstring>
#include <new>

#include "foundation/OX_AE_LayerEffects.h"
#include "foundation/TLog.h"

namespace {

/// A retired block is destroyed by the first call more than this long after its setdown.
constexpr OX_ClockSeconds kDeathRowSeconds = 60.0;
// Returned, or thrown as an int for AECall to return, whenever the sequence data cannot be read or
// made.
constexpr PF_Err kNoSequenceData = PF_Err_INTERNAL_STRUCT_DAMAGED;

// Fields of the flat block, by their place in the handle.
constexpr std::size_t kFlatVersionAt = 186;
// Each field starts where the previous one ends. The 4-byte version at 186 puts the count at 190.
// The 8-byte kind, reserved and reserved64 fields follow, then the 4-byte size. After the one-byte
// inline flag come 3 pad bytes, reaching the 8-byte shared field at 226.
constexpr std::size_t kFlatCountAt = 190;
constexpr std::size_t kFlatKindAt = 194;
constexpr std::size_t kFlatReservedAt = 202;
constexpr std::size_t kFlatReserved64At = 210;
constexpr std::size_t kFlatSizeAt = 218;
constexpr std::size_t kFlatInlineAt = 222;
constexpr std::size_t kFlatPadAt = 223;
constexpr std::size_t kFlatSharedAt = 226;

template <class T>
void Put(std::span<uint8_t> bytes, std::size_t at, T value) {
    // memcpy reads and writes in native byte order at any alignment; neither helper checks bounds,
    // so the callers test the span length first.
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <class T>
T Get(std::span<const uint8_t> bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

bool IsCloseContextEvent(PF_Cmd cmd, void* extra) {
    return cmd == PF_Cmd_EVENT && extra != nullptr &&
           static_cast<const PF_EventExtra*>(extra)->e_type == PF_Event_CLOSE_CONTEXT;
}

}  // namespace

// Writes nothing, so the zeroed bytes Flatten prepared stay as they are; Unflatten accepts any
// bytes and reports success.
void OX_AE_SessionData::Flatten(std::span<uint8_t>, PF_InData*) const {}

bool OX_AE_SessionData::Unflatten(std::span<const uint8_t>, PF_InData*) {
    return true;
}

bool WriteSessionFlatBlock(std::span<uint8_t> handleBytes, std::span<const uint8_t> data) {
    // Fails when the handle cannot hold the data after the flat header, or when the data size
    // would not fit the int32 size field.
    if (handleBytes.size() < kSessionFlatDataOffset + data.size() || data.size() > INT32_MAX) return false;
    Put<int32_t>(handleBytes, kFlatVersionAt, 1);
    Put<int32_t>(handleBytes, kFlatCountAt, 1);
    Put<int64_t>(handleBytes, kFlatKindAt, kSessionFlatKindTag);
    Put<int64_t>(handleBytes, kFlatReservedAt, 0);
    Put<uint64_t>(handleBytes, kFlatReserved64At, 0);
    Put<int32_t>(handleBytes, kFlatSizeAt, static_cast<int32_t>(data.size()));
    Put<uint8_t>(handleBytes, kFlatInlineAt, 1);
    std::memset(handleBytes.data() + kFlatPadAt, 0, kFlatSharedAt - kFlatPadAt);
    Put<uint64_t>(handleBytes, kFlatSharedAt, 0);
    if (!data.empty()) std::memcpy(handleBytes.data() + kSessionFlatDataOffset, data.data(), data.size());
    return true;
}

OX_SessionFlatRead ReadSessionFlatBlock(std::span<const uint8_t> handleBytes) {
    if (handleBytes.size() < kSessionFlatDataOffset) return {{}, "flat sequence data shorter than its block"};
    if (Get<int32_t>(handleBytes, kFlatVersionAt) != 1 || Get<int32_t>(handleBytes, kFlatCountAt) != 1 ||
        Get<int64_t>(handleBytes, kFlatKindAt) != kSessionFlatKindTag)
        return {{}, "flat sequence data of an unknown kind"};
    const int32_t size = Get<int32_t>(handleBytes, kFlatSizeAt);
    // A zero size is a valid empty read with no error, returned before the inline flag is even
    // looked at.
    if (size == 0) return {};
    if (size < 0) return {{}, "flat sequence data with a negative size"};
    if (Get<uint8_t>(handleBytes, kFlatInlineAt) != 1)
        return {{}, "flat sequence data held outside the handle"};
    if (static_cast<std::size_t>(size) > handleBytes.size() - kSessionFlatDataOffset)
        return {{}, "flat sequence data runs past the end of its handle"};
    return {handleBytes.subspan(kSessionFlatDataOffset, static_cast<std::size_t>(size)), {}};
}

OX_AE_SeqDataHandler::OX_AE_SeqDataHandler(SPBasicSuite* basicSuite, OX_SessionMemHandler::Clock clock)
    : m_sessionMem(basicSuite, std::move(clock)) {}

OX_AE_SeqDataHandler::~OX_AE_SeqDataHandler() {
    // The records of blocks still held; the memory handler frees the blocks themselves.
    for (OX_SessionMem& mem : m_sessionMem.AllBlocks()) {
        if (OX_AE_SessionData* record = RecordOf(mem)) record->~OX_AE_SessionData();
    }
}

OX_AE_SessionData* OX_AE_SeqDataHandler::ConstructSessionData(void* block) {
    // Placement-new into a block that AllocateBlock sized with GetSessionDataStructSize; RecordOf
    // launders the pointer because the object lives in storage reached through void*.
    return new (block) OX_AE_SessionData();
}

void OX_AE_SeqDataHandler::DestroySessionData(OX_AE_SessionData* record) {
    record->~OX_AE_SessionData();
}

OX_AE_SessionData* OX_AE_SeqDataHandler::RecordOf(const OX_SessionMem& mem) const {
    return std::launder(static_cast<OX_AE_SessionData*>(mem.crossMem.data));
}

OX_SessionMem OX_AE_SeqDataHandler::NewBlock() {
    OX_SessionMem mem = m_sessionMem.AllocateBlock(GetSessionDataStructSize());
    try {
        // Any exception during construction, including the int thrown when the record does not sit
        // at the block's start, discards the block before rethrowing, so no half-made block stays
        // live.
        if (ConstructSessionData(mem.crossMem.data) != mem.crossMem.data)
            throw static_cast<int>(kNoSequenceData);
    } catch (...) {
        m_sessionMem.DiscardLiveBlock(mem);
        throw;
    }
    return mem;
}

void OX_AE_SeqDataHandler::DestroyBlock(OX_SessionMem& mem) {
    // The record's destructor runs before the memory handler frees the block beneath it.
    DestroySessionData(RecordOf(mem));
    m_sessionMem.FreeBlock(mem);
}

std::span<uint8_t> OX_AE_SeqDataHandler::HandleBytes(PF_Handle handle) const {
    // Reads m_inData, so AECall or SessionDataOf must have set it for the current call.
    const OX_MemoryAccessInfo access{m_inData->pica_basicP};
    return {static_cast<uint8_t*>(*handle), OXLD_GetHandleSize(access, handle)};
}

// The host's own disposal when it offers one, else the handle suite's.
void OX_AE_SeqDataHandler::DisposeHandle(PF_Handle handle) {
    if (m_inData->utils != nullptr && m_inData->utils->handles.host_dispose_handle != nullptr) {
        m_inData->utils->handles.host_dispose_handle(handle);
        return;
    }
    OXLD_DisposeHandle(OX_MemoryAccessInfo{m_inData->pica_basicP}, &handle);
}

bool OX_AE_SeqDataHandler::ReadHeader(PF_Handle handle, OX_AE_SeqData& header) const {
    // Refuses a null handle, a null master pointer, and a handle too small to hold the header.
    if (handle == nullptr || *handle == nullptr || HandleBytes(handle).size() < kSeqDataHeaderSize)
        return false;
    header = ReadSeqDataHeader(handle);
    return true;
}

OX_AE_SessionData* OX_AE_SeqDataHandler::SessionDataOf(PF_InData* in_data) {
    std::lock_guard<std::mutex> lock(m_sessionMem.Mutex());
    m_inData = in_data;
    OX_AE_SeqData header;
    if (!ReadHeader(in_data->sequence_data, header) || header.isFlat != 0) return nullptr;
    return m_sessionMem.IsLive(header.mem) ? RecordOf(header.mem) : nullptr;
}

PF_Err OX_AE_SeqDataHandler::SequenceSetup() {
    PF_Handle handle = CreateNewSequenceDataHandle(m_inData->pica_basicP, 0, nullptr, nullptr);
    if (handle == nullptr) return kNoSequenceData;
    OX_AE_SeqData header = ReadSeqDataHeader(handle);
    try {
        header.mem = NewBlock();
    } catch (...) {
        DisposeHandle(handle);
        throw;
    }
    header.instanceUID = OX_GenerateUID64();
    // Both flags make the next SweepAndAssociate look for an earlier block belonging to this
    // instance, and drop the new block if it loses.
    header.freshBlock = 1;
    header.needsAssociation = 1;
    header.isFlat = 0;
    WriteSeqDataHeader(handle, header);
    m_outData->sequence_data = handle;
    // in_data is updated too, so that later steps in this same call read the new handle.
    m_inData->sequence_data = handle;
    return PF_Err_NONE;
}

PF_Handle OX_AE_SeqDataHandler::Flatten() {
    OX_AE_SeqData header;
    if (!ReadHeader(m_inData->sequence_data, header)) return nullptr;
    const OX_AE_SessionData& record = *RecordOf(header.mem);
    const std::size_t dataSize = GetSessionDataStructSize() + record.FlatSize();
    PF_Handle flat = CreateNewSequenceDataHandle(m_inData->pica_basicP, dataSize + kSessionFlatExtraBytes,
                                                 m_inData->sequence_data, nullptr);
    if (flat == nullptr) return nullptr;
    header = ReadSeqDataHeader(flat);
    header.isFlat = 1;
    WriteSeqDataHeader(flat, header);  // before the flat block, which shares the header's last bytes
    const std::span<uint8_t> bytes = HandleBytes(flat);
    // Zeroes everything after the flat header, including the extra bytes beyond dataSize, before
    // the record writes its part.
    std::memset(bytes.data() + kSessionFlatDataOffset, 0, bytes.size() - kSessionFlatDataOffset);
    record.Flatten(bytes.subspan(kSessionFlatDataOffset, dataSize), m_inData);
    WriteSessionFlatBlock(bytes, bytes.subspan(kSessionFlatDataOffset, dataSize));
    return flat;
}

void OX_AE_SeqDataHandler::Unflatten(PF_Handle flat, OX_AE_SessionData& record) {
    m_lastUnflattenError.clear();
    if (flat == nullptr || *flat == nullptr) return;
    const OX_SessionFlatRead read = ReadSessionFlatBlock(HandleBytes(flat));
    // The record is asked to read only a well-formed, non-empty payload; a malformed block logs
    // the reader's own message instead.
    if (read.Ok() && !read.data.empty() && !record.Unflatten(read.data, m_inData))
        m_lastUnflattenError = "flat sequence data the session record does not read";
    if (!read.Ok()) m_lastUnflattenError = read.error;
    if (!m_lastUnflattenError.empty()) TLog().Start() << "sequence data: " << m_lastUnflattenError;
}

void OX_AE_SeqDataHandler::SequenceFlatten(bool disposeOld) {
    // disposeOld is true only for PF_Cmd_SEQUENCE_FLATTEN; for PF_Cmd_GET_FLATTENED_SEQUENCE_DATA
    // the live handle stays in in_data and keeps its block.
    if (m_outData->sequence_data == nullptr) return;
    PF_Handle live = m_inData->sequence_data;
    OX_AE_SeqData header;
    if (!ReadHeader(live, header)) throw static_cast<int>(kNoSequenceData);
    // An invalid block is replaced by a fresh default record before flattening, so Flatten has a
    // record to read.
    if (!m_sessionMem.CheckIfValid(header.mem, true)) {
        header.mem = NewBlock();
        WriteSeqDataHeader(live, header);
    }
    PF_Handle flat = Flatten();
    if (flat == nullptr) throw static_cast<int>(kNoSequenceData);
    // Drops the instance record for this identifier and marks the header, so the next
    // SweepAndAssociate associates afresh.
    m_sessionMem.DisposeInstance(&header.identifier);
    header.needsAssociation = 1;
    WriteSeqDataHeader(live, header);
    m_outData->sequence_data = flat;
    if (disposeOld) {
        DisposeHandle(live);
        m_inData->sequence_data = flat;
    }
}

void OX_AE_SeqDataHandler::SequenceSetdown() {
    if (m_outData->sequence_data == nullptr) return;
    OX_AE_SeqData header;
    // The block is not freed here; SweepAndAssociate destroys it once kDeathRowSeconds have
    // passed.
    if (ReadHeader(m_inData->sequence_data, header)) m_sessionMem.MoveMemToDeathRow(header.mem);
    DisposeHandle(m_outData->sequence_data);
    m_outData->sequence_data = nullptr;
}

PF_Err OX_AE_SeqDataHandler::SequenceResetup() {
    PF_Handle source = m_inData->sequence_data;
    OX_AE_SeqData header;
    // A handle already in the current live layout is reused as it is. It is no longer fresh, so
    // association will not discard its block.
    if (ReadHeader(source, header) && IsCurrentSeqDataLayout(HandleBytes(source)) && header.isFlat == 0) {
        header.needsAssociation = 1;
        header.freshBlock = 0;
        WriteSeqDataHeader(source, header);
        m_outData->sequence_data = source;
        return PF_Err_NONE;
    }
    PF_Handle handle = CreateNewSequenceDataHandle(m_inData->pica_basicP, 0, source, nullptr);
    if (handle == nullptr) return kNoSequenceData;
    header = ReadSeqDataHeader(handle);
    header.needsAssociation = 1;
    // The old block is remembered only when it belongs to this memory handler and is still live.
    header.hasRemembered =
        header.mem.handlerUID == m_sessionMem.HandlerUID() && m_sessionMem.IsLive(header.mem) ? 1 : 0;
    if (header.hasRemembered) header.rememberedMem = header.mem;
    try {
        header.mem = NewBlock();
    } catch (...) {
        DisposeHandle(handle);
        throw;
    }
    header.freshBlock = 1;
    header.isFlat = 0;
    // The old handle's flat payload, if any, is read into the new record before the old handle is
    // disposed.
    Unflatten(source, *RecordOf(header.mem));
    if (source != nullptr) DisposeHandle(source);
    WriteSeqDataHeader(handle, header);
    m_inData->sequence_data = handle;
    m_outData->sequence_data = handle;
    return PF_Err_NONE;
}

bool OX_AE_SeqDataHandler::IsThereAnEffectInstanceOnLayerAtIndex(A_long index) {
    return ::IsThereAnEffectInstanceOnLayerAtIndex(m_inData, index);
}

void OX_AE_SeqDataHandler::LaterAssociation(OX_AE_SeqData& header, const OX_AE_EffectIdentifier& current) {
    if (!m_sessionMem.IsLive(header.mem)) header.mem = NewBlock();
    // A changed identifier alone does not mean a copy: the effect may only have moved, and that
    // case falls through to UpdateAssociation.
    if (!(header.identifier == current) &&
        IsThereAnEffectInstanceOnLayerAtIndex(header.identifier.effectIndex)) {
        // The stored position still holds an instance of this effect: this one is a copy, with its own
        // record.
        header.identifier = current;
        OX_SessionInstanceMem* record = m_sessionMem.FindOrCreateInstanceByID(&header.identifier);
        record->mem = header.mem;
        record->instanceUID = header.instanceUID;
        record->stateUID = header.stateUID;
        return;
    }
    UpdateAssociation(header, m_sessionMem, current, false);
}

PF_Err OX_AE_SeqDataHandler::SweepAndAssociate() {
    if (m_outData->sequence_data == nullptr) return PF_Err_NONE;
    OX_SessionMem expired;
    while (m_sessionMem.TakeExpired(kDeathRowSeconds, expired)) DestroyBlock(expired);
    OX_AE_SeqData header;
    if (!ReadHeader(m_inData->sequence_data, header) || header.isFlat != 0) return kNoSequenceData;
    const OX_AE_EffectIdentifier current = OX_GetSelfIdentifier(m_inData);
    // FindExistingAssociation runs once after each setup, resetup or flatten; later calls take the
    // LaterAssociation path instead.
    if (header.needsAssociation == 1) {
        const OX_SessionMem before = header.mem;
        FindExistingAssociation(header, m_sessionMem, current);
        // A fresh block that lost to the instance's earlier one is not needed.
        if (header.freshBlock == 1 && !SameSessionMem(header.mem, before) && m_sessionMem.IsLive(before)) {
            DestroySessionData(RecordOf(before));
            m_sessionMem.DiscardLiveBlock(before);
        }
        header.needsAssociation = 0;
    } else {
        LaterAssociation(header, current);
    }
    header.freshBlock = 0;
    WriteSeqDataHeader(m_inData->sequence_data, header);
    return PF_Err_NONE;
}

PF_Err OX_AE_SeqDataHandler::DispatchLocked(PF_Cmd cmd, void* extra) {
    switch (cmd) {
        case PF_Cmd_SEQUENCE_SETUP:
            return SequenceSetup();
        case PF_Cmd_SEQUENCE_RESETUP:
            return SequenceResetup();
        case PF_Cmd_SEQUENCE_FLATTEN:
        case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
            SequenceFlatten(cmd == PF_Cmd_SEQUENCE_FLATTEN);
            return PF_Err_NONE;
        case PF_Cmd_SEQUENCE_SETDOWN:
            SequenceSetdown();
            return PF_Err_NONE;
        case PF_Cmd_GLOBAL_SETDOWN:
        case PF_Cmd_PARAMS_SETUP:
        case PF_Cmd_ARBITRARY_CALLBACK:
            return PF_Err_NONE;
        default:
            // Every other command, apart from a close-context event, sweeps death row and
            // associates.
            return IsCloseContextEvent(cmd, extra) ? PF_Err_NONE : SweepAndAssociate();
    }
}

PF_Err OX_AE_SeqDataHandler::AECall(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, void* extra) {
    // PF_Cmd_GLOBAL_SETUP returns before taking the lock or storing in_data and out_data.
    if (cmd == PF_Cmd_GLOBAL_SETUP) return PF_Err_NONE;
    std::lock_guard<std::mutex> lock(m_sessionMem.Mutex());
    m_inData = in_data;
    m_outData = out_data;
    try {
        return DispatchLocked(cmd, extra);
    } catch (int err) {
        return err;
    }
}

/*
 * Hands out cross-plugin memory blocks tagged with one handler's UID and ties them to effect
 * instances through a sequence-data header. Each block sits on the live list until
 * MoveMemToDeathRow puts it on the death row with a timestamp. There, CheckIfValid with refresh
 * restarts its timer, and TakeExpired removes one that is older than a given age and gives it to
 * the caller. Instance records map an effect identifier to a block and to the header's instance
 * and state UIDs; FindExistingAssociation and UpdateAssociation keep them in step with a header.
 * Headers are copied as raw bytes at the start of a handle, and headers in the older layout are
 * read at shifted offsets.
 */
#include "foundation/OX_SessionMem.h"

#include <algorithm>
#include <cstring>

#include "foundation/OXLDSerializedData.h"

namespace {

// These are the current layout's offsets; ReadSeqDataSource subtracts kSeqDataOlderShift from each
// one when the bytes are in the older layout.
constexpr std::size_t kIdentifierOffset = kSeqDataIdentifierOffset;
constexpr std::size_t kMemOffset = kSeqDataMemOffset;
constexpr std::size_t kInstanceUIDOffset = kSeqDataInstanceUIDOffset;

// Matches on memUID and the data pointer but not on handlerUID; a null data pointer never matches,
// so two empty blocks with equal memUIDs do not count as the same.
bool SameMemPointer(const OX_SessionMem& a, const OX_SessionMem& b) {
    return a.memUID == b.memUID && a.crossMem.data == b.crossMem.data && a.crossMem.data != nullptr;
}

// Copies exactly sizeof out bytes starting at offset; the caller must make sure that offset plus
// sizeof out fits inside bytes.
template <class T>
void CopyFrom(std::span<const uint8_t> bytes, std::size_t offset, T& out) {
    std::memcpy(&out, bytes.data() + offset, sizeof out);
}

}  // namespace

// Unlike SameMemPointer, this also compares handlerUID, and two blocks with null data and equal
// UIDs count as equal.
bool SameSessionMem(const OX_SessionMem& a, const OX_SessionMem& b) {
    return a.handlerUID == b.handlerUID && a.memUID == b.memUID && a.crossMem.data == b.crossMem.data;
}

OX_AE_SeqData NewSeqDataHeader() {
    OX_AE_SeqData header;
    // Every byte zero, padding included: the header is stored in projects as it lies in memory.
    std::memset(static_cast<void*>(&header), 0, sizeof header);
    header.magic = kSeqDataMagic;
    header.validity = kSeqDataValidity;
    // Set after the memset so the identifier holds its default value rather than all-zero bytes.
    header.identifier = OX_AE_EffectIdentifier{};
    header.needsAssociation = 1;
    return header;
}

// Needs 16 bytes to read the 32-bit values at 0 and 12; any shorter buffer is treated as the older
// layout.
bool IsCurrentSeqDataLayout(std::span<const uint8_t> bytes) {
    return bytes.size() >= 16 && ReadI32(bytes, 0) == kSeqDataMagic && ReadI32(bytes, 12) == kSeqDataValidity;
}

// The older layout has the block at 0, the identifier at 104 and the two identifiers at 152.
bool ReadSeqDataSource(std::span<const uint8_t> bytes, OX_AE_SeqData& header) {
    // In the older layout every field sits kSeqDataOlderShift bytes earlier, so an older buffer
    // may be that many bytes shorter than the current header.
    const std::size_t shift = IsCurrentSeqDataLayout(bytes) ? 0 : kSeqDataOlderShift;
    // On failure nothing is copied, and the caller's header keeps all its values.
    if (bytes.size() + shift < kSeqDataHeaderSize) return false;
    // Only the block, the identifier and the two UIDs come from the source; every other header
    // field stays as the caller set it.
    CopyFrom(bytes, kMemOffset - shift, header.mem);
    CopyFrom(bytes, kIdentifierOffset - shift, header.identifier);
    CopyFrom(bytes, kInstanceUIDOffset - shift, header.instanceUID);
    // The state UID is read 8 bytes after the instance UID.
    CopyFrom(bytes, kInstanceUIDOffset + 8 - shift, header.stateUID);
    return true;
}

// Each handler gets its own newly generated UID, and every lookup below rejects blocks that carry
// another handler's UID.
OX_SessionMemHandler::OX_SessionMemHandler(SPBasicSuite* basicSuite, Clock clock)
    : m_basicSuite(basicSuite), m_crossMem(basicSuite), m_handlerUID(OX_GenerateUID64()) {
    m_crossMem.SetHeapFallbackAllowed(true);
    SetClock(std::move(clock));
}

// Disposes only blocks still on one of the two lists; a block already handed out by TakeExpired or
// removed by DiscardLiveBlock is not touched again.
OX_SessionMemHandler::~OX_SessionMemHandler() {
    for (auto* list : {&m_liveList, &m_deathRow}) {
        for (OX_SessionMemEntry& entry : *list) m_crossMem.Dispose(entry.mem.crossMem);
    }
}

// Returns copies, live blocks first and then death-row blocks, each list in its stored order.
std::vector<OX_SessionMem> OX_SessionMemHandler::AllBlocks() const {
    std::vector<OX_SessionMem> blocks;
    for (const auto* list : {&m_liveList, &m_deathRow}) {
        for (const OX_SessionMemEntry& entry : *list) blocks.push_back(entry.mem);
    }
    return blocks;
}

// An empty clock falls back to the system time, so Now() always has something to call.
void OX_SessionMemHandler::SetClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock(OX_GetSystemTimeAsSecondsWithMiliseconds);
}

OX_SessionMem OX_SessionMemHandler::AllocateBlock(std::size_t size) {
    // Reserving first means push_back cannot throw after the memory is allocated, which would
    // otherwise leave the new block on no list.
    m_liveList.reserve(m_liveList.size() + 1);
    OX_SessionMem mem;
    mem.handlerUID = m_handlerUID;
    mem.memUID = OX_GenerateUID64();
    mem.crossMem = m_crossMem.Allocate(size);
    m_liveList.push_back({mem, Now()});
    return mem;
}

// Acts only on this handler's live blocks; blocks on the death row and blocks from other handlers
// are left alone.
void OX_SessionMemHandler::DiscardLiveBlock(const OX_SessionMem& mem) {
    if (mem.handlerUID != m_handlerUID) return;
    const auto found = std::find_if(m_liveList.begin(), m_liveList.end(),
                                    [&](const OX_SessionMemEntry& e) { return SameMemPointer(e.mem, mem); });
    if (found == m_liveList.end()) return;
    // The entry is copied before erase because erasing invalidates found.
    OX_SessionMem freed = found->mem;
    m_liveList.erase(found);
    m_crossMem.Dispose(freed.crossMem);
}

// Takes the first death-row entry, in queue order, whose age is strictly greater than maxAge. For
// example, with maxAge 5 and an entry queued at 10, it is not taken at 15.0 but is taken at 15.1.
// The caller then holds the only reference to the block, because the destructor no longer sees it.
bool OX_SessionMemHandler::TakeExpired(OX_ClockSeconds maxAge, OX_SessionMem& out) {
    const OX_ClockSeconds now = Now();
    const auto found = std::find_if(m_deathRow.begin(), m_deathRow.end(),
                                    [&](const OX_SessionMemEntry& e) { return now - e.time > maxAge; });
    if (found == m_deathRow.end()) return false;
    out = found->mem;
    m_deathRow.erase(found);
    return true;
}

// Disposes the memory without looking at either list.
void OX_SessionMemHandler::FreeBlock(OX_SessionMem& mem) {
    m_crossMem.Dispose(mem.crossMem);
}

OX_SessionInstanceMem* OX_SessionMemHandler::FindInstanceByID(const OX_AE_EffectIdentifier& identifier) {
    for (auto& record : m_instanceList) {
        if (record->identifier == identifier) return record.get();
    }
    return nullptr;
}

// Returns null only for a null identifier. Records are held through unique_ptr, so a returned
// pointer stays valid while other records are added, until DisposeInstance or MoveMemToDeathRow
// erases that record.
OX_SessionInstanceMem* OX_SessionMemHandler::FindOrCreateInstanceByID(
    const OX_AE_EffectIdentifier* identifier) {
    if (identifier == nullptr) return nullptr;
    if (OX_SessionInstanceMem* found = FindInstanceByID(*identifier)) return found;
    auto record = std::make_unique<OX_SessionInstanceMem>();
    record->identifier = *identifier;
    m_instanceList.push_back(std::move(record));
    return m_instanceList.back().get();
}

void OX_SessionMemHandler::DisposeInstance(const OX_AE_EffectIdentifier* identifier) {
    // An effectIndex of -1 is ignored. Otherwise the sweep removes the matching record and also
    // every record whose block is no longer live.
    if (identifier == nullptr || identifier->effectIndex == -1) return;
    std::erase_if(m_instanceList, [&](const std::unique_ptr<OX_SessionInstanceMem>& record) {
        return record->identifier == *identifier || !IsLive(record->mem);
    });
}

bool OX_SessionMemHandler::IsLive(const OX_SessionMem& mem) const {
    if (mem.handlerUID != m_handlerUID) return false;
    return std::any_of(m_liveList.begin(), m_liveList.end(),
                       [&](const OX_SessionMemEntry& e) { return SameMemPointer(e.mem, mem); });
}

// With refresh, a block found on the death row counts as valid and its time is reset to now, so
// TakeExpired waits a full maxAge again. The block stays on the death row.
bool OX_SessionMemHandler::CheckIfValid(const OX_SessionMem& mem, bool refresh) {
    if (mem.handlerUID != m_handlerUID) return false;
    if (IsLive(mem)) return true;
    if (!refresh) return false;
    for (OX_SessionMemEntry& entry : m_deathRow) {
        if (SameMemPointer(entry.mem, mem)) {
            entry.time = Now();
            return true;
        }
    }
    return false;
}

// Every instance record that points at this block's data is dropped first, even when the block is
// not on the live list.
void OX_SessionMemHandler::MoveMemToDeathRow(OX_SessionMem mem) {
    std::erase_if(m_instanceList, [&](const std::unique_ptr<OX_SessionInstanceMem>& record) {
        return record->mem.crossMem.data != nullptr && record->mem.crossMem.data == mem.crossMem.data;
    });
    const auto live = std::find_if(m_liveList.begin(), m_liveList.end(),
                                   [&](const OX_SessionMemEntry& e) { return SameMemPointer(e.mem, mem); });
    if (live == m_liveList.end()) return;
    // The entry is built before erase, which invalidates live, and is stamped with the time it
    // entered the death row.
    const OX_SessionMemEntry entry{live->mem, Now()};
    m_liveList.erase(live);
    // The death row is checked by data pointer alone, so the same memory is never queued twice.
    const bool queued = std::any_of(m_deathRow.begin(), m_deathRow.end(), [&](const OX_SessionMemEntry& e) {
        return e.mem.crossMem.data == entry.mem.crossMem.data;
    });
    if (!queued) m_deathRow.push_back(entry);
}

// Tries three sources for the block in order. First, the stored record, when its UIDs match the
// header and its block is live. Next, the header's remembered block, only when the identifier did
// not change. Otherwise the header keeps its own block and the record is overwritten with it.
void FindExistingAssociation(OX_AE_SeqData& header, OX_SessionMemHandler& handler,
                             const OX_AE_EffectIdentifier& current) {
    // Compared before the identifier is overwritten on the next line.
    const bool sameInstance = header.identifier == current;
    header.identifier = current;
    // Never null here, because the argument is the address of a header field.
    OX_SessionInstanceMem* record = handler.FindOrCreateInstanceByID(&header.identifier);
    if (record->instanceUID == header.instanceUID && record->stateUID == header.stateUID &&
        record->mem.handlerUID == handler.HandlerUID() && handler.IsLive(record->mem)) {
        header.mem = record->mem;
        return;
    }
    if (sameInstance && header.hasRemembered == 1 &&
        header.rememberedMem.handlerUID == handler.HandlerUID() && handler.IsLive(header.rememberedMem)) {
        header.mem = header.rememberedMem;
        header.hasRemembered = 0;
    }
    record->mem = header.mem;
    record->instanceUID = header.instanceUID;
    record->stateUID = header.stateUID;
}

// When the identifier changes and keepRecord is false, an old record that holds this same block is
// renamed to the new identifier instead of leaving a second record behind. In every case the
// chosen record then takes the header's block and UIDs.
void UpdateAssociation(OX_AE_SeqData& header, OX_SessionMemHandler& handler,
                       const OX_AE_EffectIdentifier& current, bool keepRecord) {
    const OX_AE_EffectIdentifier old = header.identifier;
    header.identifier = current;
    OX_SessionInstanceMem* record = nullptr;
    if (!keepRecord && !(old == current)) {
        OX_SessionInstanceMem* moved = handler.FindInstanceByID(old);
        if (moved != nullptr && SameSessionMem(moved->mem, header.mem)) {
            moved->identifier = current;
            record = moved;
        }
    }
    if (record == nullptr) record = handler.FindOrCreateInstanceByID(&header.identifier);
    record->mem = header.mem;
    record->instanceUID = header.instanceUID;
    record->stateUID = header.stateUID;
}

// A non-null source that cannot be locked or read makes the call return null rather than fall back
// to a fresh header. On success the new handle holds the header followed by payloadSize bytes, and
// it is left locked.
PF_Handle CreateNewSequenceDataHandle(SPBasicSuite* basicSuite, std::size_t payloadSize, PF_Handle source,
                                      const OX_AE_EffectIdentifier* identifier) {
    const OX_MemoryAccessInfo access{basicSuite};
    OX_AE_SeqData header = NewSeqDataHeader();
    if (source != nullptr) {
        auto* bytes = static_cast<const uint8_t*>(OXLD_LockHandle(access, source));
        const bool read =
            bytes != nullptr && ReadSeqDataSource({bytes, OXLD_GetHandleSize(access, source)}, header);
        // Unlocked whether or not the read succeeded.
        if (bytes != nullptr) OXLD_UnlockHandle(access, source);
        if (!read) return nullptr;
    }
    if (identifier != nullptr) header.identifier = *identifier;
    PF_Handle handle = nullptr;
    if (!OXLD_AllocateHandle(access, static_cast<A_u_long>(kSeqDataHeaderSize + payloadSize), &handle))
        return nullptr;
    if (OXLD_LockHandle(access, handle) == nullptr) {
        OXLD_DisposeHandle(access, &handle);
        return nullptr;
    }
    WriteSeqDataHeader(handle, header);
    return handle;
}

// The handle must be dereferenceable and hold at least sizeof header bytes; the header is copied
// byte for byte, with no check of magic or validity.
OX_AE_SeqData ReadSeqDataHeader(PF_Handle handle) {
    OX_AE_SeqData header;
    std::memcpy(&header, *handle, sizeof header);
    return header;
}

void WriteSeqDataHeader(PF_Handle handle, const OX_AE_SeqData& header) {
    std::memcpy(*handle, &header, sizeof header);
}

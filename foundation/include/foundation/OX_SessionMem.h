// Session memory: the per-instance blocks of an effect, named by the sequence-data header that the
// host copies, flattens and hands back. A handle only names its block; the handler knows which
// blocks are live, keeps retired ones on a death row, and remembers which block each instance
// identity used last. Blocks from another load of the effect (another handlerUID) are never live,
// so the pointers a stored header carries are never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "foundation/OXLD_Utilities.h"

/// Names one session block.
struct OX_SessionMem {
    uint64_t handlerUID = 0;
    uint64_t memUID = 0;
    OXLD_CrossMem crossMem{};
};
static_assert(sizeof(OX_SessionMem) == 48);

/// The same block: handler, block identifier and address.
bool SameSessionMem(const OX_SessionMem& a, const OX_SessionMem& b);

struct OX_SessionMemEntry {
    OX_SessionMem mem;
    OX_ClockSeconds time = 0;  ///< allocation (live list) or retirement (death row)
};

/// Which block an instance identity used last.
struct OX_SessionInstanceMem {
    OX_AE_EffectIdentifier identifier;
    uint64_t instanceUID = 0;
    uint64_t stateUID = 0;
    OX_SessionMem mem;
};

static_assert(sizeof(OX_AE_EffectIdentifier) == 48, "stored in the sequence-data header");

/// The first 192 bytes of every sequence-data handle (stored in projects when flat).
struct OX_AE_SeqData {
    int32_t magic;
    uint8_t isFlat;
    uint8_t unused5[3];
    int32_t zero8;
    int32_t validity;
    OX_SessionMem mem;
    OX_SessionMem rememberedMem;
    uint8_t hasRemembered;
    uint8_t unused113[7];
    OX_AE_EffectIdentifier identifier;
    uint64_t instanceUID;
    uint64_t stateUID;
    uint8_t freshBlock;
    uint8_t needsAssociation;
    uint8_t unused186[6];
};
static_assert(sizeof(OX_AE_SeqData) == 192);
// Some member types are not standard-layout, so offsetof on the header is only conditionally supported; GCC,
// Clang and MinGW all support it, and these checks pin the stored layout.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert(offsetof(OX_AE_SeqData, validity) == 12 && offsetof(OX_AE_SeqData, mem) == 16);
static_assert(offsetof(OX_AE_SeqData, rememberedMem) == 64 && offsetof(OX_AE_SeqData, hasRemembered) == 112);
static_assert(offsetof(OX_AE_SeqData, identifier) == 120 && offsetof(OX_AE_SeqData, instanceUID) == 168);
static_assert(offsetof(OX_AE_SeqData, freshBlock) == 184 && offsetof(OX_AE_SeqData, needsAssociation) == 185);
/// Where the header's fields lie in the stored bytes.
inline constexpr std::size_t kSeqDataMemOffset = offsetof(OX_AE_SeqData, mem);
inline constexpr std::size_t kSeqDataIdentifierOffset = offsetof(OX_AE_SeqData, identifier);
inline constexpr std::size_t kSeqDataInstanceUIDOffset = offsetof(OX_AE_SeqData, instanceUID);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline constexpr int32_t kSeqDataMagic = 426144;
inline constexpr int32_t kSeqDataValidity = 314159;
inline constexpr std::size_t kSeqDataHeaderSize = 192;
/// The older layout lacks the first 16 bytes.
inline constexpr std::size_t kSeqDataOlderShift = 16;

/// A new header: magic pair, not flat, nothing named, empty identifier, association pending.
OX_AE_SeqData NewSeqDataHeader();
/// True when the bytes start with the magic pair of the current layout.
bool IsCurrentSeqDataLayout(std::span<const uint8_t> bytes);
/// Reads a header of either layout from handle bytes (of at least 192, or 176 for the older layout);
/// the block, identifier and the two identifiers are taken, the rest is that of a new header.
/// False when the bytes are too short for their layout.
bool ReadSeqDataSource(std::span<const uint8_t> bytes, OX_AE_SeqData& header);

class OX_SessionMemHandler {
  public:
    using Clock = std::function<OX_ClockSeconds()>;

    /// With the host's basic suite (host memory, heap fallback) and the wall clock.
    explicit OX_SessionMemHandler(SPBasicSuite* basicSuite, Clock clock = {});
    /// Frees every live and retired block (their contents must have been destroyed by the owner).
    ~OX_SessionMemHandler();
    OX_SessionMemHandler(const OX_SessionMemHandler&) = delete;
    OX_SessionMemHandler& operator=(const OX_SessionMemHandler&) = delete;

    uint64_t HandlerUID() const { return m_handlerUID; }
    std::mutex& Mutex() { return m_mutex; }
    OX_ClockSeconds Now() const { return m_clock(); }
    void SetClock(Clock clock);

    /// A new block of `size` bytes on the live list. Throws OX_EXCEPTION 1 when none can be had.
    OX_SessionMem AllocateBlock(std::size_t size);
    /// Removes the block from the live list and frees it (a fresh block that lost its association).
    void DiscardLiveBlock(const OX_SessionMem& mem);
    /// The first death-row entry older than `maxAge` seconds (strictly), taken off the row; false
    /// when none. The caller destroys its contents and then calls FreeBlock.
    bool TakeExpired(OX_ClockSeconds maxAge, OX_SessionMem& out);
    void FreeBlock(OX_SessionMem& mem);

    OX_SessionInstanceMem* FindOrCreateInstanceByID(const OX_AE_EffectIdentifier* identifier);
    OX_SessionInstanceMem* FindInstanceByID(const OX_AE_EffectIdentifier& identifier);
    void DisposeInstance(const OX_AE_EffectIdentifier* identifier);
    bool IsLive(const OX_SessionMem& mem) const;
    bool CheckIfValid(const OX_SessionMem& mem, bool refresh);
    void MoveMemToDeathRow(OX_SessionMem mem);

    /// Every live and retired block, for an owner that must destroy their contents before the
    /// handler frees them.
    std::vector<OX_SessionMem> AllBlocks() const;

    std::size_t LiveCount() const { return m_liveList.size(); }
    std::size_t DeathRowCount() const { return m_deathRow.size(); }
    std::size_t InstanceCount() const { return m_instanceList.size(); }

  private:
    SPBasicSuite* m_basicSuite;
    OXLD_CrossMemHandler m_crossMem;
    uint64_t m_handlerUID;
    std::vector<OX_SessionMemEntry> m_liveList;
    std::vector<OX_SessionMemEntry> m_deathRow;
    std::vector<std::unique_ptr<OX_SessionInstanceMem>> m_instanceList;
    std::mutex m_mutex;
    Clock m_clock;
};

/// Runs the first association after setup, re-setup or flatten (see the handler's rules).
void FindExistingAssociation(OX_AE_SeqData& header, OX_SessionMemHandler& handler,
                             const OX_AE_EffectIdentifier& current);
/// Runs the association of every later host call.
void UpdateAssociation(OX_AE_SeqData& header, OX_SessionMemHandler& handler,
                       const OX_AE_EffectIdentifier& current, bool keepRecord);

/// A new sequence-data handle of 192 + payloadSize bytes through the "PF Handle Suite", left locked,
/// with a new header; the block, identifier and identifiers of `source` (either layout) when given;
/// `identifier` replaces the identifier when given. Null when the host gives no handle or the source
/// is too short for its layout.
PF_Handle CreateNewSequenceDataHandle(SPBasicSuite* basicSuite, std::size_t payloadSize, PF_Handle source,
                                      const OX_AE_EffectIdentifier* identifier);
/// Copies the header in and out of a locked handle's bytes.
OX_AE_SeqData ReadSeqDataHeader(PF_Handle handle);
void WriteSeqDataHeader(PF_Handle handle, const OX_AE_SeqData& header);

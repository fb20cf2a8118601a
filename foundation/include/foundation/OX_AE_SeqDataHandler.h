// A generic per-instance sequence-data handler: an effect derives from it, names the size and type of
// its session record, and hands every command to AECall. Records live in session blocks
// (OX_SessionMemHandler); the sequence-data handle carries only the header that names its block, and
// in its flat form the record's own flat bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/OX_SessionMem.h"

/// The base of every session record. A record is built in place in its session block.
class OX_AE_SessionData {
  public:
    virtual ~OX_AE_SessionData() = default;
    /// Bytes the flat form needs beyond the record's struct size.
    virtual std::size_t FlatSize() const { return 0; }
    /// Writes the flat form into `out` (struct size plus FlatSize() bytes).
    virtual void Flatten(std::span<uint8_t> out, PF_InData* in_data) const;
    /// Reads a flat form; false when the bytes are not one this record wrote (the record stays as built).
    virtual bool Unflatten(std::span<const uint8_t> in, PF_InData* in_data);
};

/// The flat record block that follows the header's first 186 bytes of a flat handle.
inline constexpr std::size_t kSessionFlatBlockOffset = 186;
inline constexpr std::size_t kSessionFlatDataOffset = 234;
/// Room the flat handle takes beyond its header, the struct size and the flat size.
inline constexpr std::size_t kSessionFlatExtraBytes = 56;
inline constexpr int32_t kSessionFlatKindTag = 31415926;

/// Writes the flat block (fields, then `data` inline from byte 234). False when `handleBytes` is too short.
bool WriteSessionFlatBlock(std::span<uint8_t> handleBytes, std::span<const uint8_t> data);
/// The flat record data of a flat handle's bytes; empty data for a data size of 0. Only inline data is
/// read: a flat handle comes from a stored project, so an address it names is never followed.
struct OX_SessionFlatRead {
    std::span<const uint8_t> data;
    std::string error;  ///< empty when the block was read
    bool Ok() const { return error.empty(); }
};
OX_SessionFlatRead ReadSessionFlatBlock(std::span<const uint8_t> handleBytes);

class OX_AE_SeqDataHandler {
  public:
    /// With the host's basic suite (host memory, heap fallback) and the wall clock.
    explicit OX_AE_SeqDataHandler(SPBasicSuite* basicSuite, OX_SessionMemHandler::Clock clock = {});
    /// Destroys the records of every block still held.
    virtual ~OX_AE_SeqDataHandler();
    OX_AE_SeqDataHandler(const OX_AE_SeqDataHandler&) = delete;
    OX_AE_SeqDataHandler& operator=(const OX_AE_SeqDataHandler&) = delete;

    /// Handles one effect command for the calling instance; an integer thrown inside is the result.
    PF_Err AECall(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, void* extra);

    /// The record of the instance's live (not flat) sequence data, or null.
    OX_AE_SessionData* SessionDataOf(PF_InData* in_data);
    /// Why the last flat data could not be read into its record (empty when it was).
    const std::string& LastUnflattenError() const { return m_lastUnflattenError; }
    OX_SessionMemHandler& SessionMem() { return m_sessionMem; }

  protected:
    /// The byte size of the per-instance record.
    virtual std::size_t GetSessionDataStructSize() const { return 8; }
    /// Builds a record in a fresh block of GetSessionDataStructSize() bytes (placement new); the record
    /// must start at the block.
    virtual OX_AE_SessionData* ConstructSessionData(void* block);
    virtual void DestroySessionData(OX_AE_SessionData* record);

    PF_Err SequenceSetup();
    PF_Err SequenceResetup();
    void SequenceFlatten(bool disposeOld);
    void SequenceSetdown();
    /// A new flat handle of the current instance's record, or null.
    PF_Handle Flatten();
    /// Reads the flat data of `flat` into `record` (nothing for a null handle or no data).
    void Unflatten(PF_Handle flat, OX_AE_SessionData& record);
    bool IsThereAnEffectInstanceOnLayerAtIndex(A_long index);

    PF_InData* m_inData = nullptr;
    PF_OutData* m_outData = nullptr;

  private:
    OX_AE_SessionData* RecordOf(const OX_SessionMem& mem) const;
    OX_SessionMem NewBlock();
    void DestroyBlock(OX_SessionMem& mem);
    void DisposeHandle(PF_Handle handle);
    std::span<uint8_t> HandleBytes(PF_Handle handle) const;
    bool ReadHeader(PF_Handle handle, OX_AE_SeqData& header) const;
    PF_Err DispatchLocked(PF_Cmd cmd, void* extra);
    PF_Err SweepAndAssociate();
    void LaterAssociation(OX_AE_SeqData& header, const OX_AE_EffectIdentifier& current);

    OX_SessionMemHandler m_sessionMem;
    std::string m_lastUnflattenError;
};

// Arbitrary-data parameters: the host keeps each value as an opaque handle and calls the effect back
// to create, free, copy, interpolate, compare, flatten and unflatten it. OXLD_AE_Arb_Handler does all
// of that for the OXLDSerializedData format; derived handlers replace single operations. A handler
// object is the parameter's refconPV.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_Effect.h"

/// A payload shared by reference between live values (never stored: flat values are inline).
struct OXLD_ArbPayload {
    std::atomic<int32_t> refCount;
    uint8_t* bytes;
    std::size_t size;
};

/// Takes one more reference. Thread-safe.
void OXLD_RetainPayload(OXLD_ArbPayload* payload);
/// Gives one reference back; the last one frees the bytes and the record. Thread-safe.
void OXLD_ReleasePayload(OXLD_ArbPayload* payload);

/// The host's handle functions for one callback: in_data's handle callbacks, else the
/// "PF Handle Suite" acquired for the call. Throws 516 when neither is there.
class OXLD_ArbHandles {
  public:
    explicit OXLD_ArbHandles(const PF_InData* in_data);
    PF_Handle New(std::size_t size) const { return m_calls.host_new_handle(size); }
    void* Lock(PF_Handle h) const { return m_calls.host_lock_handle(h); }
    void Unlock(PF_Handle h) const { m_calls.host_unlock_handle(h); }
    void Dispose(PF_Handle h) const { m_calls.host_dispose_handle(h); }
    std::size_t Size(PF_Handle h) const { return m_calls.host_get_handle_size(h); }

  private:
    std::unique_ptr<AEGP_SuiteHandler> m_suites;
    PF_HandleCallbacks m_calls{};
};

/// A handle locked for a scope; `Data()` is null when it could not be locked.
class OXLD_LockedArb {
  public:
    OXLD_LockedArb(const OXLD_ArbHandles& handles, PF_Handle handle);
    ~OXLD_LockedArb();
    OXLD_LockedArb(const OXLD_LockedArb&) = delete;
    OXLD_LockedArb& operator=(const OXLD_LockedArb&) = delete;

    uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

  private:
    const OXLD_ArbHandles& m_handles;
    PF_Handle m_handle;
    uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

/// The base handler. Operations return host error codes (0 success, 4 no memory, 512 refused). The
/// host may call them on any thread; they touch only the handles passed in and payload counts.
class OXLD_AE_Arb_Handler {
  public:
    virtual PF_Err Arb_CreateDefault(PF_ArbitraryH* arbPH, PF_InData* in_data, PF_OutData* out_data);
    virtual PF_Err Arb_Dispose(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_Copy(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_Interpolate(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_Compare(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_FlatSize(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_Flatten(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_Unflatten(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_Print_Size(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_Print(PF_InData* in_data, PF_ArbParamsExtra* extra);
    virtual PF_Err Arb_Scan(PF_InData* in_data, PF_ArbParamsExtra* extra);
    /// Dispatches one callback on its selector; unknown selectors give 0.
    virtual PF_Err ProcessCall(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                               PF_LayerDef* output, PF_ArbParamsExtra* extra);

  protected:
    /// Makes a handle of `size` bytes with the default header (and zeros after it), unlocked.
    static PF_Err MakeDefaultValue(PF_ArbitraryH* arbPH, PF_InData* in_data, std::size_t size,
                                   bool shareOnLoad);
};

/// The entry of PF_Cmd_ARBITRARY_CALLBACK: the refconPV's handler, else a base handler.
PF_Err HandleArbitrary(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                       PF_ArbParamsExtra* extra);

/// The default value of a parameter made by `handler` (a base handler when null).
PF_Err CreateDefaultArb(PF_InData* in_data, PF_OutData* out_data, PF_ArbitraryH* arbPH,
                        OXLD_AE_Arb_Handler* handler = nullptr);

// Reaching the global data the host keeps for the effect: its handle is unlocked between calls and
// locked for the length of one.
#pragma once

#include "ae/AE_Effect.h"
#include "shell/TavrinGlobalData.h"

/// Size of the global-data handle the effect asks the host for.
inline constexpr A_u_long kGlobalDataHandleSize = 6656;
static_assert(sizeof(my_global_data) <= kGlobalDataHandleSize, "the global data must fit its handle");

/// Locks in_data->global_data for a scope; `Get()` is null when the host holds none (before global
/// setup, or when the lock fails).
class LockedGlobalData {
  public:
    explicit LockedGlobalData(const PF_InData* in_data);
    ~LockedGlobalData();
    LockedGlobalData(const LockedGlobalData&) = delete;
    LockedGlobalData& operator=(const LockedGlobalData&) = delete;

    my_global_data* Get() const { return m_data; }

  private:
    const PF_InData* m_in;
    my_global_data* m_data = nullptr;
};

/// Destroys what global setup built in the handle (icons, the pen connection, the data, the handler
/// handles) and frees the handle. The handle must not be locked.
void TearDownGlobalData(PF_InData* in_data, PF_Handle globalHandle);

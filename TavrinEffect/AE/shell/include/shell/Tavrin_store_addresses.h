#pragma once

#include "StoreMessages.h"
#include "ae/AE_Effect.h"
#include "shell/TavrinGlobalData.h"

/// Asks the monitor, through the shared suite, for its four entity stores and keeps their addresses in
/// the global data. Without the monitor the four stay null and no paint is found or kept.
void FetchStoreAddresses(const PF_InData* in_data, my_global_data& data);

/// True when any of the four stores is missing.
bool StoresMissing(const my_global_data& data);

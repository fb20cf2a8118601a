// The free-memory probe run before events and smart renders.
#pragma once

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_Effect.h"

/// Asks the host's memory suite for size bytes (quietly, so the host reports nothing itself) and frees
/// them at once. Throws OX_EXCEPTION_OUT_OF_MEMORY when they cannot be had, whatever the cause.
void AeRamCheckThrower(A_u_long size, AEGP_SuiteHandler& suites, int pluginId);

/// The same with a suite handler of its own; size 0 does nothing and calls no host.
void AeRamCheckThrower(A_u_long size, SPBasicSuite* basicSuite, int pluginId);

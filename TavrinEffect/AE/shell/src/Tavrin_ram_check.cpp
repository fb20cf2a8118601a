#include "shell/Tavrin_ram_check.h"

#include "ae/AE_GeneralPlug.h"
#include "foundation/OX_Exception.h"

namespace {
// The block name of the probe: one blank.
constexpr const char* kProbeBlockName = " ";
}  // namespace

// No memory-fault guard: a process-wide signal handler and jump buffer are unsafe while several render
// threads probe at once, and the host answers a refused allocation with an error, not a fault.
void AeRamCheckThrower(A_u_long size, AEGP_SuiteHandler& suites, int pluginId) {
    try {
        const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
        AEGP_MemHandle block = nullptr;
        if (memory.AEGP_NewMemHandle(pluginId, kProbeBlockName, size, AEGP_MemFlag_QUIET, &block) !=
                PF_Err_NONE ||
            block == nullptr) {
            throw OX_EXCEPTION_OUT_OF_MEMORY;
        }
        memory.AEGP_FreeMemHandle(block);
    } catch (...) {
        throw OX_EXCEPTION_OUT_OF_MEMORY;
    }
}

void AeRamCheckThrower(A_u_long size, SPBasicSuite* basicSuite, int pluginId) {
    if (size == 0) return;
    try {
        AEGP_SuiteHandler suites(basicSuite);
        AeRamCheckThrower(size, suites, pluginId);
    } catch (...) {
        throw OX_EXCEPTION_OUT_OF_MEMORY;
    }
}

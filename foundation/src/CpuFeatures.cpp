#include "foundation/CpuFeatures.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define DAUBRIX_ASK_CPU 1
#endif

bool CpuRunsAvx2() {
#if DAUBRIX_ASK_CPU
    // The compiler's check also asks the system (XGETBV) whether it saves the wide registers.
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
#else
    return false;
#endif
}

bool CpuRunsAvx512() {
#if DAUBRIX_ASK_CPU
    static const bool runs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    return runs;
#else
    return false;
#endif
}

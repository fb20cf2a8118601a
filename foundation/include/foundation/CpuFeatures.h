// Which wider vector instruction sets this CPU and its system run, for code that keeps a build of its hot
// loop per instruction set and chooses one at run time. Each answer is asked of the CPU once.
#pragma once

/// True where the CPU has AVX2 and the system saves its registers (x86-64 builds only; false elsewhere).
bool CpuRunsAvx2();
/// The same for the AVX-512 subsets F, VL, BW and DQ together.
bool CpuRunsAvx512();

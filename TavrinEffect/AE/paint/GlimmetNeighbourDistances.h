// Stage 1's search radii of a run of pixels without an ID pass: each pixel's smallest squared UVW distance to
// its usable neighbours (diagonals count half), worked out several pixels at once. Included by
// GlimmetStages.cpp (two lanes) and by GlimmetStagesAvx2.cpp (four lanes, built for AVX2): everything here
// has internal linkage (the unnamed namespace), so each file keeps its own copy and the linker can never hand
// an AVX2 copy to a caller on a CPU without it. Every lane takes the same operations in the same order, so
// both builds give the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "GlimmetStages.h"

namespace tavrin {

/// Where a run's pass rows y - 1, y and y + 1 lie in double precision, one array per coordinate: entry i
/// holds pass column first - 1 + i, +infinity where that pixel is not usable or lies outside the pass.
/// Entries 0 to count + kNeighbourEntriesAfter of a run of count pixels are read.
struct NeighbourRows {
    const double *u[3], *v[3], *w[3];
};

/// How many entries past a run's last column the widest build reads (its last group of four columns, and
/// their right neighbours, may reach that far beyond the run).
constexpr int32_t kNeighbourEntriesAfter = 4;

/// The squared distance no neighbour reaches: a pixel without one keeps it.
constexpr double kNoNeighbour = 1000000.0;

/// FindNeighbourDistances built for AVX2 (x86-64 builds only); call only where the CPU has it.
void FindNeighbourDistancesAvx2(const NeighbourRows& rows, int32_t first, int32_t count,
                                const GlimmetPassRows::Distances* above, GlimmetPassRows::Distances* below,
                                double* shortest, float* radius);

namespace {

using KeptDistances = GlimmetPassRows::Distances;

// SquaredDistance of centre columns i to i + lanes - 1 to columns j to j + lanes - 1 of row ey, in lanes.
template <class L>
typename L::V SquaredDistances(const NeighbourRows& rows, int32_t i, int32_t ey, int32_t j) {
    const typename L::V du = L::Load(&rows.u[1][i]) - L::Load(&rows.u[ey][j]),
                        dv = L::Load(&rows.v[1][i]) - L::Load(&rows.v[ey][j]),
                        dw = L::Load(&rows.w[1][i]) - L::Load(&rows.w[ey][j]);
    return du * du + dv * dv + dw * dw;
}

// The distances of centre columns i to i + lanes - 1 (pass columns c on) to the row above: kept as the row
// above's distances below, or measured. (a - b)^2 is (b - a)^2 exactly, so either way they are the same.
template <class L>
struct DistancesAbove {
    typename L::V above, aboveLeft, aboveRight;
};

template <class L>
DistancesAbove<L> MeasuredAbove(const NeighbourRows& rows, int32_t i) {
    const typename L::V half = L::Splat(0.5);
    return {SquaredDistances<L>(rows, i, 0, i), SquaredDistances<L>(rows, i, 0, i - 1) * half,
            SquaredDistances<L>(rows, i, 0, i + 1) * half};
}

// The arrays of kept distances (null where none are kept), read once: a run's stores could, for all the
// compiler knows, move them.
template <class Kept>
struct DistanceArrays {
    using Pointer = decltype(std::declval<Kept&>().below.data());
    explicit DistanceArrays(Kept* kept)
        : below(kept != nullptr ? kept->below.data() : nullptr),
          belowLeft(kept != nullptr ? kept->belowLeft.data() : nullptr),
          belowRight(kept != nullptr ? kept->belowRight.data() : nullptr) {}
    Pointer below;
    Pointer belowLeft;
    Pointer belowRight;
};

// Pass column c's entry is c + 1: above left of c is below right of c - 1, above right is below left of c
// + 1.
template <class L>
DistancesAbove<L> KeptAbove(const DistanceArrays<const KeptDistances>& kept, int32_t c) {
    const std::size_t at = std::size_t(c);
    return {L::Load(&kept.below[at + 1]), L::Load(&kept.belowRight[at]), L::Load(&kept.belowLeft[at + 2])};
}

// Every pixel's shortest distance to its usable neighbours, lanes at a time. A pixel and its right neighbour
// share their distance, measured once; the distances above come from `above` when kept (kKeptAbove), and
// those below go to `below` when it is given (kKeepBelow). The minimum of the same values comes out the same
// in any order, and an infinite distance never wins over kNoNeighbour. Both are fixed for the run and chosen
// once: the loop then tests neither, and without distances above kept it needs no row above. Lanes past the
// run are worked out too, from the unusable entries after it, and never win.
template <class L, bool kKeptAbove, bool kKeepBelow>
void FindShortestOf(const NeighbourRows& rows, int32_t first, int32_t count, const KeptDistances* above,
                    KeptDistances* below, double* shortest, float* radius) {
    using V = typename L::V;
    constexpr int32_t kLanes = L::kLanes;
    const DistanceArrays kept(above);
    const DistanceArrays into(below);
    double across[GlimmetStage1Batch::kColumns + 2 * kLanes];  // [i]: between centre columns i and i + 1
    int32_t measured = 0;
    for (; measured <= count; measured += kLanes)
        L::Store(SquaredDistances<L>(rows, measured, 1, measured + 1), &across[measured]);
    // Entries only lanes past the run read.
    for (; measured < count + kLanes; ++measured) across[measured] = HUGE_VAL;
    const V none = L::Splat(kNoNeighbour), half = L::Splat(0.5);
    for (int32_t i = 1; i <= count; i += kLanes) {
        const int32_t c = first + i - 1;
        const DistancesAbove<L> up = kKeptAbove ? KeptAbove<L>(kept, c) : MeasuredAbove<L>(rows, i);
        const V down = SquaredDistances<L>(rows, i, 2, i),
                downLeft = SquaredDistances<L>(rows, i, 2, i - 1) * half,
                downRight = SquaredDistances<L>(rows, i, 2, i + 1) * half;
        V least = L::Smaller(L::Smaller(none, L::Load(&across[i - 1])), L::Load(&across[i]));
        least = L::Smaller(least, up.above);
        least = L::Smaller(least, down);
        least = L::Smaller(least, up.aboveLeft);
        least = L::Smaller(least, up.aboveRight);
        least = L::Smaller(least, downLeft);
        least = L::Smaller(least, downRight);
        L::Store(least, &shortest[i - 1]);
        // The search radius: the root, 0 where there is no neighbour (the root of 0 is 0), rounded to float.
        L::StoreFloats(least == none ? L::Splat(0.0) : L::Root(least), &radius[i - 1]);
        if (!kKeepBelow) continue;
        const std::size_t at = std::size_t(c) + 1;
        L::Store(down, &into.below[at]);
        L::Store(downLeft, &into.belowLeft[at]);
        L::Store(downRight, &into.belowRight[at]);
    }
}

// FindShortestOf with the kept distances chosen once.
template <class L>
void FindShortestIn(const NeighbourRows& rows, int32_t first, int32_t count, const KeptDistances* above,
                    KeptDistances* below, double* shortest, float* radius) {
    if (above != nullptr)
        return below != nullptr
                   ? FindShortestOf<L, true, true>(rows, first, count, above, below, shortest, radius)
                   : FindShortestOf<L, true, false>(rows, first, count, above, below, shortest, radius);
    return below != nullptr
               ? FindShortestOf<L, false, true>(rows, first, count, above, below, shortest, radius)
               : FindShortestOf<L, false, false>(rows, first, count, above, below, shortest, radius);
}

}  // namespace

}  // namespace tavrin

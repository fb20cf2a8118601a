// What the effect can read as a pass layer, checked on the footage a run hands it. The effect reads the UV
// and ID passes pixel for pixel in its own layer's pixels; it reads the UV pass's surface coordinates from
// red, green and blue, each from 0 to 1, and takes each pixel whole (alpha 1 where a surface is seen, 0
// where none is), so a pass filtered at its edges blends coordinates of the surface with those of nothing.
// Each check is exact: a pass our exporter renders passes them all.
#pragma once

#include <string>
#include <vector>

#include "aehost/ImageFiles.h"

namespace aehost {

/// Which pass a layer is to the effect.
enum class PassRole { kUV, kID };

/// What is wrong with a pass, one kind a check.
enum class PassFaultKind { kSize, kNoUVChannels, kEightBits, kOutsideZeroToOne, kFiltered };

struct PassFault {
    PassFaultKind kind;
    std::string text;  ///< what is wrong and what the pass must be instead
};

/// The faults of `pass` as the `role` pass of a layer of `layerWidth` x `layerHeight` pixels; empty for a
/// pass the effect reads as it is meant to. Reads each pixel once.
std::vector<PassFault> PassFaults(const HostImage& pass, PassRole role, A_long layerWidth,
                                  A_long layerHeight);

}  // namespace aehost

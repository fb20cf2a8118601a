// One fuzz input of the flattened sequence data reader: shared by the fuzz target and the test that
// replays the inputs it kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "FlatSequenceData.h"

namespace tavrin {

/// A whole handle for `state` as a saved project holds it: the current header's magic pair (the header
/// code's other fields left zero), then our writer's flat data.
std::vector<uint8_t> FlatHandleWithHeader(const FlatSequenceState& state);

/// Reads `input` as a flat handle and restores a fresh block from it. False when the result is not
/// defined: records claimed past the bytes, records or payload fields kept without a payload, or a
/// restored block that does not flatten and read back to itself.
bool ReplayFlatSequenceInput(std::span<const uint8_t> input);

}  // namespace tavrin

// One fuzz input of the data-file reader, run through decode and payload check: shared by the fuzz
// targets and the test that replays the inputs they kept.
#pragma once

#include <cstdint>
#include <span>

#include "TavrinEntityTypes.h"

namespace tavrin {

/// The kinds in the order the input's first byte picks them (modulo their count).
inline constexpr int32_t kReplayKinds[] = {kTavrinFramePaint, kTavrinFillPaint, kTavrinGlimmetPaint,
                                           kTavrinBrush};

/// Decodes `input` past its first byte as a data file of the kind the first byte picks, checks the
/// payload and reads every element of an accepted one. False when the result is not defined: a payload
/// of another size than announced, an accepted payload shorter than its elements, a refusal without a
/// reason.
bool ReplayDataFileInput(std::span<const uint8_t> input);

/// The same for `input` past its first byte taken as the payload: encoded into a data file by our encoder,
/// decoded back, then checked as above. False also when the encoder fails or the decode does not give the
/// payload back byte for byte.
bool ReplayDataFilePayloadInput(std::span<const uint8_t> input);

}  // namespace tavrin

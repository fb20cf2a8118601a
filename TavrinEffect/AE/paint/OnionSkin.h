// Onion skin without the host: the list of onion frames made from the onion-skin settings, the cache's
// decision which of its three images (past, current, future) can be reused, and the tint of one row.
//
// Pixels are straight (not premultiplied), in the host's channel order alpha, red, green, blue; 8-bit
// channels 0..255, 16-bit channels 0..32768, float 0..1. Tint colours are red, green, blue, alpha in 0..1.
#pragma once

#include <cstdint>

#include "FramePaintGrid.h"

namespace tavrin {

/// Records of a state: onion frames from 0, the current frame in the last.
inline constexpr int kOnionRecordCount = 21;
inline constexpr int kOnionCurrentRecord = 20;
/// Checkout identifiers of the input at onion frame i: 1000 + i.
inline constexpr int32_t kOnionCheckoutBase = 1000;

/// The stacking orders of the "Order" pop-up.
enum class OnionOrder : int32_t { kPresentInFront = 1, kChronologicalPresentInFront = 2, kChronological = 3 };
/// The "Blend" pop-up: Mix composites in front, Obscure takes the destination away under the source.
enum class OnionBlend : int32_t { kMix = 1, kObscure = 2 };

/// One frame of the onion skin, 44 bytes as the cache keeps it.
struct TavrinOnionSampleInfo {
    int32_t checkoutId = 0;
    uint8_t valid = 0;      ///< (cache) the record holds a value
    uint8_t matches = 0;    ///< (state) the cached record equals this one
    int32_t time = 0;       ///< host time units
    int32_t direction = 0;  ///< -1 past, +1 future
    float opacity = 0;
    uint8_t tintOn = 0;
    float tintAmount = 0;
    float tintColor[4]{};  ///< red, green, blue, alpha
};
static_assert(sizeof(TavrinOnionSampleInfo) == 44);

/// What the onion skin parameters say at the current time (opacities and amounts in percent, colours 0..1).
struct OnionSettings {
    bool enabled = false;
    int32_t pastFrames = 0, futureFrames = 0, frameStep = 1;
    int32_t order = 1, blend = 1;
    float pastNear = 0, pastFar = 0, pastTintAmount = 0, pastTint[4]{};
    float futureNear = 0, futureFar = 0, futureTintAmount = 0, futureTint[4]{};
    float currentOpacity = 100, currentTintAmount = 0, currentTint[4]{};
};

/// The onion skin of one render call.
struct TavrinOnionState {
    uint8_t active = 0;  ///< enabled, and at least one past or future frame
    int32_t totalFrames = 0, pastFrames = 0, futureFrames = 0, frameStep = 1, order = 1, blend = 1;
    uint8_t tintEachPast = 0, tintEachFuture = 0;
    float pastTintAmount = 0, futureTintAmount = 0;  ///< 0..1
    float pastTint[4]{}, futureTint[4]{};
    TavrinOnionSampleInfo records[kOnionRecordCount];

    const TavrinOnionSampleInfo& Current() const { return records[kOnionCurrentRecord]; }
    bool IsPast(int record) const { return record < pastFrames; }
};

/// Fills the state from the settings at currentTime: onion frames in list order (record 0 the farthest
/// past frame; the future frames nearest first, or farthest first in order "Present in front"), each at
/// currentTime + direction x distance x timeStep x frameStep with its opacity running from the near
/// opacity (nearest frame) to the far one. Frame counts are limited to 10 a side.
void BuildOnionState(const OnionSettings& settings, int32_t currentTime, int32_t timeStep,
                     TavrinOnionState& state);

/// The cached records of the last onion render and what they were rendered under.
struct OnionCacheRecords {
    TavrinOnionSampleInfo records[kOnionRecordCount];
    uint64_t stateUID = 0;
    bool initialised = false;
};

/// Why a cached image may not be kept, besides its own records.
struct OnionCacheCheck {
    uint64_t stateUID = 0;           ///< the render data's state identifier now
    bool parametersChanged = false;  ///< the host reports the parameter state changed
    bool geometryChanged = false;    ///< the output's format, size or origin changed, or an adjustment layer
    bool glimmetShown = false;       ///< the images carry glimmet paint, which any new state can move
    bool aborted[3]{};               ///< past, current, future: an earlier pass was cut short
};

enum OnionImage { kOnionPast = 0, kOnionCurrent = 1, kOnionFuture = 2 };

/// Compares the state's records with the cache, marks the state's records that match, stores the new
/// records (and state identifier) in the cache and clears `keep` for every image that must be rebuilt.
/// `keep` comes in as "the image exists".
void CheckOnionRecords(OnionCacheRecords& cache, TavrinOnionState& state, const OnionCacheCheck& check,
                       bool keep[3]);

/// Tints every pixel of a row whose alpha is not 0: c x (1 - amount) + tint x shade x a, with shade the
/// pixel's luma x 0.5 + 0.5 and a the amount clamped to [0, 1]; the alpha is kept. depth 1, 2 or 3.
void OnionTintLine(void* row, int32_t width, int32_t depth, const float tint[4], float amount);

}  // namespace tavrin

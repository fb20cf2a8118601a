/*
 * Builds the onion-skin state of a render and decides which onion images a cache may keep.
 * BuildOnionState clamps the settings, then fills the current frame's record and one record per
 * past and future onion frame, each with its time, direction and opacity. CheckOnionRecords
 * compares each record with its cached copy, stores the new one and clears keep flags. It reads
 * state.totalFrames and the records, so BuildOnionState must run first. OnionTintLine tints one
 * row of any depth.
 */
#include "OnionSkin.h"

#include <algorithm>
#include <cstring>

#include "PixelIO.h"

namespace tavrin {

namespace {

constexpr int32_t kMaxFramesPerSide = 10;

void CopyColor(float* to, const float* from) {
    std::copy(from, from + 4, to);
}

// Opacity of the onion frame at distance u of n on its side: the nearest frame has the near opacity, the
// farthest the far one, linearly between.
float SideOpacity(int32_t u, int32_t n, float nearPct, float farPct) {
    // f runs from 0 at u = 1 to 1 at u = n; with n = 1 the divisor is held at 1, so the single
    // frame gets the near opacity. Example: n = 3, u = 2, near 80, far 20 gives f = 0.5 and
    // opacity 0.5.
    const float f = float(u - 1) / float(std::max(n - 1, 1));
    return f * farPct / 100.0f + (1.0f - f) * nearPct / 100.0f;
}

// Past records come first, with u = past - i, so record 0 is the farthest past frame. Future
// records use u = i + 1 - past, or with kPresentInFront past - i + future, which puts the farthest
// first. Example: past = 2, future = 3, kPresentInFront: i = 2 gives u = 3, i = 4 gives u = 1.
TavrinOnionSampleInfo OnionFrame(const OnionSettings& s, int32_t i, int32_t currentTime, int32_t timeStep) {
    TavrinOnionSampleInfo r;
    r.checkoutId = kOnionCheckoutBase + i;
    const int32_t past = s.pastFrames, future = s.futureFrames;
    int32_t n = 0, u = 0;
    if (i < past) {
        n = past, u = past - i, r.direction = -1;
        r.opacity = SideOpacity(u, n, s.pastNear, s.pastFar);
    } else {
        n = future, r.direction = 1;
        u = s.order == int32_t(OnionOrder::kPresentInFront) ? past - i + future : i + 1 - past;
        r.opacity = SideOpacity(u, n, s.futureNear, s.futureFar);
    }
    // Example: a past frame with u = 2, timeStep 100 and frameStep 2 lies at currentTime - 400.
    r.time = currentTime + r.direction * u * timeStep * s.frameStep;
    return r;
}

// The tint amount and colour count only when tint is on; the valid and matches fields are not
// compared.
bool SameRecord(const TavrinOnionSampleInfo& a, const TavrinOnionSampleInfo& b) {
    if (a.time != b.time || a.direction != b.direction || a.opacity != b.opacity || a.tintOn != b.tintOn)
        return false;
    return !a.tintOn ||
           (a.tintAmount == b.tintAmount && std::equal(a.tintColor, a.tintColor + 4, b.tintColor));
}

// Whether the cached record i still stands for the state's record i; stores the new one either way.
bool TakeRecord(OnionCacheRecords& cache, TavrinOnionState& state, int i, bool parametersChanged) {
    TavrinOnionSampleInfo& now = state.records[i];
    TavrinOnionSampleInfo& cached = cache.records[i];
    // The cache is overwritten even on a mismatch, so the next check compares against this
    // render's record.
    now.matches = cached.valid && SameRecord(cached, now) && !parametersChanged;
    cached = now;
    cached.valid = 1;
    return now.matches != 0;
}

template <class Pixel>
void TintRow(Pixel* row, int32_t width, const float tint[4], float amount) {
    const float a = std::clamp(amount, 0.0f, 1.0f);
    for (int32_t x = 0; x < width; ++x) {
        PF_PixelFloat p = PixelIO<Pixel>::Load(row[x]);
        if (p.alpha == 0) continue;
        // Luminance mapped into [0.5, 1] scales the tint; pixels of alpha 0 are left untouched.
        const float shade = (0.299f * p.red + 0.587f * p.green + 0.114f * p.blue) * 0.5f + 0.5f;
        const auto tinted = [&](float c, float t) {
            return std::clamp(c * (1.0f - amount) + t * shade * a, 0.0f, 1.0f);
        };
        p.red = tinted(p.red, tint[0]), p.green = tinted(p.green, tint[1]), p.blue = tinted(p.blue, tint[2]);
        PixelIO<Pixel>::ConvertResultPixelToOutput(row[x], p);
    }
}

}  // namespace

void BuildOnionState(const OnionSettings& settings, int32_t currentTime, int32_t timeStep,
                     TavrinOnionState& state) {
    // The state is reset first, so a disabled state still carries the current record and the tint
    // settings.
    state = TavrinOnionState{};
    OnionSettings s = settings;
    s.pastFrames = std::clamp(s.pastFrames, 0, kMaxFramesPerSide);
    s.futureFrames = std::clamp(s.futureFrames, 0, kMaxFramesPerSide);
    s.frameStep = std::max(s.frameStep, 1);
    state.pastFrames = s.pastFrames, state.futureFrames = s.futureFrames;
    state.frameStep = s.frameStep, state.order = s.order, state.blend = s.blend;
    state.pastTintAmount = s.pastTintAmount / 100.0f, state.futureTintAmount = s.futureTintAmount / 100.0f;
    CopyColor(state.pastTint, s.pastTint), CopyColor(state.futureTint, s.futureTint);
    TavrinOnionSampleInfo& current = state.records[kOnionCurrentRecord];
    current.time = currentTime;
    current.opacity = s.currentOpacity / 100.0f;
    current.tintAmount = s.currentTintAmount / 100.0f;
    CopyColor(current.tintColor, s.currentTint);
    // When disabled or with no frames on either side, active and totalFrames stay 0 and no onion
    // record is built.
    if (!s.enabled || s.pastFrames + s.futureFrames == 0) return;
    state.active = 1;
    state.totalFrames = s.pastFrames + s.futureFrames;
    for (int32_t i = 0; i < state.totalFrames; ++i)
        state.records[i] = OnionFrame(s, i, currentTime, timeStep);
}

void CheckOnionRecords(OnionCacheRecords& cache, TavrinOnionState& state, const OnionCacheCheck& check,
                       bool keep[3]) {
    // keep flags are only ever cleared here, never set, so the caller sets them first.
    const bool changed = check.parametersChanged;
    // A new state can move glimmet paint on every frame, not only on the current one.
    const bool stateMoved = cache.stateUID != check.stateUID;
    const bool currentMatches = TakeRecord(cache, state, kOnionCurrentRecord, changed);
    if (!currentMatches || stateMoved) keep[kOnionCurrent] = false;
    cache.stateUID = check.stateUID;
    for (int32_t i = 0; i < state.totalFrames; ++i)
        if (!TakeRecord(cache, state, i, changed)) keep[state.IsPast(i) ? kOnionPast : kOnionFuture] = false;
    for (int image = 0; image < 3; ++image) {
        if (check.aborted[image] || check.geometryChanged) keep[image] = false;
        // The past and future images also go when glimmet paint is shown and the state has moved.
        if (image != kOnionCurrent && check.glimmetShown && stateMoved) keep[image] = false;
    }
    cache.initialised = true;
}

void OnionTintLine(void* row, int32_t width, int32_t depth, const float tint[4], float amount) {
    // Depth 1 is 8-bit, 2 is 16-bit, and any other code is treated as float.
    switch (depth) {
        case 1:
            return TintRow(static_cast<PF_Pixel*>(row), width, tint, amount);
        case 2:
            return TintRow(static_cast<PF_Pixel16*>(row), width, tint, amount);
        default:
            return TintRow(static_cast<PF_PixelFloat*>(row), width, tint, amount);
    }
}

}  // namespace tavrin

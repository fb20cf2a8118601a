// When a stroke's pen counts as resting: a header of its own, since the effect's units that see the paint
// entities cannot include the rasterization handler's.
#pragma once

/// A pen whose last sample is this old rests: the rasterization thread hands over and stamps the samples
/// it held back for the curve still to come.
inline constexpr double kPenIdleSeconds = 0.2;

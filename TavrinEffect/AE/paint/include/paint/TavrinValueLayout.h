// Byte layout of the effect's two arbitrary-data values, shared by the effect that writes them and the
// monitor that reads the identifiers out of them.
//   keyframe value ("Paint Keyframes", "Fill Keyframes"), 64 bytes: the entity identifier at 24 (the
//       value's content identifier), int64 at 56 = the writer's entity argument (0)
//   state value ("Effect Data State", hidden cache parameter), 72 bytes: uint64 at 56 = the render data's
//       state identifier, uint64 at 64 = the glimmet paint identifier
#pragma once

#include <cstddef>

inline constexpr std::size_t kKeyframeValueSize = 64;
inline constexpr std::size_t kStateValueSize = 72;
inline constexpr std::size_t kKeyframeUIDOffset = 24;
inline constexpr std::size_t kKeyframeEntityArgOffset = 56;
inline constexpr std::size_t kStateUIDOffset = 56;
inline constexpr std::size_t kStateGlimmetUIDOffset = 64;

// The entity identifiers an effect instance uses, read through the host's streams: the monitor's project
// scan compares them with the data files in the project. Main thread only.
#pragma once

#include <cstdint>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_GeneralPlug.h"
#include "foundation/OX_Vector.h"
#include "paint/TavrinValueLayout.h"

/// Stream positions of the instance's arbitrary-data parameters (0 is the input layer).
inline constexpr A_long kPaintKeyframesIndex = 5;
inline constexpr A_long kFillKeyframesIndex = 6;
inline constexpr A_long kEffectDataStateIndex = 114;

/// Appends the identifier of every keyframe of the arbitrary-data stream at paramIndex, in keyframe order,
/// or of its current value when it has no keyframes (0 where a value names no entity). Returns the first
/// error of reading the stream or a value (the list then lacks what that value names), else the release
/// result of the value.
PF_Err GatherFrameKeyframeValues(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler& suites,
                                 A_long paramIndex, OX_Vector<uint64_t>& uids);
PF_Err GatherFramePaintKeyframeValues(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler& suites,
                                      OX_Vector<uint64_t>& uids);
PF_Err GatherFrameFillKeyframeValues(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler& suites,
                                     OX_Vector<uint64_t>& uids);
/// Sets `uid` to the instance's glimmet paint identifier, 0 when the state value holds none. Returns the
/// first error of reading the stream or its value (`uid` then names nothing that is known), else the release
/// result of the value.
PF_Err GetInstanceGlimmetValue(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler& suites,
                               uint64_t& uid);
/// Asks the instance itself (the completely-general command, kinds 2 then 3) for its brush identifiers;
/// `uids` is sized with the count first and holds them after.
PF_Err GetInstanceBrushUIDs(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler& suites,
                            AEGP_PluginID pluginId, OX_Vector<uint64_t>& uids);

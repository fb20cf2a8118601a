// The brush values of a stroke read from the effect's parameters through the host's "AEGP Stream Suite", at
// the call's current time.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"
#include "ae/AE_GeneralPlug.h"
#include "brush/StrokeRasterizeBrushParams.h"

/// Fills params from the effect's parameters at in_data's current time; with withKind also the brush kind
/// and, for the texture kind, the texture brush identifier. Returns the first host error (params then left
/// as they were); a missing stream suite is the suite handler's error.
PF_Err ReadEffectBrushParams(PF_InData* in_data, AEGP_EffectRefH effect, StrokeRasterizeBrushParams& params,
                             bool withKind = false, std::int32_t brushKind = kBrushKindParametric,
                             std::uint64_t textureBrushUID = 0);

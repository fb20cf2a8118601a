// The host side of the camera and layer matrices: reads the camera an effect's layer is seen through and
// the layer's transform and sizes, then builds with OX_CameraMatrices.h. Every host call is made only when
// the calls before it succeeded; a missing suite throws the suite handler's error (516).
#pragma once

#include "ae/AE_Effect.h"
#include "ae/AE_GeneralPlug.h"
#include "foundation/OX_CameraMatrices.h"

/// The camera data for the effect's own layer. Returns the first host error (camera then partly 0).
PF_Err OX_GetCameraData(PF_InData* in_data, OX_CameraData& camera);
/// The camera data for a layer of the effect's composition, at the effect's current time.
PF_Err OX_GetCameraData(PF_InData* in_data, AEGP_LayerH layer, OX_CameraData& camera);

/// What the four mappings of a layer are made of, read from the host at a composition time (null: 0).
PF_Err OX_GetLayerGeometry(const SPBasicSuite* basic, AEGP_LayerH layer, const A_Time* time,
                           OX_LayerGeometry& geometry);

/// Layer to composition through the camera; false when the camera or host calls fail.
bool OX_GetLayerToCompMatrix(const OX_CameraData& camera, AEGP_LayerH layer, const A_Time* time,
                             const SPBasicSuite* basic, A_Matrix4& out);
bool OX_GetLayerToViewMatrix(const OX_CameraData& camera, AEGP_LayerH layer, float zoom, float x, float y,
                             const A_Time* time, const SPBasicSuite* basic, A_Matrix4& out);
/// The inverse mappings; false also when the layer cannot be inverted (scaled to nothing).
bool OX_GetCompToLayerMatrix(const OX_CameraData& camera, AEGP_LayerH layer, const A_Time* time,
                             const SPBasicSuite* basic, A_Matrix4& out);
bool OX_GetViewToLayerMatrix(const OX_CameraData& camera, AEGP_LayerH layer, float zoom, float x, float y,
                             const A_Time* time, const SPBasicSuite* basic, A_Matrix4& out);

/// Fills the mappings of a layer at a time from the host. Returns the first host error.
PF_Err GetLayerUtilityMatrices(LayerUtilityMatrices& matrices, PF_InData* in_data, AEGP_LayerH layer,
                               float zoom, float x, float y, const A_Time* time);

/// The effect's layer to the composition window through its camera:
/// L . T(-(pw / 2), -(ph / 2), 0) . P . C^-1 . T(pw, ph, 0). distance (may be null) receives the camera's
/// distance to its image plane. False when the camera matrix is singular or a host call fails.
bool GetEffectLayerToWindowMatrix(PF_InData* in_data, A_Matrix4& out, float* distance = nullptr);
/// L^-1 . P^-1 . C^-1; false when a matrix is singular or a host call fails.
bool GetEffectWindowToLayerMatrix(PF_InData* in_data, A_Matrix4& out, float* distance = nullptr);

/*
 * Reads the effect's camera and a layer's transform from the host and builds matrices between
 * layer, composition, view and window space. OX_GetCameraData fills OX_CameraData from the effect
 * camera, or from the composition size and default distance when there is no camera layer.
 * OX_GetLayerGeometry gathers the layer-to-world transform, composition and source sizes and the
 * 3D flag. The OX_Get*Matrix wrappers pass these to LayerUtilityMatrices::Build and return one of
 * its results; the two inverse ones also require its invertible flag. The effect-window pair work
 * straight from the effect camera matrix and a perspective matrix. Host calls are chained on err,
 * so the first failure skips the rest.
 */
#include "foundation/OX_LayerMatrices.h"

#include <cmath>

#include "ae/AEGP_SuiteHandler.h"

namespace {

// Stands in as the time whenever a caller passes a null time.
constexpr A_Time kTimeZero{0, 1};

A_Matrix4 Translation(double x, double y, double z) {
    A_Matrix4 m = IdentityMatrix4x4();
    // The offset sits in the last row, the layout for a row vector multiplied by the matrix.
    m.mat[3][0] = x, m.mat[3][1] = y, m.mat[3][2] = z;
    return m;
}

A_Matrix4 Product(const A_Matrix4& a, const A_Matrix4& b) {
    A_Matrix4 out;
    MultiplyMatrix4(&a, &b, &out);
    return out;
}

// The composition's size through its item.
PF_Err CompSize(AEGP_SuiteHandler& suites, AEGP_CompH comp, A_long& w, A_long& h) {
    // A failed item lookup skips the size query and leaves w and h as passed in.
    AEGP_ItemH item = nullptr;
    PF_Err err = suites.Get<AEGP_CompSuite15>().AEGP_GetItemFromComp(comp, &item);
    if (!err) err = suites.Get<AEGP_ItemSuite13>().AEGP_GetItemDimensions(item, &w, &h);
    return err;
}

// What the effect's camera looks like at the effect's composition time.
struct EffectCamera {
    A_Matrix4 layerToWorld = IdentityMatrix4x4();
    A_Matrix4 camera = IdentityMatrix4x4();
    // Stays 0 when the camera read fails; callers reject 0 before building a perspective from it.
    double distance = 0;
    A_short width = 0, height = 0;
};

// The effect's time is first converted to composition time, at which both the camera and the layer
// transform are read; out may be partly filled when an error stops the chain.
PF_Err ReadEffectCamera(PF_InData* in_data, EffectCamera& out) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const AEGP_PFInterfaceSuite1& pf = suites.Get<AEGP_PFInterfaceSuite1>();
    AEGP_LayerH layer = nullptr;
    A_Time time{};
    PF_Err err = pf.AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    if (!err)
        err = pf.AEGP_ConvertEffectToCompTime(in_data->effect_ref, in_data->current_time, in_data->time_scale,
                                              &time);
    if (!err)
        err = pf.AEGP_GetEffectCameraMatrix(in_data->effect_ref, &time, &out.camera, &out.distance,
                                            &out.width, &out.height);
    if (!err)
        err = suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerToWorldXform(layer, &time, &out.layerToWorld);
    return err;
}

bool LayerMatrices(const OX_CameraData& camera, AEGP_LayerH layer, float zoom, float x, float y,
                   const A_Time* time, const SPBasicSuite* basic, LayerUtilityMatrices& m) {
    OX_LayerGeometry geometry;
    if (OX_GetLayerGeometry(basic, layer, time, geometry) != PF_Err_NONE) return false;
    // The geometry is marked 3D whatever the layer reports, so Build always gets the camera path
    // here.
    geometry.is3D = true;
    m.Build(camera, geometry, zoom, x, y);
    return true;
}

}  // namespace

PF_Err OX_GetCameraData(PF_InData* in_data, OX_CameraData& camera) {
    AEGP_LayerH layer = nullptr;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_Err err = suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    return err ? err : OX_GetCameraData(in_data, layer, camera);
}

PF_Err OX_GetCameraData(PF_InData* in_data, AEGP_LayerH layer, OX_CameraData& camera) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const AEGP_PFInterfaceSuite1& pf = suites.Get<AEGP_PFInterfaceSuite1>();
    // Reset first, with an identity matrix, so a failed read leaves known values rather than old
    // ones.
    camera = OX_CameraData{};
    camera.matrix = IdentityMatrix4x4();
    AEGP_CompH comp = nullptr;
    A_FpLong defaultDistance = 0;
    A_Time time{};
    AEGP_LayerH cameraLayer = nullptr;
    PF_Err err = suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerParentComp(layer, &comp);
    if (!err)
        err =
            suites.Get<AEGP_CameraSuite2>().AEGP_GetDefaultCameraDistanceToImagePlane(comp, &defaultDistance);
    // Stored even when the query failed, in which case it is 0.
    camera.defaultDistance = float(defaultDistance);
    if (!err)
        err = pf.AEGP_ConvertEffectToCompTime(in_data->effect_ref, in_data->current_time, in_data->time_scale,
                                              &time);
    if (!err) err = pf.AEGP_GetEffectCamera(in_data->effect_ref, &time, &cameraLayer);
    if (err) return err;
    // No active camera: default camera data from the composition's size and its default distance.
    if (cameraLayer == nullptr) {
        A_long w = 0, h = 0;
        err = CompSize(suites, comp, w, h);
        if (!err) camera = OX_DefaultCameraData(w, h, defaultDistance);
        return err;
    }
    A_FpLong distance = 0;
    A_short w = 0, h = 0;
    AEGP_CameraType type = AEGP_CameraType_PERSPECTIVE;
    err = pf.AEGP_GetEffectCameraMatrix(in_data->effect_ref, &time, &camera.matrix, &distance, &w, &h);
    if (!err) err = suites.Get<AEGP_CameraSuite2>().AEGP_GetCameraType(cameraLayer, &type);
    // Written even if the camera type query failed; the type then stays perspective.
    camera.distance = float(distance), camera.width = w, camera.height = h;
    camera.orthographic = type == AEGP_CameraType_ORTHOGRAPHIC;
    // Angle the image height subtends at the camera; e.g. h 1080 and distance 1000 give
    // 2·atan(0.54) ≈ 0.990 rad. A zero distance gives 0 instead of dividing.
    camera.fov = distance != 0 ? float(2.0 * std::atan(h * 0.5 / distance)) : 0.0f;
    return err;
}

PF_Err OX_GetLayerGeometry(const SPBasicSuite* basic, AEGP_LayerH layer, const A_Time* time,
                           OX_LayerGeometry& g) {
    AEGP_SuiteHandler suites(basic);
    const AEGP_LayerSuite13& layers = suites.Get<AEGP_LayerSuite13>();
    AEGP_CompH comp = nullptr;
    AEGP_ItemH source = nullptr;
    A_long cw = 0, ch = 0, sw = 0, sh = 0;
    A_Boolean threeD = 0;
    // Each field keeps its zero start when an earlier call fails, and is written into g
    // regardless.
    PF_Err err = layers.AEGP_GetLayerToWorldXform(layer, time ? time : &kTimeZero, &g.layerToWorld);
    if (!err) err = layers.AEGP_GetLayerParentComp(layer, &comp);
    if (!err) err = CompSize(suites, comp, cw, ch);
    if (!err) err = layers.AEGP_GetLayerSourceItem(layer, &source);
    if (!err) err = suites.Get<AEGP_ItemSuite13>().AEGP_GetItemDimensions(source, &sw, &sh);
    if (!err) err = layers.AEGP_IsLayer3D(layer, &threeD);
    g.compWidth = cw, g.compHeight = ch, g.sourceWidth = sw, g.sourceHeight = sh, g.is3D = threeD != 0;
    return err;
}

bool OX_GetLayerToCompMatrix(const OX_CameraData& camera, AEGP_LayerH layer, const A_Time* time,
                             const SPBasicSuite* basic, A_Matrix4& out) {
    LayerUtilityMatrices m;
    // Zoom 1 with no offset: the composition matrix without view placement.
    if (!LayerMatrices(camera, layer, 1, 0, 0, time, basic, m)) return false;
    out = m.layerToComp3D;
    return true;
}

bool OX_GetLayerToViewMatrix(const OX_CameraData& camera, AEGP_LayerH layer, float zoom, float x, float y,
                             const A_Time* time, const SPBasicSuite* basic, A_Matrix4& out) {
    LayerUtilityMatrices m;
    if (!LayerMatrices(camera, layer, zoom, x, y, time, basic, m)) return false;
    out = m.layerToView3D;
    return true;
}

bool OX_GetCompToLayerMatrix(const OX_CameraData& camera, AEGP_LayerH layer, const A_Time* time,
                             const SPBasicSuite* basic, A_Matrix4& out) {
    LayerUtilityMatrices m;
    // Inverses come only when Build found the forward matrix invertible.
    if (!LayerMatrices(camera, layer, 1, 0, 0, time, basic, m) || !m.invertible) return false;
    out = m.compToLayer3D;
    return true;
}

bool OX_GetViewToLayerMatrix(const OX_CameraData& camera, AEGP_LayerH layer, float zoom, float x, float y,
                             const A_Time* time, const SPBasicSuite* basic, A_Matrix4& out) {
    LayerUtilityMatrices m;
    if (!LayerMatrices(camera, layer, zoom, x, y, time, basic, m) || !m.invertible) return false;
    out = m.viewToLayer3D;
    return true;
}

PF_Err GetLayerUtilityMatrices(LayerUtilityMatrices& matrices, PF_InData* in_data, AEGP_LayerH layer,
                               float zoom, float x, float y, const A_Time* time) {
    OX_LayerGeometry geometry;
    OX_CameraData camera;
    PF_Err err = OX_GetLayerGeometry(in_data->pica_basicP, layer, time, geometry);
    // Only 3D layers read the camera; a 2D layer is built with a default-constructed camera.
    if (!err && geometry.is3D) err = OX_GetCameraData(in_data, layer, camera);
    if (!err) matrices.Build(camera, geometry, zoom, x, y);
    return err;
}

bool GetEffectLayerToWindowMatrix(PF_InData* in_data, A_Matrix4& out, float* distance) {
    EffectCamera e;
    A_Matrix4 inverseCamera;
    // A zero distance or a singular camera matrix cannot give a window mapping.
    if (ReadEffectCamera(in_data, e) != PF_Err_NONE || e.distance == 0 ||
        !InverseMatrix4(&e.camera, &inverseCamera))
        return false;
    if (distance != nullptr) *distance = float(e.distance);
    // Products in order: layer-to-world, a shift by minus half the camera size, perspective,
    // inverse camera, then a shift by the full size. Half is integer division of an A_short, so a
    // width of 1921 shifts by -960.
    A_Matrix4 m = Product(e.layerToWorld, Translation(-(e.width / 2), -(e.height / 2), 0));
    m = Product(Product(m, CreatePerspectiveMatrix(e.distance)), inverseCamera);
    out = Product(m, Translation(e.width, e.height, 0));
    return true;
}

bool GetEffectWindowToLayerMatrix(PF_InData* in_data, A_Matrix4& out, float* distance) {
    EffectCamera e;
    A_Matrix4 inverseLayer, inverseCamera, inversePerspective;
    if (ReadEffectCamera(in_data, e) != PF_Err_NONE || e.distance == 0 ||
        !InverseMatrix4(&e.layerToWorld, &inverseLayer) || !InverseMatrix4(&e.camera, &inverseCamera))
        return false;
    const A_Matrix4 p = CreatePerspectiveMatrix(e.distance);
    if (!InverseMatrix4(&p, &inversePerspective)) return false;
    if (distance != nullptr) *distance = float(e.distance);
    // The inverses multiplied in this order; distance is written only after all three exist.
    out = Product(Product(inverseLayer, inversePerspective), inverseCamera);
    return true;
}

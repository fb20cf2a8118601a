// Cameras and layer geometry: a layer's 3D switch and layer-to-world matrix (the same at every time), the
// camera an effect sees (the topmost camera layer of its composition, else the composition's default
// view), and the sizes of items.
#include <mutex>

#include "aehost/CameraProjection.h"
#include "aehost/ProjectSuites.h"

namespace aehost {

// These are static members so each can sit in a suite as a C function pointer. S() reaches the
// suites through geometrySuites, which InstallGeometry sets before any call.
struct LayerGeometryFunctions {
    static ProjectSuites& S();

    // Runs a body under the suites' lock unless a failure was injected; null handles are bad parameters.
    template <class Body>
    static PF_Err Run(const char* function, bool handlesOk, Body body) {
        // The lock covers both the injection check and the body. An injected failure for the
        // function's name is returned before the handles are checked, so it wins even when they
        // are null.
        std::unique_lock lock(S().m_mutex);
        if (PF_Err err = S().Injected(function)) return err;
        return handlesOk ? body() : PF_Err_BAD_CALLBACK_PARAM;
    }
    // Null when the reference names no instance, the instance has no layer, or the layer has no
    // composition, so callers may follow layer->comp.
    static const Layer* EffectLayer(PF_ProgPtr ref) {
        const EffectInstance* effect = S().InstanceOf(ref);
        return effect == nullptr || effect->layer == nullptr || effect->layer->comp == nullptr
                   ? nullptr
                   : effect->layer;
    }

    static PF_Err ConvertEffectToCompTime(PF_ProgPtr ref, A_long time, A_u_long scale, A_Time* out) {
        // The tick count and scale are paired into one A_Time and converted on the effect's own
        // layer.
        return Run("AEGP_ConvertEffectToCompTime", EffectLayer(ref) && out, [&] {
            *out = LayerToCompTime(*EffectLayer(ref), {time, scale});
            return PF_Err_NONE;
        });
    }
    // The time is ignored, so the camera an effect sees is the same at every time.
    static PF_Err GetEffectCamera(PF_ProgPtr ref, const A_Time*, AEGP_LayerH* cameraPH) {
        return Run("AEGP_GetEffectCamera", EffectLayer(ref) && cameraPH, [&] {
            *cameraPH =
                reinterpret_cast<AEGP_LayerH>(const_cast<Layer*>(ActiveCamera(*EffectLayer(ref)->comp)));
            return PF_Err_NONE;
        });
    }
    static PF_Err GetEffectCameraMatrix(PF_ProgPtr ref, const A_Time*, A_Matrix4* matrixP,
                                        A_FpLong* distanceP, A_short* widthP, A_short* heightP) {
        return Run("AEGP_GetEffectCameraMatrix",
                   EffectLayer(ref) && matrixP && distanceP && widthP && heightP, [&] {
                       // All four outputs come from the effect's composition; its width and height
                       // are narrowed to A_short.
                       const Comp& comp = *EffectLayer(ref)->comp;
                       *matrixP = CameraToWorld(comp);
                       *distanceP = CameraDistance(comp);
                       *widthP = A_short(comp.width), *heightP = A_short(comp.height);
                       return PF_Err_NONE;
                   });
    }
    // A composition item reports its composition's size; any other item reports its own width and
    // height.
    static PF_Err GetItemDimensions(AEGP_ItemH itemH, A_long* widthP, A_long* heightP) {
        const Item* item = reinterpret_cast<const Item*>(itemH);
        return Run("AEGP_GetItemDimensions", item && widthP && heightP, [&] {
            *widthP = item->comp ? item->comp->width : item->width;
            *heightP = item->comp ? item->comp->height : item->height;
            return PF_Err_NONE;
        });
    }
    static PF_Err GetLayerFlags(AEGP_LayerH layerH, AEGP_LayerFlags* flagsP) {
        const Layer* layer = reinterpret_cast<const Layer*>(layerH);
        // Only two flag bits are ever set. An adjustment layer that is 3D yields ADJUSTMENT_LAYER
        // | LAYER_IS_3D, and a plain 2D layer yields 0.
        return Run("AEGP_GetLayerFlags", layer && flagsP, [&] {
            *flagsP = (layer->adjustment ? AEGP_LayerFlag_ADJUSTMENT_LAYER : 0) |
                      (layer->threeD ? AEGP_LayerFlag_LAYER_IS_3D : 0);
            return PF_Err_NONE;
        });
    }
    static PF_Err IsLayer3D(AEGP_LayerH layerH, A_Boolean* threeDP) {
        const Layer* layer = reinterpret_cast<const Layer*>(layerH);
        return Run("AEGP_IsLayer3D", layer && threeDP, [&] {
            *threeDP = layer->threeD;
            return PF_Err_NONE;
        });
    }
    // The stored matrix is returned whatever the time.
    static PF_Err GetLayerToWorldXform(AEGP_LayerH layerH, const A_Time*, A_Matrix4* matrixP) {
        const Layer* layer = reinterpret_cast<const Layer*>(layerH);
        return Run("AEGP_GetLayerToWorldXform", layer && matrixP, [&] {
            *matrixP = layer->toWorld;
            return PF_Err_NONE;
        });
    }
    static PF_Err ConvertCompToLayerTime(AEGP_LayerH layerH, const A_Time* compTimeP, A_Time* layerTimeP) {
        const Layer* layer = reinterpret_cast<const Layer*>(layerH);
        // A zero scale is refused as a bad parameter before the conversion runs.
        return Run("AEGP_ConvertCompToLayerTime", layer && compTimeP && layerTimeP && compTimeP->scale != 0,
                   [&] {
                       *layerTimeP = CompToLayerTime(*layer, *compTimeP);
                       return PF_Err_NONE;
                   });
    }
    static PF_Err GetCameraType(AEGP_LayerH layerH, AEGP_CameraType* typeP) {
        const Layer* layer = reinterpret_cast<const Layer*>(layerH);
        // A layer that is not a camera is refused as a bad parameter rather than given a type.
        return Run("AEGP_GetCameraType", layer && typeP && layer->objectType == kCameraLayerObjectType, [&] {
            *typeP = layer->orthographic ? AEGP_CameraType_ORTHOGRAPHIC : AEGP_CameraType_PERSPECTIVE;
            return PF_Err_NONE;
        });
    }
    static PF_Err GetDefaultCameraDistance(AEGP_CompH compH, A_FpLong* distanceP) {
        const Comp* comp = reinterpret_cast<const Comp*>(compH);
        return Run("AEGP_GetDefaultCameraDistanceToImagePlane", comp && distanceP, [&] {
            *distanceP = comp->defaultCameraDistance;
            return PF_Err_NONE;
        });
    }
};

namespace {
// Set by InstallGeometry. S() dereferences it, so that install must come before any call.
ProjectSuites* geometrySuites = nullptr;
}

ProjectSuites& LayerGeometryFunctions::S() {
    return *geometrySuites;
}

void ProjectSuites::InstallGeometry(SuiteRegistry& registry) {
    geometrySuites = this;
    using F = LayerGeometryFunctions;
    // These replace whatever entries the interface, item and layer suites held. The camera suite
    // is built whole and registered.
    m_pfInterface.AEGP_ConvertEffectToCompTime = F::ConvertEffectToCompTime;
    m_pfInterface.AEGP_GetEffectCamera = F::GetEffectCamera;
    m_pfInterface.AEGP_GetEffectCameraMatrix = F::GetEffectCameraMatrix;
    m_item.AEGP_GetItemDimensions = F::GetItemDimensions;
    m_layer.AEGP_GetLayerFlags = F::GetLayerFlags;
    m_layer.AEGP_IsLayer3D = F::IsLayer3D;
    m_layer.AEGP_GetLayerToWorldXform = F::GetLayerToWorldXform;
    m_layer.AEGP_ConvertCompToLayerTime = F::ConvertCompToLayerTime;
    // The braces fill the camera suite's members in declaration order, so the type function must
    // come before the distance function.
    m_camera = {F::GetCameraType, F::GetDefaultCameraDistance};
    registry.Register(&m_camera);
}

}  // namespace aehost

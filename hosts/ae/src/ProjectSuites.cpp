/*
 * Serves the host's project, item, comp, layer, effect, stream, dynamic stream and keyframe
 * suites, plus undo groups, over one in-memory Project, with each handle being the address of a
 * project object or of a small reference record. The static functions of ProjectSuiteFunctions
 * reach the one live ProjectSuites through activeSuites, take its recursive mutex, let an injected
 * failure end the call, and only then read or change the project. Effect and stream references are
 * heap records kept in sets, so a disposed or unknown handle is reported as a violation rather
 * than used, and every stream value handed out is counted until AEGP_DisposeStreamValue.
 * Arbitrary-data values are mapped back to their effect and parameter so they can be freed through
 * the effect's own callbacks. While an undo group is open, the first change to each parameter
 * stream in a step is snapshotted, and Undo writes those snapshots back.
 */
#include "aehost/ProjectSuites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "aehost/ImportModules.h"
#include "aehost/Utf16Text.h"

namespace aehost {

// Record behind an AEGP_EffectRefH: the handle is this record's address, and m_effectRefs holds
// every record not yet disposed, which is how EffectOf tells a live handle from a stale one.
struct ProjectSuites::EffectRef {
    EffectInstance* effect;
};

// Record behind an AEGP_StreamRefH. EffectParam is one parameter of effect at index; EffectGroup
// is that effect's parameter group and LayerEffects the layer's effect group, both made by
// GetNewParentStreamRef with index -1.
struct ProjectSuites::StreamRef {
    enum class Kind { EffectParam, EffectGroup, LayerEffects };
    Kind kind;
    EffectInstance* effect;
    Layer* layer;
    A_long index;  // parameter index for EffectParam
};

namespace {

// The single instance the C functions work on: set by the constructor, cleared by the destructor.
// S() dereferences it without a check, so every suite function may only be called while a
// ProjectSuites exists.
ProjectSuites* activeSuites = nullptr;

// The serial number of the outermost effect call this thread is in, and how deep it is.
thread_local long currentCall = 0;
// Both are per thread: effect calls on different threads keep separate depths, while m_callSerial
// is shared and gives each outermost call its own serial.
thread_local int callDepth = 0;
// Undo groups already open when the outermost call began (opened by a caller outside the effect).
thread_local int undoDepthAtCall = 0;

// A stream that is not animatable has no keyframe count.
constexpr A_long kNoKeyframeData = -1;

// A handle is just the object's address reinterpreted. Nothing is registered, so the object must
// outlive every handle made from it.
template <class H, class T>
H AsHandle(T* object) {
    return reinterpret_cast<H>(object);
}
// Inside a suite function's body: a null handle ends the call with an error, as in the host.
template <class T, class H>
T* FromHandle(H handle) {
    // The thrown int is caught by Run and becomes the call's result. Only null is rejected here: a
    // non-null handle is taken as naming a live object.
    if (handle == nullptr) throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
    return reinterpret_cast<T*>(handle);
}

}  // namespace

// The C functions of the suites. Outputs are written only on success, as callers rely on.
struct ProjectSuiteFunctions {
    using StreamRef = ProjectSuites::StreamRef;
    using Kind = StreamRef::Kind;

    // Dereferences activeSuites; see its rule above.
    static ProjectSuites& S() { return *activeSuites; }
    // A recursive mutex, so a thread that already holds it can take it again without deadlocking.
    static std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(S().m_mutex); }
    // Runs a suite function's body under the lock, unless a failure was injected for it.
    template <class Body>
    static PF_Err Run(const char* function, Body body) {
        // The lock is taken before the injection check, so failure counters change only under it.
        auto lock = Lock();
        // A nonzero result is the injected error; a zero result may have used up one of the calls
        // allowed to succeed first.
        if (PF_Err err = S().Injected(function)) return err;
        try {
            // An int thrown by FromHandle, ParamRef or KeyOf inside the body ends the call with
            // that code; exceptions of other types pass through.
            return body();
        } catch (int err) {
            return err;
        }
    }

    // --- PF Interface
    static PF_Err GetEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH) {
        // effect_ref must name an effect instance of the project; InstanceOf records a violation
        // for one that does not.
        return Run("AEGP_GetEffectLayer", [&]() -> PF_Err {
            EffectInstance* effect = S().InstanceOf(effect_ref);
            if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *layerPH = AsHandle<AEGP_LayerH>(effect->layer);
            return PF_Err_NONE;
        });
    }
    // Each call makes a new reference the caller must free with AEGP_DisposeEffect;
    // OutstandingEffectRefs counts the ones not yet freed.
    static PF_Err GetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr effect_ref, AEGP_EffectRefH* effectPH) {
        return Run("AEGP_GetNewEffectForEffect", [&]() -> PF_Err {
            EffectInstance* effect = S().InstanceOf(effect_ref);
            if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *effectPH = S().NewEffectRef(effect);
            return PF_Err_NONE;
        });
    }

    // --- Proj
    static PF_Err GetNumProjects(A_long* countP) {
        *countP = 1;
        // Always one project. This entry neither takes the lock nor checks injected failures, so
        // FailFunction cannot make it fail.
        return PF_Err_NONE;
    }
    static PF_Err GetProjectByIndex(A_long index, AEGP_ProjectH* projPH) {
        return Run("AEGP_GetProjectByIndex", [&]() -> PF_Err {
            // Only index 0 names the project.
            if (index != 0) return PF_Err_INVALID_INDEX;
            *projPH = AsHandle<AEGP_ProjectH>(&S().m_project);
            return PF_Err_NONE;
        });
    }

    // The root folder is the project's own Root item; a null project handle throws inside Run.
    static PF_Err GetProjectRootFolder(AEGP_ProjectH projH, AEGP_ItemH* rootPH) {
        return Run("AEGP_GetProjectRootFolder", [&]() -> PF_Err {
            *rootPH = AsHandle<AEGP_ItemH>(&FromHandle<Project>(projH)->Root());
            return PF_Err_NONE;
        });
    }

    // nameZ must hold AEGP_MAX_PROJ_NAME_SIZE bytes: a longer name keeps its first size - 1
    // characters, followed by the terminating NUL.
    static PF_Err GetProjectName(AEGP_ProjectH projH, A_char* nameZ) {
        return Run("AEGP_GetProjectName", [&]() -> PF_Err {
            if (nameZ == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            const std::string& name = FromHandle<Project>(projH)->Name();
            const std::size_t length = std::min(name.size(), std::size_t(AEGP_MAX_PROJ_NAME_SIZE - 1));
            std::memcpy(nameZ, name.data(), length);
            nameZ[length] = '\0';
            return PF_Err_NONE;
        });
    }

    // --- Item
    static const std::vector<std::unique_ptr<Item>>& Items(AEGP_ProjectH projH) {
        // The project's flat item list, in the order GetFirstProjItem and GetNextProjItem walk it.
        return FromHandle<Project>(projH)->Items();
    }
    // An empty project yields a null item with no error.
    static PF_Err GetFirstProjItem(AEGP_ProjectH projH, AEGP_ItemH* itemPH) {
        return Run("AEGP_GetFirstProjItem", [&]() -> PF_Err {
            const auto& items = Items(projH);
            *itemPH = items.empty() ? nullptr : AsHandle<AEGP_ItemH>(items.front().get());
            return PF_Err_NONE;
        });
    }
    // Linear search for itemH: the last item yields a null next item, and an item not in the list
    // gives BAD_CALLBACK_PARAM. With an empty list a null itemH also ends here, since FromHandle
    // is only evaluated inside the loop.
    static PF_Err GetNextProjItem(AEGP_ProjectH projH, AEGP_ItemH itemH, AEGP_ItemH* nextPH) {
        return Run("AEGP_GetNextProjItem", [&]() -> PF_Err {
            const auto& items = Items(projH);
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].get() != FromHandle<Item>(itemH)) continue;
                *nextPH = i + 1 < items.size() ? AsHandle<AEGP_ItemH>(items[i + 1].get()) : nullptr;
                return PF_Err_NONE;
            }
            return PF_Err_BAD_CALLBACK_PARAM;
        });
    }
    static PF_Err GetItemType(AEGP_ItemH itemH, AEGP_ItemType* typeP) {
        return Run("AEGP_GetItemType", [&]() -> PF_Err {
            *typeP = FromHandle<Item>(itemH)->type;
            return PF_Err_NONE;
        });
    }
    static PF_Err GetItemID(AEGP_ItemH itemH, A_long* idPL) {
        return Run("AEGP_GetItemID", [&]() -> PF_Err {
            *idPL = FromHandle<Item>(itemH)->id;
            return PF_Err_NONE;
        });
    }

    // The name is copied as UTF-16 into a memory handle the caller owns. Without an attached
    // memory suite (m_memory null) the call fails before anything is allocated.
    static PF_Err GetItemName(AEGP_PluginID, AEGP_ItemH itemH, AEGP_MemHandle* namePH) {
        return Run("AEGP_GetItemName", [&]() -> PF_Err {
            if (namePH == nullptr || S().m_memory == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *namePH = NewUtf16Handle(*S().m_memory, FromHandle<Item>(itemH)->name);
            return *namePH != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
        });
    }
    // An item with no parent reports the project's root as its parent folder.
    static PF_Err GetItemParentFolder(AEGP_ItemH itemH, AEGP_ItemH* parentPH) {
        return Run("AEGP_GetItemParentFolder", [&]() -> PF_Err {
            Item* parent = FromHandle<Item>(itemH)->parent;
            *parentPH = AsHandle<AEGP_ItemH>(parent != nullptr ? parent : &S().m_project.Root());
            return PF_Err_NONE;
        });
    }
    // The name arrives as UTF-16 and is stored as UTF-8. A null parent is passed to AddFolder as
    // null, while a non-null parent must be a folder.
    static PF_Err CreateNewFolder(const A_UTF16Char* nameZ, AEGP_ItemH parentH0, AEGP_ItemH* folderPH) {
        return Run("AEGP_CreateNewFolder", [&]() -> PF_Err {
            if (nameZ == nullptr || folderPH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            auto* parent = reinterpret_cast<Item*>(parentH0);
            if (parent != nullptr && parent->type != AEGP_ItemType_FOLDER) return PF_Err_BAD_CALLBACK_PARAM;
            *folderPH = AsHandle<AEGP_ItemH>(&S().m_project.AddFolder(ToUtf8(Utf16View(nameZ)), parent));
            return PF_Err_NONE;
        });
    }
    // The root cannot be deleted. m_retireItem, when set, sees every item of the subtree before
    // the project deletes them, so it can still read them.
    static PF_Err DeleteItem(AEGP_ItemH itemH) {
        return Run("AEGP_DeleteItem", [&]() -> PF_Err {
            Item* item = FromHandle<Item>(itemH);
            if (item == &S().m_project.Root()) return PF_Err_BAD_CALLBACK_PARAM;
            if (S().m_retireItem) {
                for (Item* doomed : S().m_project.Subtree(*item)) S().m_retireItem(*doomed);
            }
            S().m_project.DeleteItem(*item);
            return PF_Err_NONE;
        });
    }

    // --- Comp
    static PF_Err GetCompFromItem(AEGP_ItemH itemH, AEGP_CompH* compPH) {
        // For an item with no comp, the handle comes back null with no error.
        return Run("AEGP_GetCompFromItem", [&]() -> PF_Err {
            *compPH = AsHandle<AEGP_CompH>(FromHandle<Item>(itemH)->comp.get());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetItemFromComp(AEGP_CompH compH, AEGP_ItemH* itemPH) {
        return Run("AEGP_GetItemFromComp", [&]() -> PF_Err {
            *itemPH = AsHandle<AEGP_ItemH>(FromHandle<Comp>(compH)->item);
            return PF_Err_NONE;
        });
    }

    // --- Layer
    static PF_Err GetCompNumLayers(AEGP_CompH compH, A_long* countPL) {
        // The count is the size of the comp's layer vector, so valid indexes are 0 through count -
        // 1.
        return Run("AEGP_GetCompNumLayers", [&]() -> PF_Err {
            *countPL = static_cast<A_long>(FromHandle<Comp>(compH)->layers.size());
            return PF_Err_NONE;
        });
    }
    // Indexes outside 0 through count - 1 give INVALID_INDEX instead of throwing.
    static PF_Err GetCompLayerByIndex(AEGP_CompH compH, A_long index, AEGP_LayerH* layerPH) {
        return Run("AEGP_GetCompLayerByIndex", [&]() -> PF_Err {
            const auto& layers = FromHandle<Comp>(compH)->layers;
            if (index < 0 || index >= static_cast<A_long>(layers.size())) return PF_Err_INVALID_INDEX;
            *layerPH = AsHandle<AEGP_LayerH>(layers[static_cast<std::size_t>(index)].get());
            return PF_Err_NONE;
        });
    }
    // The index comes from the project's own lookup of the layer's position.
    static PF_Err GetLayerIndex(AEGP_LayerH layerH, A_long* indexPL) {
        return Run("AEGP_GetLayerIndex", [&]() -> PF_Err {
            *indexPL = Project::IndexOf(*FromHandle<Layer>(layerH));
            return PF_Err_NONE;
        });
    }
    // A layer without a source gives a null item with no error.
    static PF_Err GetLayerSourceItem(AEGP_LayerH layerH, AEGP_ItemH* itemPH) {
        return Run("AEGP_GetLayerSourceItem", [&]() -> PF_Err {
            *itemPH = AsHandle<AEGP_ItemH>(FromHandle<Layer>(layerH)->source);
            return PF_Err_NONE;
        });
    }
    static PF_Err GetLayerParentComp(AEGP_LayerH layerH, AEGP_CompH* compPH) {
        return Run("AEGP_GetLayerParentComp", [&]() -> PF_Err {
            *compPH = AsHandle<AEGP_CompH>(FromHandle<Layer>(layerH)->comp);
            return PF_Err_NONE;
        });
    }
    // Either output may be null and is then skipped. A layer without a source gets an empty source
    // name.
    static PF_Err GetLayerName(AEGP_PluginID, AEGP_LayerH layerH, AEGP_MemHandle* layerNamePH,
                               AEGP_MemHandle* sourceNamePH) {
        return Run("AEGP_GetLayerName", [&]() -> PF_Err {
            if (S().m_memory == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            const Layer& layer = *FromHandle<Layer>(layerH);
            // The layer name is made before the source name, which the cleanup below relies on.
            const std::pair<AEGP_MemHandle*, std::string> names[] = {
                {layerNamePH, layer.name}, {sourceNamePH, layer.source != nullptr ? layer.source->name : ""}};
            for (const auto& [handle, name] : names) {
                if (handle == nullptr) continue;
                *handle = NewUtf16Handle(*S().m_memory, name);
                // A null result means the memory suite refused. The check below frees the layer
                // name only when the source name failed, since a refused layer name left nothing
                // to free.
                if (*handle != nullptr) continue;
                // Refused: nothing is handed back, not even the name made before.
                if (layerNamePH != nullptr && layerNamePH != handle && *layerNamePH != nullptr)
                    S().m_memory->MemorySuite()->AEGP_FreeMemHandle(std::exchange(*layerNamePH, nullptr));
                return PF_Err_OUT_OF_MEMORY;
            }
            return PF_Err_NONE;
        });
    }
    static PF_Err GetLayerID(AEGP_LayerH layerH, AEGP_LayerIDVal* idP) {
        return Run("AEGP_GetLayerID", [&]() -> PF_Err {
            *idP = FromHandle<Layer>(layerH)->id;
            return PF_Err_NONE;
        });
    }

    // The layer's object type is passed through as stored.
    static PF_Err GetLayerObjectType(AEGP_LayerH layerH, AEGP_ObjectType* typeP) {
        return Run("AEGP_GetLayerObjectType", [&]() -> PF_Err {
            if (typeP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *typeP = FromHandle<Layer>(layerH)->objectType;
            return PF_Err_NONE;
        });
    }

    // Only the adjustment flag is ever reported: either AEGP_LayerFlag_ADJUSTMENT_LAYER or
    // AEGP_LayerFlag_NONE.
    static PF_Err GetLayerFlags(AEGP_LayerH layerH, AEGP_LayerFlags* flagsP) {
        return Run("AEGP_GetLayerFlags", [&]() -> PF_Err {
            if (flagsP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *flagsP =
                FromHandle<Layer>(layerH)->adjustment ? AEGP_LayerFlag_ADJUSTMENT_LAYER : AEGP_LayerFlag_NONE;
            return PF_Err_NONE;
        });
    }

    // --- Effect
    static PF_Err GetLayerNumEffects(AEGP_LayerH layerH, A_long* countPL) {
        // The count is the size of the layer's effect list, so indexes run from 0 through count -
        // 1.
        return Run("AEGP_GetLayerNumEffects", [&]() -> PF_Err {
            *countPL = static_cast<A_long>(FromHandle<Layer>(layerH)->effects.size());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetLayerEffectByIndex(AEGP_PluginID, AEGP_LayerH layerH, AEGP_EffectIndex index,
                                        AEGP_EffectRefH* effectPH) {
        // As with GetNewEffectForEffect, each call makes a new reference that must be disposed.
        return Run("AEGP_GetLayerEffectByIndex", [&]() -> PF_Err {
            const auto& effects = FromHandle<Layer>(layerH)->effects;
            if (index < 0 || index >= static_cast<A_long>(effects.size())) return PF_Err_INVALID_INDEX;
            *effectPH = S().NewEffectRef(effects[static_cast<std::size_t>(index)].get());
            return PF_Err_NONE;
        });
    }
    // Locks and checks injection like Run, but without its try block, since nothing here throws.
    static PF_Err GetInstalledKeyFromLayerEffect(AEGP_EffectRefH effectH, AEGP_InstalledEffectKey* keyP) {
        auto lock = Lock();
        if (PF_Err err = S().Injected("AEGP_GetInstalledKeyFromLayerEffect")) return err;
        EffectInstance* effect = S().EffectOf(effectH, "AEGP_GetInstalledKeyFromLayerEffect");
        if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *keyP = effect->installedKey;
        return PF_Err_NONE;
    }
    // The effect runs without the suites' lock, as it may call back into them from other threads.
    static PF_Err EffectCallGeneric(AEGP_PluginID, AEGP_EffectRefH effectH, const A_Time* time, PF_Cmd cmd,
                                    void* extra) {
        // The effect is looked up under the lock, which is released at the end of the inner block
        // before m_effectCaller runs.
        EffectInstance* effect = nullptr;
        {
            auto lock = Lock();
            if (PF_Err err = S().Injected("AEGP_EffectCallGeneric")) return err;
            effect = S().EffectOf(effectH, "AEGP_EffectCallGeneric");
        }
        // Without an attached effect caller the call fails, as it does for an unknown reference.
        if (effect == nullptr || !S().m_effectCaller) return PF_Err_BAD_CALLBACK_PARAM;
        return S().m_effectCaller(*effect, cmd, extra, time);
    }
    // No injection check: a disposal cannot be made to fail.
    static PF_Err DisposeEffect(AEGP_EffectRefH effectH) {
        auto lock = Lock();
        return S().DisposeEffectRef(effectH);
    }
    // An unknown key, or no m_matchNames callback, yields an empty name, which gives
    // BAD_CALLBACK_PARAM. A longer name is cut to AEGP_MAX_EFFECT_MATCH_NAME_SIZE - 1 characters.
    static PF_Err GetEffectMatchName(AEGP_InstalledEffectKey key, A_char* nameZ) {
        return Run("AEGP_GetEffectMatchName", [&]() -> PF_Err {
            const std::string name = S().m_matchNames ? S().m_matchNames(key) : std::string();
            if (nameZ == nullptr || name.empty()) return PF_Err_BAD_CALLBACK_PARAM;
            const std::size_t length =
                std::min<std::size_t>(name.size(), AEGP_MAX_EFFECT_MATCH_NAME_SIZE - 1);
            std::memcpy(nameZ, name.data(), length);
            nameZ[length] = '\0';
            return PF_Err_NONE;
        });
    }

    // typeP is required. uP is optional, and when given it receives a copy of the whole parameter
    // union.
    static PF_Err GetEffectParamUnionByIndex(AEGP_PluginID, AEGP_EffectRefH effectH, PF_ParamIndex index,
                                             PF_ParamType* typeP, PF_ParamDefUnion* uP) {
        return Run("AEGP_GetEffectParamUnionByIndex", [&]() -> PF_Err {
            EffectInstance* effect = S().EffectOf(effectH, "AEGP_GetEffectParamUnionByIndex");
            if (effect == nullptr || typeP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            if (index < 0 || index >= static_cast<A_long>(effect->params.size())) return PF_Err_INVALID_INDEX;
            const PF_ParamDef& def = effect->params[static_cast<std::size_t>(index)].def;
            *typeP = def.param_type;
            if (uP != nullptr) *uP = def.u;
            return PF_Err_NONE;
        });
    }

    // --- Stream
    static PF_Err GetEffectNumParamStreams(AEGP_EffectRefH effectH, A_long* countPL) {
        // Takes the lock but has no injection check, so FailFunction cannot target it.
        auto lock = Lock();
        EffectInstance* effect = S().EffectOf(effectH, "AEGP_GetEffectNumParamStreams");
        if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *countPL = static_cast<A_long>(effect->params.size());
        return PF_Err_NONE;
    }
    static PF_Err GetNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effectH, PF_ParamIndex index,
                                            AEGP_StreamRefH* streamPH) {
        // The index is checked here, once: ParamOf later relies on it without checking again. The
        // new reference must be freed with AEGP_DisposeStream.
        return Run("AEGP_GetNewEffectStreamByIndex", [&]() -> PF_Err {
            EffectInstance* effect = S().EffectOf(effectH, "AEGP_GetNewEffectStreamByIndex");
            if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            if (index < 0 || index >= static_cast<A_long>(effect->params.size())) return PF_Err_INVALID_INDEX;
            *streamPH = S().NewStreamRef({Kind::EffectParam, effect, effect->layer, index});
            return PF_Err_NONE;
        });
    }
    // Unknown or already-disposed handles are recorded as violations by StreamOf.
    static PF_Err DisposeStream(AEGP_StreamRefH streamH) {
        auto lock = Lock();
        return S().DisposeStreamRef(streamH);
    }
    // A parameter stream of an effect, or a thrown error.
    static StreamRef& ParamRef(AEGP_StreamRefH streamH, const char* function) {
        // Only parameter streams pass; group streams and unknown handles throw BAD_CALLBACK_PARAM,
        // which Run returns.
        StreamRef* stream = S().StreamOf(streamH, function);
        if (stream == nullptr || stream->kind != Kind::EffectParam)
            throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
        return *stream;
    }
    // No bounds check: it relies on the index checked when the reference was made.
    static ParamStream& ParamOf(const StreamRef& stream) {
        return stream.effect->params[static_cast<std::size_t>(stream.index)];
    }
    // A colour stream's value: the parameter's 8-bit colour in 0..1.
    static AEGP_ColorVal ColourOf(const PF_Pixel& p) {
        // Each 0..255 channel is divided by 255, so 255 gives 1.0 and 128 gives about 0.502; the
        // order is alpha, red, green, blue.
        constexpr double kMax = 255.0;
        return {p.alpha / kMax, p.red / kMax, p.green / kMax, p.blue / kMax};
    }
    static PF_Pixel PixelOf(const AEGP_ColorVal& c) {
        // Each channel is clamped to 0..1, scaled and rounded: 0.5 gives lround(127.5) = 128, 1.2
        // gives 255 and -0.1 gives 0.
        const auto level = [](A_FpLong v) { return A_u_char(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
        return {level(c.alphaF), level(c.redF), level(c.greenF), level(c.blueF)};
    }
    // Arbitrary-data streams hold their values as effect-owned handles that can only be copied,
    // compared and freed through the m_arb callbacks.
    static bool IsArb(const ParamStream& param) { return param.def.param_type == PF_Param_ARBITRARY_DATA; }
    // A layer parameter the effect declared (a stream made without a definition has no name).
    static bool DeclaredLayer(const ParamStream& param) {
        // A layer stream with an empty name is treated like a plain numeric stream.
        return param.def.param_type == PF_Param_LAYER && param.def.name[0] != '\0';
    }
    static Keyframe& KeyOf(ParamStream& param, AEGP_KeyframeIndex index) {
        // Throws INVALID_INDEX, which Run returns, for an index outside the keyframe list.
        if (index < 0 || index >= static_cast<A_long>(param.keyframes.size()))
            throw static_cast<int>(PF_Err_INVALID_INDEX);
        return param.keyframes[static_cast<std::size_t>(index)];
    }
    // Hands out a value: the caller frees it with AEGP_DisposeStreamValue.
    static void HandOut(const StreamRef& stream, AEGP_StreamValue2* valueP) {
        // An arbitrary-data handle is keyed to its effect and parameter index, so
        // DisposeStreamValue can free it through the right callbacks. Every value, of any type,
        // adds one to m_streamValues.
        if (IsArb(ParamOf(stream))) S().m_arbValues[valueP->val.arbH] = {stream.effect, stream.index};
        ++S().m_streamValues;
    }

    static PF_Err GetNewStreamValue(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_LTimeMode,
                                    const A_Time* timeP, A_Boolean, AEGP_StreamValue2* valueP) {
        // Times are converted to seconds as value / scale, so value 15 with scale 30 reads the
        // stream at 0.5 s; a zero scale is refused before any division.
        return Run("AEGP_GetNewStreamValue", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_GetNewStreamValue");
            if (timeP == nullptr || timeP->scale == 0 || valueP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            ParamStream& param = ParamOf(stream);
            // Zero-initialised, so the union fields not written below stay zero.
            AEGP_StreamValue2 value{};
            // The value records the stream it was read from.
            value.streamH = streamH;
            if (IsArb(param)) {
                // The arbitrary-data value is a fresh copy, or an interpolation between keyframes,
                // that the caller now owns.
                if (PF_Err err = S().ArbValueAt(*stream.effect, param, *timeP, &value.val.arbH)) return err;
            } else if (param.def.param_type == PF_Param_COLOR) {
                value.val.color = ColourOf(param.def.u.cd.value);  // colours hold no keyframes here
            } else if (DeclaredLayer(param)) {
                // A layer parameter's value is the chosen layer's ID (0: none).
                value.val.layer_id = static_cast<AEGP_LayerIDVal>(
                    param.ValueAt(static_cast<double>(timeP->value) / timeP->scale));
            } else {
                // Every other type is read as one number through the stream's keyframes or static
                // value.
                value.val.one_d = param.ValueAt(static_cast<double>(timeP->value) / timeP->scale);
            }
            *valueP = value;
            // Called after *valueP is written, because it reads the arbitrary-data handle from it.
            HandOut(stream, valueP);
            return PF_Err_NONE;
        });
    }
    // No injection check. A null value, or any dispose when no values are outstanding, is a
    // violation.
    static PF_Err DisposeStreamValue(AEGP_StreamValue2* valueP) {
        auto lock = Lock();
        if (valueP == nullptr || S().m_streamValues == 0) {
            S().Violation("AEGP_DisposeStreamValue of a value the host did not hand out");
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        --S().m_streamValues;
        // Only arbitrary-data values are in the map; any other value needs only the count
        // decrement above.
        const auto owned = S().m_arbValues.find(valueP->val.arbH);
        if (owned == S().m_arbValues.end()) return PF_Err_NONE;
        EffectInstance& effect = *owned->second.first;
        const auto index = static_cast<std::size_t>(owned->second.second);
        PF_Handle value = owned->first;
        // The entry is erased before DisposeArb, which resets the local handle through its
        // reference argument.
        S().m_arbValues.erase(owned);
        S().DisposeArb(effect, effect.params[index].def, value);
        return PF_Err_NONE;
    }
    // Journal runs before any change, so an undo restores the state the stream had before this
    // call.
    static PF_Err SetStreamValue(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_StreamValue2* valueP) {
        return Run("AEGP_SetStreamValue", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_SetStreamValue");
            ParamStream& param = ParamOf(stream);
            // A stream with keyframes has no static value to set.
            if (valueP == nullptr || !param.keyframes.empty()) return PF_Err_BAD_CALLBACK_PARAM;
            S().Journal(*stream.effect, stream.index);
            if (param.def.param_type == PF_Param_COLOR) {
                param.def.u.cd.value = PixelOf(valueP->val.color);
                // A colour set always counts as a frame cache drop, even when unchanged.
                ++stream.effect->frameCacheDrops;
                return PF_Err_NONE;
            }
            if (!IsArb(param)) {
                // A drop is counted only on a real change: setting 3.0 over 3.0 leaves
                // frameCacheDrops as it was.
                if (param.value != valueP->val.one_d) ++stream.effect->frameCacheDrops;
                param.value = valueP->val.one_d;
                return PF_Err_NONE;
            }
            // The caller keeps its own handle: the stream stores a copy made by the effect's copy
            // callback. If that copy fails, the parameter is left as it was.
            PF_Handle copy = S().CopyArb(*stream.effect, param.def, valueP->val.arbH);
            if (copy == nullptr) return PF_Err_OUT_OF_MEMORY;
            PF_Handle old = param.def.u.arb_d.value;
            param.def.u.arb_d.value = copy;
            // The old and new values are compared before the old one is freed, since the
            // comparison needs both.
            S().DropFramesIfChanged(*stream.effect, param.def, old, copy);
            S().DisposeArb(*stream.effect, param.def, old);
            return PF_Err_NONE;
        });
    }
    static PF_Err GetStreamName(AEGP_PluginID, AEGP_StreamRefH streamH, A_Boolean, A_char* nameZ) {
        return Run("AEGP_GetStreamName", [&]() -> PF_Err {
            // The stream reference is checked first, so a bad handle fails before the nameZ check.
            const ParamStream& param = ParamOf(ParamRef(streamH, "AEGP_GetStreamName"));
            if (nameZ == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            // Longer names are cut to AEGP_MAX_STREAM_NAME_SIZE - 1 characters.
            const std::size_t length =
                std::min<std::size_t>(param.name.size(), AEGP_MAX_STREAM_NAME_SIZE - 1);
            std::memcpy(nameZ, param.name.data(), length);
            nameZ[length] = '\0';
            return PF_Err_NONE;
        });
    }

    // --- Dynamic Stream
    static PF_Err GetNewParentStreamRef(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_StreamRefH* parentPH) {
        // A parameter's parent is its effect's group, and a group's parent is the layer's effect
        // group. LayerEffects has no parent. Each call makes a new reference to dispose.
        return Run("AEGP_GetNewParentStreamRef", [&]() -> PF_Err {
            StreamRef* stream = S().StreamOf(streamH, "AEGP_GetNewParentStreamRef");
            if (stream == nullptr || stream->kind == Kind::LayerEffects) return PF_Err_BAD_CALLBACK_PARAM;
            const Kind parent = stream->kind == Kind::EffectParam ? Kind::EffectGroup : Kind::LayerEffects;
            *parentPH = S().NewStreamRef({parent, stream->effect, stream->layer, -1});
            return PF_Err_NONE;
        });
    }
    // For a parameter, the result is its parameter index; for an effect group, it is the effect's
    // position as found by Project::IndexOf.
    static PF_Err GetStreamIndexInParent(AEGP_StreamRefH streamH, A_long* indexPL) {
        return Run("AEGP_GetStreamIndexInParent", [&]() -> PF_Err {
            StreamRef* stream = S().StreamOf(streamH, "AEGP_GetStreamIndexInParent");
            if (stream == nullptr || stream->kind == Kind::LayerEffects) return PF_Err_BAD_CALLBACK_PARAM;
            *indexPL = stream->kind == Kind::EffectParam ? stream->index : Project::IndexOf(*stream->effect);
            return PF_Err_NONE;
        });
    }

    static PF_Err GetDynamicStreamFlags(AEGP_StreamRefH streamH, AEGP_DynStreamFlags* flagsP) {
        return Run("AEGP_GetDynamicStreamFlags", [&]() -> PF_Err {
            // Only parameter streams carry flags; groups are refused by ParamRef.
            const ParamStream& param = ParamOf(ParamRef(streamH, "AEGP_GetDynamicStreamFlags"));
            if (flagsP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *flagsP = param.flags;
            return PF_Err_NONE;
        });
    }
    // Only the hidden, disabled and active-eyeball flags may change. The change is journaled only
    // when undoable is set; set adds the bit and clear removes it.
    static PF_Err SetDynamicStreamFlag(AEGP_StreamRefH streamH, AEGP_DynStreamFlags flag, A_Boolean undoable,
                                       A_Boolean set) {
        return Run("AEGP_SetDynamicStreamFlag", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_SetDynamicStreamFlag");
            if (flag != AEGP_DynStreamFlag_HIDDEN && flag != AEGP_DynStreamFlag_DISABLED &&
                flag != AEGP_DynStreamFlag_ACTIVE_EYEBALL)
                return PF_Err_BAD_CALLBACK_PARAM;
            if (undoable) S().Journal(*stream.effect, stream.index);
            ParamStream& param = ParamOf(stream);
            param.flags = set ? (param.flags | flag) : (param.flags & ~flag);
            return PF_Err_NONE;
        });
    }
    // Names of AEGP_MAX_STREAM_NAME_SIZE characters or more are refused rather than cut, unlike
    // GetStreamName, which cuts on the way out.
    static PF_Err SetStreamName(AEGP_StreamRefH streamH, const A_char* nameZ) {
        return Run("AEGP_SetStreamName", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_SetStreamName");
            if (nameZ == nullptr || std::strlen(nameZ) >= AEGP_MAX_STREAM_NAME_SIZE)
                return PF_Err_BAD_CALLBACK_PARAM;
            S().Journal(*stream.effect, stream.index);
            ParamOf(stream).name = nameZ;
            return PF_Err_NONE;
        });
    }

    // --- Keyframe
    static PF_Err GetStreamNumKFs(AEGP_StreamRefH streamH, A_long* countPL) {
        // Group streams report kNoKeyframeData (-1) rather than an error.
        return Run("AEGP_GetStreamNumKFs", [&]() -> PF_Err {
            StreamRef* stream = S().StreamOf(streamH, "AEGP_GetStreamNumKFs");
            if (stream == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *countPL = stream->kind != Kind::EffectParam
                           ? kNoKeyframeData
                           : static_cast<A_long>(ParamOf(*stream).keyframes.size());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetKeyframeTime(AEGP_StreamRefH streamH, AEGP_KeyframeIndex index, AEGP_LTimeMode,
                                  A_Time* timePT) {
        return Run("AEGP_GetKeyframeTime", [&]() -> PF_Err {
            // The key time is handed back exactly as stored, with the time mode argument ignored.
            const Keyframe& key = KeyOf(ParamOf(ParamRef(streamH, "AEGP_GetKeyframeTime")), index);
            if (timePT == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *timePT = key.time;
            return PF_Err_NONE;
        });
    }
    // Keyframes stay sorted by time. With keys at 0 s and 2 s, inserting at 1 s lands at position
    // 1; inserting at exactly 2 s returns index 1 and changes nothing, not even the journal.
    static PF_Err InsertKeyframe(AEGP_StreamRefH streamH, AEGP_LTimeMode, const A_Time* timePT,
                                 AEGP_KeyframeIndex* indexP) {
        return Run("AEGP_InsertKeyframe", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_InsertKeyframe");
            if (timePT == nullptr || timePT->scale == 0 || indexP == nullptr)
                return PF_Err_BAD_CALLBACK_PARAM;
            ParamStream& param = ParamOf(stream);
            auto at = param.keyframes.begin();
            while (at != param.keyframes.end() && CompareTimes(at->time, *timePT) < 0) ++at;
            if (at != param.keyframes.end() && CompareTimes(at->time, *timePT) == 0) {
                *indexP = static_cast<AEGP_KeyframeIndex>(at - param.keyframes.begin());
                return PF_Err_NONE;
            }
            // The new key takes the value the stream has at that time, with linear interpolation
            // in and out, so the stream's curve is unchanged by the insert.
            Keyframe key{*timePT, param.ValueAt(static_cast<double>(timePT->value) / timePT->scale), nullptr,
                         AEGP_KeyInterp_LINEAR, AEGP_KeyInterp_LINEAR};
            if (IsArb(param)) {
                // For arbitrary data, the key holds its own copy of the value at that time; if
                // that fails, nothing has been journaled or inserted.
                if (PF_Err err = S().ArbValueAt(*stream.effect, param, *timePT, &key.arb)) return err;
            }
            // The position is kept as an offset and used both for the insert and for the index
            // handed back.
            const auto position = at - param.keyframes.begin();
            S().Journal(*stream.effect, stream.index);
            param.keyframes.insert(param.keyframes.begin() + position, key);
            *indexP = static_cast<AEGP_KeyframeIndex>(position);
            return PF_Err_NONE;
        });
    }
    static PF_Err DeleteKeyframe(AEGP_StreamRefH streamH, AEGP_KeyframeIndex index) {
        return Run("AEGP_DeleteKeyframe", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_DeleteKeyframe");
            ParamStream& param = ParamOf(stream);
            // The index is checked before Journal, so a bad index throws without leaving a
            // snapshot.
            KeyOf(param, index);
            S().Journal(*stream.effect, stream.index);
            // The key's arbitrary-data handle, if any, is freed before the key itself is erased.
            S().DisposeArb(*stream.effect, param.def, KeyOf(param, index).arb);
            param.keyframes.erase(param.keyframes.begin() + index);
            ++stream.effect->frameCacheDrops;
            return PF_Err_NONE;
        });
    }
    static PF_Err GetNewKeyframeValue(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_KeyframeIndex index,
                                      AEGP_StreamValue2* valueP) {
        return Run("AEGP_GetNewKeyframeValue", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_GetNewKeyframeValue");
            ParamStream& param = ParamOf(stream);
            // The index is checked before valueP, so a bad index fails first with INVALID_INDEX.
            const Keyframe& key = KeyOf(param, index);
            if (valueP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            AEGP_StreamValue2 value{};
            value.streamH = streamH;
            if (IsArb(param)) {
                // The keyframe keeps its value: the caller receives a copy it must dispose.
                value.val.arbH = S().CopyArb(*stream.effect, param.def, key.arb);
                if (value.val.arbH == nullptr) return PF_Err_OUT_OF_MEMORY;
            } else {
                value.val.one_d = key.value;
            }
            *valueP = value;
            HandOut(stream, valueP);
            return PF_Err_NONE;
        });
    }
    static PF_Err SetKeyframeValue(AEGP_StreamRefH streamH, AEGP_KeyframeIndex index,
                                   const AEGP_StreamValue2* valueP) {
        return Run("AEGP_SetKeyframeValue", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_SetKeyframeValue");
            ParamStream& param = ParamOf(stream);
            // The index is checked first; the copy is made before Journal, so a failed copy leaves
            // no snapshot.
            KeyOf(param, index);
            if (valueP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            PF_Handle copy =
                IsArb(param) ? S().CopyArb(*stream.effect, param.def, valueP->val.arbH) : nullptr;
            if (IsArb(param) && copy == nullptr) return PF_Err_OUT_OF_MEMORY;
            S().Journal(*stream.effect, stream.index);
            // The key is looked up again after Journal rather than reused from the check above.
            Keyframe& key = KeyOf(param, index);
            if (!IsArb(param)) {
                // As for static values, a drop is counted only when the number actually changes.
                if (key.value != valueP->val.one_d) ++stream.effect->frameCacheDrops;
                key.value = valueP->val.one_d;
                return PF_Err_NONE;
            }
            PF_Handle old = key.arb;
            key.arb = copy;
            // The old and new handles are compared before the old one is freed.
            S().DropFramesIfChanged(*stream.effect, param.def, old, copy);
            S().DisposeArb(*stream.effect, param.def, old);
            return PF_Err_NONE;
        });
    }
    static PF_Err GetKeyframeInterpolation(AEGP_StreamRefH streamH, AEGP_KeyframeIndex index,
                                           AEGP_KeyframeInterpolationType* inP,
                                           AEGP_KeyframeInterpolationType* outP) {
        return Run("AEGP_GetKeyframeInterpolation", [&]() -> PF_Err {
            // Either output may be null and is then left unwritten.
            const Keyframe& key = KeyOf(ParamOf(ParamRef(streamH, "AEGP_GetKeyframeInterpolation")), index);
            if (inP != nullptr) *inP = key.inInterp;
            if (outP != nullptr) *outP = key.outInterp;
            return PF_Err_NONE;
        });
    }
    static bool KnownInterpolation(AEGP_KeyframeInterpolationType type) {
        // A range check: any value from AEGP_KeyInterp_NONE through AEGP_KeyInterp_HOLD is
        // accepted.
        return type >= AEGP_KeyInterp_NONE && type <= AEGP_KeyInterp_HOLD;
    }
    static PF_Err SetKeyframeInterpolation(AEGP_StreamRefH streamH, AEGP_KeyframeIndex index,
                                           AEGP_KeyframeInterpolationType in,
                                           AEGP_KeyframeInterpolationType out) {
        return Run("AEGP_SetKeyframeInterpolation", [&]() -> PF_Err {
            StreamRef& stream = ParamRef(streamH, "AEGP_SetKeyframeInterpolation");
            // The index is checked before the types, so a bad index gives INVALID_INDEX.
            KeyOf(ParamOf(stream), index);
            if (!KnownInterpolation(in) || !KnownInterpolation(out)) return PF_Err_BAD_CALLBACK_PARAM;
            S().Journal(*stream.effect, stream.index);
            Keyframe& key = KeyOf(ParamOf(stream), index);
            key.inInterp = in;
            key.outInterp = out;
            // Any interpolation set counts as a frame cache drop, even one that repeats the
            // current types.
            ++stream.effect->frameCacheDrops;
            return PF_Err_NONE;
        });
    }

    // --- Utility: undo groups
    static PF_Err StartUndoGroup(const A_char* name) {
        // Through Run, so a failure can be injected under the name AEGP_StartUndoGroup.
        return Run("AEGP_StartUndoGroup", [&]() { return S().StartUndoGroup(name); });
    }
    static PF_Err EndUndoGroup() {
        // As with start, a failure can be injected under the name AEGP_EndUndoGroup.
        return Run("AEGP_EndUndoGroup", [&]() { return S().EndUndoGroup(); });
    }
};

// Throws logic_error while another instance lives. Each suite record is then filled with its
// function pointers in slot order, and the records are registered with the registry.
ProjectSuites::ProjectSuites(Project& project, SuiteRegistry& registry) : m_project(project) {
    if (activeSuites != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeSuites = this;
    using F = ProjectSuiteFunctions;
    // The order of each list below must follow the slot order of its suite record.
    m_pfInterface = {F::GetEffectLayer, F::GetNewEffectForEffect};
    // Four slots, in the record's order.
    m_proj = {F::GetNumProjects, F::GetProjectByIndex, F::GetProjectRootFolder, F::GetProjectName};
    // The dimensions slot stays null here.
    m_item = {F::GetFirstProjItem,
              F::GetNextProjItem,
              F::GetItemType,
              F::GetItemID,
              nullptr /* dimensions: the geometry suites */,
              F::GetItemName,
              F::GetItemParentFolder,
              F::CreateNewFolder,
              F::DeleteItem};
    // Two slots: item to comp, and comp to item.
    m_comp = {F::GetCompFromItem, F::GetItemFromComp};
    // The first eight layer slots, in the record's order.
    m_layer = {F::GetCompNumLayers,   F::GetCompLayerByIndex, F::GetLayerIndex,      F::GetLayerSourceItem,
               F::GetLayerParentComp, F::GetLayerID,          F::GetLayerObjectType, F::GetLayerFlags};
    // Set by name, outside the positional list above.
    m_layer.AEGP_GetLayerName = F::GetLayerName;
    // Seven effect slots, in the record's order.
    m_effect = {F::GetLayerNumEffects, F::GetLayerEffectByIndex, F::GetInstalledKeyFromLayerEffect,
                F::EffectCallGeneric,  F::DisposeEffect,         F::GetEffectParamUnionByIndex,
                F::GetEffectMatchName};
    // Seven stream slots, in the record's order.
    m_stream = {F::GetEffectNumParamStreams,
                F::GetNewEffectStreamByIndex,
                F::DisposeStream,
                F::GetNewStreamValue,
                F::DisposeStreamValue,
                F::SetStreamValue,
                F::GetStreamName};
    // Five dynamic stream slots, in the record's order.
    m_dynamicStream = {F::GetNewParentStreamRef, F::GetStreamIndexInParent, F::GetDynamicStreamFlags,
                       F::SetDynamicStreamFlag, F::SetStreamName};
    // Eight keyframe slots, in the record's order.
    m_keyframe = {F::GetStreamNumKFs,          F::GetKeyframeTime,         F::InsertKeyframe,
                  F::DeleteKeyframe,           F::GetNewKeyframeValue,     F::SetKeyframeValue,
                  F::GetKeyframeInterpolation, F::SetKeyframeInterpolation};
    // Called with the same registry before any of the records above is registered.
    InstallGeometry(registry);
    // Each record is registered here through its address.
    registry.Register(&m_pfInterface);
    registry.Register(&m_proj);
    registry.Register(&m_item);
    registry.Register(&m_comp);
    registry.Register(&m_layer);
    registry.Register(&m_effect);
    // The same m_stream record serves the stream suite here and the version 7 entry below.
    registry.Register(&m_stream);
    // Version 7 has the same slots here: one record serves both.
    registry.Register(AEGP_StreamSuite7::kName, AEGP_StreamSuite7::kVersion, &m_stream);
    // The last two records follow.
    registry.Register(&m_dynamicStream);
    registry.Register(&m_keyframe);
}

// Writes only the two undo slots; every other slot of the utility suite is left as the caller set
// it.
void ProjectSuites::FillUndoSlots(AEGP_UtilitySuite6& utility) {
    // Both slots go through Run, so failures can be injected for them.
    utility.AEGP_StartUndoGroup = ProjectSuiteFunctions::StartUndoGroup;
    utility.AEGP_EndUndoGroup = ProjectSuiteFunctions::EndUndoGroup;
}

// Frees every reference the plug-in never disposed, then clears activeSuites so a new instance can
// be made.
ProjectSuites::~ProjectSuites() {
    for (EffectRef* ref : m_effectRefs) delete ref;
    for (StreamRef* ref : m_streamRefs) delete ref;
    activeSuites = nullptr;
}

// Called with the lock held. succeedingCalls lets that many calls pass before the failure starts:
// with 2, calls one and two succeed, and every later call returns err until ClearFailures.
PF_Err ProjectSuites::Injected(const char* function) {
    const auto found = m_failures.find(function);
    if (found == m_failures.end()) return PF_Err_NONE;
    Failure& failure = found->second;
    if (failure.succeedingCalls == 0) return failure.err;
    --failure.succeedingCalls;
    return PF_Err_NONE;
}

// Replaces any earlier setting for the same function name.
void ProjectSuites::FailFunction(const std::string& function, PF_Err err, long succeedingCalls) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_failures[function] = {err, succeedingCalls};
}

// Clears all injected failures at once, under the lock.
void ProjectSuites::ClearFailures() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_failures.clear();
}

// Violations are recorded, not thrown; the caller still gets its error code, and Violations
// returns a copy of the list.
void ProjectSuites::Violation(const std::string& text) const {
    m_violations.push_back(text);
}

// Null yields null without a violation; a non-null pointer the project does not contain is
// recorded as a violation.
EffectInstance* ProjectSuites::InstanceOf(PF_ProgPtr effect_ref) const {
    auto* effect = reinterpret_cast<EffectInstance*>(effect_ref);
    if (effect == nullptr) return nullptr;
    if (m_project.Contains(effect)) return effect;
    Violation("an effect_ref that names no effect instance of the project");
    return nullptr;
}

// The record stays in a unique_ptr until it is in the set, so it is freed if the insert throws;
// release then hands ownership to the handle.
AEGP_EffectRefH ProjectSuites::NewEffectRef(EffectInstance* effect) {
    auto ref = std::make_unique<EffectRef>(EffectRef{effect});
    m_effectRefs.insert(ref.get());
    return AsHandle<AEGP_EffectRefH>(ref.release());
}

// Null yields null quietly; an unknown or already-disposed handle is recorded as a violation and
// never dereferenced.
EffectInstance* ProjectSuites::EffectOf(AEGP_EffectRefH handle, const char* function) {
    if (handle == nullptr) return nullptr;
    auto* ref = reinterpret_cast<EffectRef*>(handle);
    if (m_effectRefs.count(ref) != 0) return ref->effect;
    Violation(std::string(function) + " with an effect reference the host does not hold");
    return nullptr;
}

// A second dispose of the same handle fails here with a violation, because the first removed it
// from the set.
PF_Err ProjectSuites::DisposeEffectRef(AEGP_EffectRefH handle) {
    if (EffectOf(handle, "AEGP_DisposeEffect") == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto* ref = reinterpret_cast<EffectRef*>(handle);
    m_effectRefs.erase(ref);
    delete ref;
    return PF_Err_NONE;
}

// As with NewEffectRef, ownership passes from the unique_ptr to the handle only after the insert.
AEGP_StreamRefH ProjectSuites::NewStreamRef(const StreamRef& stream) {
    auto ref = std::make_unique<StreamRef>(stream);
    m_streamRefs.insert(ref.get());
    return AsHandle<AEGP_StreamRefH>(ref.release());
}

// Same membership check as EffectOf, for stream references.
ProjectSuites::StreamRef* ProjectSuites::StreamOf(AEGP_StreamRefH handle, const char* function) {
    if (handle == nullptr) return nullptr;
    auto* ref = reinterpret_cast<StreamRef*>(handle);
    if (m_streamRefs.count(ref) != 0) return ref;
    Violation(std::string(function) + " with a stream reference the host does not hold");
    return nullptr;
}

// Unknown handles fail with a violation from StreamOf.
PF_Err ProjectSuites::DisposeStreamRef(AEGP_StreamRefH handle) {
    StreamRef* ref = StreamOf(handle, "AEGP_DisposeStream");
    if (ref == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    m_streamRefs.erase(ref);
    delete ref;
    return PF_Err_NONE;
}

// A null value, no copy callback, or a failing callback all give null, which every caller treats
// as out of memory.
PF_Handle ProjectSuites::CopyArb(EffectInstance& effect, const PF_ParamDef& def, PF_Handle value) {
    PF_Handle copy = nullptr;
    if (value == nullptr || !m_arb.copy || m_arb.copy(effect, def, value, &copy) != PF_Err_NONE)
        return nullptr;
    return copy;
}

// The handle is reset through the reference even when no dispose callback is set, so the caller
// never keeps a freed handle.
void ProjectSuites::DisposeArb(EffectInstance& effect, const PF_ParamDef& def, PF_Handle& value) {
    if (value != nullptr && m_arb.dispose) m_arb.dispose(effect, def, value);
    value = nullptr;
}

// Frees the static value and every keyframe's value, for arbitrary-data streams only.
void ProjectSuites::DisposeStreamArbs(EffectInstance& effect, ParamStream& stream) {
    if (stream.def.param_type != PF_Param_ARBITRARY_DATA) return;
    DisposeArb(effect, stream.def, stream.def.u.arb_d.value);
    for (Keyframe& key : stream.keyframes) DisposeArb(effect, stream.def, key.arb);
}

// *out is null unless a value was made. With no keyframes, the result is a copy of the static
// value.
PF_Err ProjectSuites::ArbValueAt(EffectInstance& effect, ParamStream& stream, const A_Time& time,
                                 PF_Handle* out) {
    *out = nullptr;
    if (stream.keyframes.empty()) {
        *out = CopyArb(effect, stream.def, stream.def.u.arb_d.value);
        return *out != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
    }
    const KeyframeSpan span = stream.SpanAt(time);
    PF_Handle left = stream.keyframes[static_cast<std::size_t>(span.left)].arb;
    // When SpanAt reports no right keyframe, the left keyframe's value is copied unchanged.
    if (span.right < 0) {
        *out = CopyArb(effect, stream.def, left);
        return *out != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
    }
    // Values between keyframes come from the effect's interpolation.
    if (!m_arb.interpolate) return PF_Err_BAD_CALLBACK_PARAM;
    PF_Handle right = stream.keyframes[static_cast<std::size_t>(span.right)].arb;
    // amount comes from SpanAt and tells the effect how far between the two keyframes the time
    // lies.
    return m_arb.interpolate(effect, stream.def, left, right, span.amount, out);
}

// A null before value, a missing compare callback, or a failing compare all count as a change.
void ProjectSuites::DropFramesIfChanged(EffectInstance& effect, const PF_ParamDef& def, PF_Handle before,
                                        PF_Handle after) {
    A_long result = 0;
    const bool compared = before != nullptr && m_arb.compare &&
                          m_arb.compare(effect, def, before, after, &result) == PF_Err_NONE;
    // The comparison's "equal" is 0; anything else, or no comparison, counts as a change.
    if (!compared || result != 0) ++effect.frameCacheDrops;
}

// Does nothing outside an undo group. The first change after a named outermost group starts opens
// a new step; later changes join the last step.
void ProjectSuites::Journal(EffectInstance& effect, A_long index) {
    if (m_undoDepth == 0) return;
    // When no step exists yet, an anonymous group also opens one, named after the last outermost
    // group name.
    if (m_journalOfEarlierGroup || m_undoSteps.empty()) m_undoSteps.push_back({m_outermostGroupName, {}});
    m_journalOfEarlierGroup = false;
    std::vector<StreamSnapshot>& step = m_undoSteps.back().streams;
    // Only a stream's first change in a step is kept. If a group changes parameter 2 twice, one
    // snapshot holds the value before both changes.
    for (const StreamSnapshot& kept : step) {
        if (kept.effect == &effect && kept.index == index) return;
    }
    StreamSnapshot snapshot{&effect, index, effect.params[static_cast<std::size_t>(index)]};
    ParamStream& copy = snapshot.stream;
    // The snapshot gets its own copies of every arbitrary-data handle, so later changes or frees
    // of the live stream leave it intact.
    if (copy.def.param_type == PF_Param_ARBITRARY_DATA) {
        copy.def.u.arb_d.value = CopyArb(effect, copy.def, copy.def.u.arb_d.value);
        for (Keyframe& key : copy.keyframes) key.arb = CopyArb(effect, copy.def, key.arb);
    }
    step.push_back(std::move(snapshot));
}

// A null name is refused. Every group, nested or not, is recorded with its depth and the current
// call serial, or 0 outside an effect call.
PF_Err ProjectSuites::StartUndoGroup(const char* name) {
    if (name == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // A new outermost group becomes the step that undo reverts once it changes something: a group that
    // changes nothing leaves no step, and an anonymous group ("") is no step of its own: its changes join
    // the step before (the effect's bookkeeping after a stroke is undone with the stroke).
    if (m_undoDepth == 0 && name[0] != '\0') {
        m_journalOfEarlierGroup = true;
        m_outermostGroupName = name;
    }
    ++m_undoDepth;
    // These records stay after the group ends; UndoGroups returns them all.
    m_undoGroups.push_back({name, m_undoDepth, callDepth > 0 ? currentCall : 0});
    return PF_Err_NONE;
}

// Only lowers the depth: steps are not closed here, since a new step opens only with the next
// change journaled after a new named group.
PF_Err ProjectSuites::EndUndoGroup() {
    if (m_undoDepth == 0) {
        Violation("AEGP_EndUndoGroup without an open undo group");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    --m_undoDepth;
    return PF_Err_NONE;
}

// Copies are returned under the lock, so callers can read them without holding it.
std::vector<ProjectSuites::UndoGroupRecord> ProjectSuites::UndoGroups() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_undoGroups;
}

std::vector<std::string> ProjectSuites::UndoStepNames() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const UndoStep& step : m_undoSteps) names.push_back(step.name);
    return names;
}

int ProjectSuites::OpenUndoDepth() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_undoDepth;
}

// Refused while any group is open or no step exists.
bool ProjectSuites::Undo() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_undoDepth != 0 || m_undoSteps.empty()) return false;
    std::vector<StreamSnapshot>& step = m_undoSteps.back().streams;
    // Snapshots are written back newest first. Each live stream's arbitrary-data handles are freed
    // before it is overwritten, and each restore counts a frame cache drop.
    for (auto kept = step.rbegin(); kept != step.rend(); ++kept) {
        ParamStream& live = kept->effect->params[static_cast<std::size_t>(kept->index)];
        DisposeStreamArbs(*kept->effect, live);
        live = std::move(kept->stream);
        ++kept->effect->frameCacheDrops;
    }
    m_undoSteps.pop_back();
    // What the effect changes after the undo (in an anonymous group) joins the step now last, as before.
    m_journalOfEarlierGroup = false;
    return true;
}

// Only the outermost call on a thread gets a new serial and records the undo depth it began at.
void ProjectSuites::BeginEffectCall() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (callDepth++ != 0) return;
    currentCall = ++m_callSerial;
    undoDepthAtCall = m_undoDepth;
}

void ProjectSuites::EndEffectCall() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only the outermost end checks. With depth 1 at start and two groups left open, depth is 3: a
    // violation reports 2 groups open and the depth goes back to 1.
    if (--callDepth > 0 || m_undoDepth <= undoDepthAtCall) return;
    Violation("an effect call returned with " + std::to_string(m_undoDepth - undoDepthAtCall) +
              " undo group(s) open");
    m_undoDepth = undoDepthAtCall;
}

// Called for an instance being removed: without this, Undo would write through snapshots that
// point at it.
void ProjectSuites::ForgetInstance(EffectInstance& instance) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (UndoStep& undoStep : m_undoSteps) {
        std::vector<StreamSnapshot>& step = undoStep.streams;
        for (auto kept = step.begin(); kept != step.end();) {
            if (kept->effect != &instance) {
                ++kept;
                continue;
            }
            // Each snapshot's own arbitrary-data copies are freed before it is erased.
            DisposeStreamArbs(instance, kept->stream);
            kept = step.erase(kept);
        }
    }
    // A step that changed only the removed instance has nothing left to revert.
    std::erase_if(m_undoSteps, [](const UndoStep& step) { return step.streams.empty(); });
}

// OutstandingArbValues and the three counts below tell how many handles and values are still held
// when checked.
long ProjectSuites::OutstandingArbValues() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<long>(m_arbValues.size());
}

long ProjectSuites::OutstandingEffectRefs() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<long>(m_effectRefs.size());
}

long ProjectSuites::OutstandingStreamRefs() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<long>(m_streamRefs.size());
}

long ProjectSuites::OutstandingStreamValues() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_streamValues;
}

// Returns a copy of every violation recorded so far, in order.
std::vector<std::string> ProjectSuites::Violations() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_violations;
}

}  // namespace aehost

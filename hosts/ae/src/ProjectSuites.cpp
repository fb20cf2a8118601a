#include "aehost/ProjectSuites.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "aehost/ImportModules.h"
#include "aehost/Utf16Text.h"

namespace aehost {

struct ProjectSuites::EffectRef {
    EffectInstance* effect;
};

struct ProjectSuites::StreamRef {
    enum class Kind { EffectParam, EffectGroup, LayerEffects };
    Kind kind;
    EffectInstance* effect;
    Layer* layer;
    A_long index;  // parameter index for EffectParam
};

namespace {

ProjectSuites* activeSuites = nullptr;

// A stream that is not animatable has no keyframe count.
constexpr A_long kNoKeyframeData = -1;

template <class H, class T>
H AsHandle(T* object) {
    return reinterpret_cast<H>(object);
}
// Inside a suite function's body: a null handle ends the call with an error, as in the host.
template <class T, class H>
T* FromHandle(H handle) {
    if (handle == nullptr) throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
    return reinterpret_cast<T*>(handle);
}

}  // namespace

// The C functions of the suites. Outputs are written only on success, as callers rely on.
struct ProjectSuiteFunctions {
    using StreamRef = ProjectSuites::StreamRef;
    using Kind = StreamRef::Kind;

    static ProjectSuites& S() { return *activeSuites; }
    static std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(S().m_mutex); }
    // Runs a suite function's body under the lock, unless a failure was injected for it.
    template <class Body>
    static PF_Err Run(const char* function, Body body) {
        auto lock = Lock();
        if (PF_Err err = S().Injected(function)) return err;
        try {
            return body();
        } catch (int err) {
            return err;
        }
    }

    // --- PF Interface
    static PF_Err GetEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH) {
        return Run("AEGP_GetEffectLayer", [&]() -> PF_Err {
            EffectInstance* effect = S().InstanceOf(effect_ref);
            if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *layerPH = AsHandle<AEGP_LayerH>(effect->layer);
            return PF_Err_NONE;
        });
    }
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
        return PF_Err_NONE;
    }
    static PF_Err GetProjectByIndex(A_long index, AEGP_ProjectH* projPH) {
        return Run("AEGP_GetProjectByIndex", [&]() -> PF_Err {
            if (index != 0) return PF_Err_INVALID_INDEX;
            *projPH = AsHandle<AEGP_ProjectH>(&S().m_project);
            return PF_Err_NONE;
        });
    }

    static PF_Err GetProjectRootFolder(AEGP_ProjectH projH, AEGP_ItemH* rootPH) {
        return Run("AEGP_GetProjectRootFolder", [&]() -> PF_Err {
            *rootPH = AsHandle<AEGP_ItemH>(&FromHandle<Project>(projH)->Root());
            return PF_Err_NONE;
        });
    }

    // --- Item
    static const std::vector<std::unique_ptr<Item>>& Items(AEGP_ProjectH projH) {
        return FromHandle<Project>(projH)->Items();
    }
    static PF_Err GetFirstProjItem(AEGP_ProjectH projH, AEGP_ItemH* itemPH) {
        return Run("AEGP_GetFirstProjItem", [&]() -> PF_Err {
            const auto& items = Items(projH);
            *itemPH = items.empty() ? nullptr : AsHandle<AEGP_ItemH>(items.front().get());
            return PF_Err_NONE;
        });
    }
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

    static PF_Err GetItemName(AEGP_PluginID, AEGP_ItemH itemH, AEGP_MemHandle* namePH) {
        return Run("AEGP_GetItemName", [&]() -> PF_Err {
            if (namePH == nullptr || S().m_memory == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *namePH = NewUtf16Handle(*S().m_memory, FromHandle<Item>(itemH)->name);
            return *namePH != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
        });
    }
    static PF_Err GetItemParentFolder(AEGP_ItemH itemH, AEGP_ItemH* parentPH) {
        return Run("AEGP_GetItemParentFolder", [&]() -> PF_Err {
            Item* parent = FromHandle<Item>(itemH)->parent;
            *parentPH = AsHandle<AEGP_ItemH>(parent != nullptr ? parent : &S().m_project.Root());
            return PF_Err_NONE;
        });
    }
    static PF_Err CreateNewFolder(const A_UTF16Char* nameZ, AEGP_ItemH parentH0, AEGP_ItemH* folderPH) {
        return Run("AEGP_CreateNewFolder", [&]() -> PF_Err {
            if (nameZ == nullptr || folderPH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            auto* parent = reinterpret_cast<Item*>(parentH0);
            if (parent != nullptr && parent->type != AEGP_ItemType_FOLDER) return PF_Err_BAD_CALLBACK_PARAM;
            *folderPH = AsHandle<AEGP_ItemH>(&S().m_project.AddFolder(ToUtf8(Utf16View(nameZ)), parent));
            return PF_Err_NONE;
        });
    }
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
        return Run("AEGP_GetCompNumLayers", [&]() -> PF_Err {
            *countPL = static_cast<A_long>(FromHandle<Comp>(compH)->layers.size());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetCompLayerByIndex(AEGP_CompH compH, A_long index, AEGP_LayerH* layerPH) {
        return Run("AEGP_GetCompLayerByIndex", [&]() -> PF_Err {
            const auto& layers = FromHandle<Comp>(compH)->layers;
            if (index < 0 || index >= static_cast<A_long>(layers.size())) return PF_Err_INVALID_INDEX;
            *layerPH = AsHandle<AEGP_LayerH>(layers[static_cast<std::size_t>(index)].get());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetLayerIndex(AEGP_LayerH layerH, A_long* indexPL) {
        return Run("AEGP_GetLayerIndex", [&]() -> PF_Err {
            *indexPL = Project::IndexOf(*FromHandle<Layer>(layerH));
            return PF_Err_NONE;
        });
    }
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
    static PF_Err GetLayerID(AEGP_LayerH layerH, AEGP_LayerIDVal* idP) {
        return Run("AEGP_GetLayerID", [&]() -> PF_Err {
            *idP = FromHandle<Layer>(layerH)->id;
            return PF_Err_NONE;
        });
    }

    static PF_Err GetLayerObjectType(AEGP_LayerH layerH, AEGP_ObjectType* typeP) {
        return Run("AEGP_GetLayerObjectType", [&]() -> PF_Err {
            *typeP = FromHandle<Layer>(layerH)->objectType;
            return PF_Err_NONE;
        });
    }

    // --- Effect
    static PF_Err GetLayerNumEffects(AEGP_LayerH layerH, A_long* countPL) {
        return Run("AEGP_GetLayerNumEffects", [&]() -> PF_Err {
            *countPL = static_cast<A_long>(FromHandle<Layer>(layerH)->effects.size());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetLayerEffectByIndex(AEGP_PluginID, AEGP_LayerH layerH, AEGP_EffectIndex index,
                                        AEGP_EffectRefH* effectPH) {
        return Run("AEGP_GetLayerEffectByIndex", [&]() -> PF_Err {
            const auto& effects = FromHandle<Layer>(layerH)->effects;
            if (index < 0 || index >= static_cast<A_long>(effects.size())) return PF_Err_INVALID_INDEX;
            *effectPH = S().NewEffectRef(effects[static_cast<std::size_t>(index)].get());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetInstalledKeyFromLayerEffect(AEGP_EffectRefH effectH, AEGP_InstalledEffectKey* keyP) {
        auto lock = Lock();
        EffectInstance* effect = S().EffectOf(effectH, "AEGP_GetInstalledKeyFromLayerEffect");
        if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *keyP = effect->installedKey;
        return PF_Err_NONE;
    }
    // The effect runs without the suites' lock, as it may call back into them from other threads.
    static PF_Err EffectCallGeneric(AEGP_PluginID, AEGP_EffectRefH effectH, const A_Time*, PF_Cmd cmd,
                                    void* extra) {
        EffectInstance* effect = nullptr;
        {
            auto lock = Lock();
            if (PF_Err err = S().Injected("AEGP_EffectCallGeneric")) return err;
            effect = S().EffectOf(effectH, "AEGP_EffectCallGeneric");
        }
        if (effect == nullptr || !S().m_effectCaller) return PF_Err_BAD_CALLBACK_PARAM;
        return S().m_effectCaller(*effect, cmd, extra);
    }
    static PF_Err DisposeEffect(AEGP_EffectRefH effectH) {
        auto lock = Lock();
        return S().DisposeEffectRef(effectH);
    }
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

    // --- Stream
    static PF_Err GetEffectNumParamStreams(AEGP_EffectRefH effectH, A_long* countPL) {
        auto lock = Lock();
        EffectInstance* effect = S().EffectOf(effectH, "AEGP_GetEffectNumParamStreams");
        if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *countPL = static_cast<A_long>(effect->params.size());
        return PF_Err_NONE;
    }
    static PF_Err GetNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effectH, PF_ParamIndex index,
                                            AEGP_StreamRefH* streamPH) {
        return Run("AEGP_GetNewEffectStreamByIndex", [&]() -> PF_Err {
            EffectInstance* effect = S().EffectOf(effectH, "AEGP_GetNewEffectStreamByIndex");
            if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            if (index < 0 || index >= static_cast<A_long>(effect->params.size())) return PF_Err_INVALID_INDEX;
            *streamPH = S().NewStreamRef({Kind::EffectParam, effect, effect->layer, index});
            return PF_Err_NONE;
        });
    }
    static PF_Err DisposeStream(AEGP_StreamRefH streamH) {
        auto lock = Lock();
        return S().DisposeStreamRef(streamH);
    }
    static PF_Err GetNewStreamValue(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_LTimeMode,
                                    const A_Time* timeP, A_Boolean, AEGP_StreamValue2* valueP) {
        return Run("AEGP_GetNewStreamValue", [&]() -> PF_Err {
            StreamRef* stream = S().StreamOf(streamH, "AEGP_GetNewStreamValue");
            if (stream == nullptr || timeP == nullptr || timeP->scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
            if (stream->kind != Kind::EffectParam) return PF_Err_BAD_CALLBACK_PARAM;
            const ParamStream& param = stream->effect->params[static_cast<std::size_t>(stream->index)];
            *valueP = AEGP_StreamValue2{};
            valueP->streamH = streamH;
            valueP->val.one_d = param.ValueAt(static_cast<double>(timeP->value) / timeP->scale);
            // An arbitrary-data value is shown, not copied: the stream keeps owning its handle.
            if (param.def.param_type == PF_Param_ARBITRARY_DATA) valueP->val.arbH = param.def.u.arb_d.value;
            ++S().m_streamValues;
            return PF_Err_NONE;
        });
    }
    static PF_Err DisposeStreamValue(AEGP_StreamValue2* valueP) {
        auto lock = Lock();
        if (valueP == nullptr || S().m_streamValues == 0) {
            S().Violation("AEGP_DisposeStreamValue of a value the host did not hand out");
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        --S().m_streamValues;
        return PF_Err_NONE;
    }

    // --- Dynamic Stream
    static PF_Err GetNewParentStreamRef(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_StreamRefH* parentPH) {
        return Run("AEGP_GetNewParentStreamRef", [&]() -> PF_Err {
            StreamRef* stream = S().StreamOf(streamH, "AEGP_GetNewParentStreamRef");
            if (stream == nullptr || stream->kind == Kind::LayerEffects) return PF_Err_BAD_CALLBACK_PARAM;
            const Kind parent = stream->kind == Kind::EffectParam ? Kind::EffectGroup : Kind::LayerEffects;
            *parentPH = S().NewStreamRef({parent, stream->effect, stream->layer, -1});
            return PF_Err_NONE;
        });
    }
    static PF_Err GetStreamIndexInParent(AEGP_StreamRefH streamH, A_long* indexPL) {
        return Run("AEGP_GetStreamIndexInParent", [&]() -> PF_Err {
            StreamRef* stream = S().StreamOf(streamH, "AEGP_GetStreamIndexInParent");
            if (stream == nullptr || stream->kind == Kind::LayerEffects) return PF_Err_BAD_CALLBACK_PARAM;
            *indexPL = stream->kind == Kind::EffectParam ? stream->index : Project::IndexOf(*stream->effect);
            return PF_Err_NONE;
        });
    }

    // --- Keyframe
    static PF_Err GetStreamNumKFs(AEGP_StreamRefH streamH, A_long* countPL) {
        return Run("AEGP_GetStreamNumKFs", [&]() -> PF_Err {
            StreamRef* stream = S().StreamOf(streamH, "AEGP_GetStreamNumKFs");
            if (stream == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *countPL =
                stream->kind != Kind::EffectParam
                    ? kNoKeyframeData
                    : static_cast<A_long>(
                          stream->effect->params[static_cast<std::size_t>(stream->index)].keyframes.size());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetNewKeyframeValue(AEGP_PluginID, AEGP_StreamRefH streamH, A_long index,
                                      AEGP_StreamValue2* valueP) {
        return Run("AEGP_GetNewKeyframeValue", [&]() -> PF_Err {
            StreamRef* stream = S().StreamOf(streamH, "AEGP_GetNewKeyframeValue");
            if (stream == nullptr || valueP == nullptr || stream->kind != Kind::EffectParam)
                return PF_Err_BAD_CALLBACK_PARAM;
            const auto& keys = stream->effect->params[static_cast<std::size_t>(stream->index)].keyframes;
            if (index < 0 || index >= static_cast<A_long>(keys.size())) return PF_Err_INVALID_INDEX;
            *valueP = AEGP_StreamValue2{};
            valueP->streamH = streamH;
            valueP->val.one_d = keys[static_cast<std::size_t>(index)].value;
            ++S().m_streamValues;
            return PF_Err_NONE;
        });
    }
};

ProjectSuites::ProjectSuites(Project& project, SuiteRegistry& registry) : m_project(project) {
    if (activeSuites != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeSuites = this;
    using F = ProjectSuiteFunctions;
    m_pfInterface = {F::GetEffectLayer, F::GetNewEffectForEffect};
    m_proj = {F::GetNumProjects, F::GetProjectByIndex, F::GetProjectRootFolder};
    m_item = {F::GetFirstProjItem, F::GetNextProjItem,     F::GetItemType,     F::GetItemID,
              F::GetItemName,      F::GetItemParentFolder, F::CreateNewFolder, F::DeleteItem};
    m_comp = {F::GetCompFromItem, F::GetItemFromComp};
    m_layer = {F::GetCompNumLayers,   F::GetCompLayerByIndex, F::GetLayerIndex,     F::GetLayerSourceItem,
               F::GetLayerParentComp, F::GetLayerID,          F::GetLayerObjectType};
    m_effect = {F::GetLayerNumEffects, F::GetLayerEffectByIndex, F::GetInstalledKeyFromLayerEffect,
                F::EffectCallGeneric,  F::DisposeEffect,         F::GetEffectMatchName};
    m_stream = {F::GetEffectNumParamStreams, F::GetNewEffectStreamByIndex, F::DisposeStream,
                F::GetNewStreamValue, F::DisposeStreamValue};
    m_dynamicStream = {F::GetNewParentStreamRef, F::GetStreamIndexInParent};
    m_keyframe = {F::GetStreamNumKFs, F::GetNewKeyframeValue};
    registry.Register(&m_pfInterface);
    registry.Register(&m_proj);
    registry.Register(&m_item);
    registry.Register(&m_comp);
    registry.Register(&m_layer);
    registry.Register(&m_effect);
    registry.Register(&m_stream);
    registry.Register(&m_dynamicStream);
    registry.Register(&m_keyframe);
}

ProjectSuites::~ProjectSuites() {
    for (EffectRef* ref : m_effectRefs) delete ref;
    for (StreamRef* ref : m_streamRefs) delete ref;
    activeSuites = nullptr;
}

PF_Err ProjectSuites::Injected(const char* function) const {
    const auto found = m_failures.find(function);
    return found == m_failures.end() ? PF_Err_NONE : found->second;
}

void ProjectSuites::FailFunction(const std::string& function, PF_Err err) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_failures[function] = err;
}

void ProjectSuites::ClearFailures() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_failures.clear();
}

void ProjectSuites::Violation(const std::string& text) const {
    m_violations.push_back(text);
}

EffectInstance* ProjectSuites::InstanceOf(PF_ProgPtr effect_ref) const {
    auto* effect = reinterpret_cast<EffectInstance*>(effect_ref);
    if (effect == nullptr) return nullptr;
    if (m_project.Contains(effect)) return effect;
    Violation("an effect_ref that names no effect instance of the project");
    return nullptr;
}

AEGP_EffectRefH ProjectSuites::NewEffectRef(EffectInstance* effect) {
    auto ref = std::make_unique<EffectRef>(EffectRef{effect});
    m_effectRefs.insert(ref.get());
    return AsHandle<AEGP_EffectRefH>(ref.release());
}

EffectInstance* ProjectSuites::EffectOf(AEGP_EffectRefH handle, const char* function) {
    if (handle == nullptr) return nullptr;
    auto* ref = reinterpret_cast<EffectRef*>(handle);
    if (m_effectRefs.count(ref) != 0) return ref->effect;
    Violation(std::string(function) + " with an effect reference the host does not hold");
    return nullptr;
}

PF_Err ProjectSuites::DisposeEffectRef(AEGP_EffectRefH handle) {
    if (EffectOf(handle, "AEGP_DisposeEffect") == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto* ref = reinterpret_cast<EffectRef*>(handle);
    m_effectRefs.erase(ref);
    delete ref;
    return PF_Err_NONE;
}

AEGP_StreamRefH ProjectSuites::NewStreamRef(const StreamRef& stream) {
    auto ref = std::make_unique<StreamRef>(stream);
    m_streamRefs.insert(ref.get());
    return AsHandle<AEGP_StreamRefH>(ref.release());
}

ProjectSuites::StreamRef* ProjectSuites::StreamOf(AEGP_StreamRefH handle, const char* function) {
    if (handle == nullptr) return nullptr;
    auto* ref = reinterpret_cast<StreamRef*>(handle);
    if (m_streamRefs.count(ref) != 0) return ref;
    Violation(std::string(function) + " with a stream reference the host does not hold");
    return nullptr;
}

PF_Err ProjectSuites::DisposeStreamRef(AEGP_StreamRefH handle) {
    StreamRef* ref = StreamOf(handle, "AEGP_DisposeStream");
    if (ref == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    m_streamRefs.erase(ref);
    delete ref;
    return PF_Err_NONE;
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

std::vector<std::string> ProjectSuites::Violations() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_violations;
}

}  // namespace aehost

/*
 * Wraps the host's AEGP suites for finding and holding effects, parameter streams and stream
 * values, and for turning stored identifiers back into live handles. OX_AE_EffectIdentifier
 * records where an effect sits: its layer, layer ID and index, comp and comp item ID, and its
 * index among the layer's effects. The lookup functions resolve such identifiers from IDs and
 * cache the handles they find in the identifier. The Obj classes each own one host reference,
 * release it before taking a new one, and release it quietly in their destructors.
 */
#include "foundation/OXLD_AE_Plugin_utilities.h"

#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OXLD_TextEncoding.h"

namespace {

constexpr AEGP_PluginID kPluginId = 0;
constexpr A_u_long kAETimeScale = 3600;
// The parameter whose stream group tells the effect's position: the first after the input layer.
constexpr PF_ParamIndex kFirstParam = 1;

// Stream references taken while identifying, disposed on every way out.
class ScopedStream {
  public:
    explicit ScopedStream(AEGP_SuiteHandler& suites) : m_suites(suites) {}
    ~ScopedStream() {
        // The stream is disposed only if the host handed one back.
        if (handle != nullptr) m_suites.Get<AEGP_StreamSuite9>().AEGP_DisposeStream(handle);
    }
    ScopedStream(const ScopedStream&) = delete;
    ScopedStream& operator=(const ScopedStream&) = delete;
    AEGP_StreamRefH handle = nullptr;

  private:
    AEGP_SuiteHandler& m_suites;
};

// Destructors cannot report a host that lost its suites; what they release is given back when they can.
template <class Owner>
void ReleaseQuietly(Owner& owner) noexcept {
    try {
        owner.Release();
    } catch (...) {
    }
}

}  // namespace

void OX_AE_EffectIdentifier::GetShallowIdentification(AEGP_EffectRefH effect, AEGP_LayerH layerH,
                                                      SPBasicSuite* basicSuite) {
    layer = layerH;
    // -1 marks an unknown effect index and stays in place if any step below fails.
    effectIndex = -1;
    AEGP_SuiteHandler suites(basicSuite);
    ScopedStream param(suites), group(suites);
    // The chain runs from the first parameter's stream to its parent group, and that group's index
    // in its own parent is the effect's index.
    if (suites.Get<AEGP_StreamSuite9>().AEGP_GetNewEffectStreamByIndex(kPluginId, effect, kFirstParam,
                                                                       &param.handle) != 0) {
        return;
    }
    const AEGP_DynamicStreamSuite5& dynamic = suites.Get<AEGP_DynamicStreamSuite5>();
    if (dynamic.AEGP_GetNewParentStreamRef(kPluginId, param.handle, &group.handle) != 0) return;
    A_long index = -1;
    if (dynamic.AEGP_GetStreamIndexInParent(group.handle, &index) == 0) effectIndex = index;
}

void OX_AE_EffectIdentifier::GetFullIdentification(AEGP_EffectRefH effect, AEGP_LayerH layerH,
                                                   SPBasicSuite* basicSuite) {
    GetShallowIdentification(effect, layerH, basicSuite);
    AEGP_SuiteHandler suites(basicSuite);
    const AEGP_LayerSuite13& layers = suites.Get<AEGP_LayerSuite13>();
    // These calls' results are not checked. The comp item ID is reached in steps: layer, then
    // parent comp, then that comp's item, then the item ID.
    layers.AEGP_GetLayerIndex(layerH, &layerIndex);
    layers.AEGP_GetLayerID(layerH, &layerID);
    layers.AEGP_GetLayerParentComp(layerH, &comp.comp);
    suites.Get<AEGP_CompSuite15>().AEGP_GetItemFromComp(comp.comp, &comp.compItem);
    suites.Get<AEGP_ItemSuite13>().AEGP_GetItemID(comp.compItem, &comp.compItemID);
}

void OX_AE_EffectIdentifier::GetDeepIdentification(AEGP_EffectRefH effect, AEGP_LayerH layerH,
                                                   SPBasicSuite* basicSuite) {
    GetFullIdentification(effect, layerH, basicSuite);
    // Only IDs and indices remain, so any later lookup through OX_GetLayerByIdentifier has to
    // search by them.
    ClearHandles();
}

void OX_AE_EffectIdentifier::ClearHandles() {
    layer = nullptr;
    comp.comp = nullptr;
    comp.compItem = nullptr;
}

bool operator==(const OX_AE_EffectIdentifier& a, const OX_AE_EffectIdentifier& b) {
    // Handles are compared as well as IDs, so identifiers for the same effect differ if one holds
    // handles and the other does not.
    return a.layer == b.layer && a.layerID == b.layerID && a.layerIndex == b.layerIndex &&
           a.comp.comp == b.comp.comp && a.comp.compItem == b.comp.compItem &&
           a.comp.compItemID == b.comp.compItemID && a.effectIndex == b.effectIndex;
}

OX_AE_ValueObj::~OX_AE_ValueObj() {
    ReleaseQuietly(*this);
}

PF_Err OX_AE_ValueObj::Aquire() {
    // A value already held is disposed first; if that fails, no new value is taken.
    if (PF_Err err = Release()) return err;
    AEGP_SuiteHandler suites(basicSuite);
    // The value is read at layer time zero, not at the current time.
    const A_Time layerTimeZero{0, 1};
    const PF_Err err = suites.Get<AEGP_StreamSuite9>().AEGP_GetNewStreamValue(
        kPluginId, stream, AEGP_LTimeMode_LayerTime, &layerTimeZero, false, &value);
    // acquired records ownership, so Release disposes a value at most once.
    acquired = err == PF_Err_NONE;
    return err;
}

PF_Err OX_AE_ValueObj::Release() {
    if (!acquired) return PF_Err_NONE;
    AEGP_SuiteHandler suites(basicSuite);
    const PF_Err err = suites.Get<AEGP_StreamSuite9>().AEGP_DisposeStreamValue(&value);
    acquired = false;
    return err;
}

OX_AE_ParamObj::~OX_AE_ParamObj() {
    ReleaseQuietly(*this);
}

PF_Err OX_AE_ParamObj::Aquire() {
    // Unlike OX_AE_ValueObj::Aquire, an error from Release is ignored here.
    Release();
    AEGP_SuiteHandler suites(basicSuite);
    const PF_Err err = suites.Get<AEGP_StreamSuite9>().AEGP_GetNewEffectStreamByIndex(kPluginId, effect,
                                                                                      paramIndex, &stream);
    // The value object borrows this stream; Release disposes the value before the stream for that
    // reason.
    value.basicSuite = basicSuite;
    value.stream = stream;
    return err;
}

PF_Err OX_AE_ParamObj::Release() {
    PF_Err err = value.Release();
    if (stream != nullptr) {
        AEGP_SuiteHandler suites(basicSuite);
        const PF_Err disposeErr = suites.Get<AEGP_StreamSuite9>().AEGP_DisposeStream(stream);
        // The first error is kept, and a dispose error shows only if the value released cleanly.
        if (err == PF_Err_NONE) err = disposeErr;
        stream = nullptr;
        value.stream = nullptr;
    }
    return err;
}

int OX_AE_ParamObj::GetNumKeyframes() {
    AEGP_SuiteHandler suites(basicSuite);
    A_long count = 0;
    // A failed query reads as zero keyframes.
    if (suites.Get<AEGP_KeyframeSuite4>().AEGP_GetStreamNumKFs(stream, &count) != PF_Err_NONE) return 0;
    return count;
}

OX_AE_EffectObj::~OX_AE_EffectObj() {
    ReleaseQuietly(*this);
}

// A reference held before is disposed first, so that taking a new one never leaks the old.
PF_Err OX_AE_EffectObj::GetCurrent(PF_InData* in_data) {
    Release();
    AEGP_SuiteHandler suites(basicSuite);
    const AEGP_PFInterfaceSuite1& pfInterface = suites.Get<AEGP_PFInterfaceSuite1>();
    // Errors from both calls are ignored, and the method always reports success.
    pfInterface.AEGP_GetNewEffectForEffect(kPluginId, in_data->effect_ref, &effect);
    pfInterface.AEGP_GetEffectLayer(in_data->effect_ref, &identifier.layer);
    return PF_Err_NONE;
}

PF_Err OX_AE_EffectObj::GetFromLayer(AEGP_LayerH layerH, A_long index) {
    Release();
    AEGP_SuiteHandler suites(basicSuite);
    return suites.Get<AEGP_EffectSuite3>().AEGP_GetLayerEffectByIndex(kPluginId, layerH, index, &effect);
}

PF_Err OX_AE_EffectObj::GetByIdentifier() {
    Release();
    AEGP_LayerH layerH = OX_GetLayerByIdentifier(identifier, basicSuite);
    // An identifier that does not resolve leaves no effect held and reports no error.
    if (layerH == nullptr) return PF_Err_NONE;
    return GetFromLayer(layerH, identifier.effectIndex);
}

PF_Err OX_AE_EffectObj::Release() {
    // Without a basic suite, nothing is disposed and the effect handle is kept.
    if (effect == nullptr || basicSuite == nullptr) return PF_Err_NONE;
    AEGP_SuiteHandler suites(basicSuite);
    const PF_Err err = suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect);
    effect = nullptr;
    return err;
}

AEGP_ItemH OX_AE_FindItemByID(A_long itemID, SPBasicSuite* basicSuite) {
    AEGP_SuiteHandler suites(basicSuite);
    AEGP_ProjectH project = nullptr;
    // Only project 0 is searched, item by item in order; the first match is returned, and any
    // suite error ends the search with null.
    if (suites.Get<AEGP_ProjSuite8>().AEGP_GetProjectByIndex(0, &project) != PF_Err_NONE) return nullptr;
    const AEGP_ItemSuite13& items = suites.Get<AEGP_ItemSuite13>();
    AEGP_ItemH item = nullptr;
    if (items.AEGP_GetFirstProjItem(project, &item) != PF_Err_NONE) return nullptr;
    while (item != nullptr) {
        A_long id = -1;
        if (items.AEGP_GetItemID(item, &id) == PF_Err_NONE && id == itemID) return item;
        AEGP_ItemH next = nullptr;
        if (items.AEGP_GetNextProjItem(project, item, &next) != PF_Err_NONE) return nullptr;
        item = next;
    }
    return nullptr;
}

AEGP_LayerH OX_AE_FindLayerByID(AEGP_CompH comp, AEGP_LayerIDVal layerID, A_long* indexOut,
                                SPBasicSuite* basicSuite) {
    AEGP_SuiteHandler suites(basicSuite);
    const AEGP_LayerSuite13& layers = suites.Get<AEGP_LayerSuite13>();
    A_long count = 0;
    if (layers.AEGP_GetCompNumLayers(comp, &count) != PF_Err_NONE) return nullptr;
    // Layers whose lookup fails are skipped; the index found is written out so later lookups can
    // go by index.
    for (A_long index = 0; index < count; ++index) {
        AEGP_LayerH layer = nullptr;
        AEGP_LayerIDVal id = -1;
        if (layers.AEGP_GetCompLayerByIndex(comp, index, &layer) != PF_Err_NONE) continue;
        if (layers.AEGP_GetLayerID(layer, &id) != PF_Err_NONE || id != layerID) continue;
        if (indexOut != nullptr) *indexOut = index;
        return layer;
    }
    return nullptr;
}

AEGP_ItemH OX_GetProjectItemByIdentifier(OX_AE_ProjectItemIdentifier& id, SPBasicSuite* basicSuite) {
    // The handle is looked up only once and then cached in id.
    if (id.item == nullptr) id.item = OX_AE_FindItemByID(id.itemID, basicSuite);
    return id.item;
}

AEGP_CompH OX_GetCompByIdentifier(OX_AE_CompIdentifier& id, SPBasicSuite* basicSuite) {
    // A cached comp is returned at once; otherwise the item is found by ID, the comp is taken from
    // it, and both are cached in id.
    if (id.comp != nullptr) return id.comp;
    if (id.compItem == nullptr) id.compItem = OX_AE_FindItemByID(id.compItemID, basicSuite);
    if (id.compItem == nullptr) return nullptr;
    AEGP_SuiteHandler suites(basicSuite);
    suites.Get<AEGP_CompSuite15>().AEGP_GetCompFromItem(id.compItem, &id.comp);
    return id.comp;
}

AEGP_LayerH OX_GetLayerByIdentifier(OX_AE_LayerIdentifier& id, SPBasicSuite* basicSuite) {
    if (id.layer != nullptr) return id.layer;
    AEGP_CompH comp = OX_GetCompByIdentifier(id.comp, basicSuite);
    if (comp == nullptr) return nullptr;
    // A layerIndex of -1 means unknown, so the layer is searched by ID and its index recorded; any
    // other index is used without checking the ID.
    if (id.layerIndex == -1) return OX_AE_FindLayerByID(comp, id.layerID, &id.layerIndex, basicSuite);
    AEGP_SuiteHandler suites(basicSuite);
    AEGP_LayerH layer = nullptr;
    suites.Get<AEGP_LayerSuite13>().AEGP_GetCompLayerByIndex(comp, id.layerIndex, &layer);
    return layer;
}

OX_AE_EffectIdentifier OX_GetSelfIdentifier(PF_InData* in_data) {
    OX_AE_EffectObj self(in_data->pica_basicP);
    self.GetCurrent(in_data);
    AEGP_LayerH layer = nullptr;
    {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    }
    OX_AE_EffectIdentifier result;
    // self still holds its effect reference here; the deep result keeps no handles, and self
    // releases the reference when it goes out of scope.
    result.GetDeepIdentification(self.effect, layer, in_data->pica_basicP);
    return result;
}

A_Time OX_Time2AETime(double seconds) {
    // The fraction is cut toward zero; for example, 1.5 seconds gives 5400/3600.
    return A_Time{static_cast<A_long>(seconds * kAETimeScale), kAETimeScale};
}

double OX_AETime2Time(const A_Time& time) {
    return static_cast<double>(time.value) / static_cast<double>(static_cast<A_u_long>(time.scale));
}

std::string TakeHostText(AEGP_SuiteHandler& suites, AEGP_MemHandle handle) {
    // This takes ownership of the handle: it is freed even when locking fails, which yields an
    // empty string, and a null handle also yields an empty string.
    if (handle == nullptr) return {};
    const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
    std::string text;
    void* data = nullptr;
    if (memory.AEGP_LockMemHandle(handle, &data) == PF_Err_NONE && data != nullptr) {
        text = OX_UTF16ToUTF8(OX_UTF16View(static_cast<const char16_t*>(data)));
        memory.AEGP_UnlockMemHandle(handle);
    }
    memory.AEGP_FreeMemHandle(handle);
    return text;
}

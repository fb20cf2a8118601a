/*
 * Helpers for one render call. ScopedKeyInfo fills the key info and the current effect when it is
 * built, and on destruction closes the undo group and then disposes the key data. The free
 * functions find an instance's render data through its session block, clear the global
 * skip-flatten flag, and ask the host about the effect's layer: whether it is an adjustment layer,
 * the size of its comp, and whether a stroke by this very instance is in progress.
 */
#include "shell/Tavrin_render_context.h"

#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "shell/TavrinArbHandlers.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_global_access.h"

ScopedKeyInfo::ScopedKeyInfo(PF_InData* in_data, PF_OutData* out_data)
    : m_in(in_data), m_effect(in_data->pica_basicP) {
    FillKeyInfoBasicData(in_data, out_data, m_key);
    m_effect.GetCurrent(in_data);
    m_key.effect = m_effect.effect;
}

ScopedKeyInfo::~ScopedKeyInfo() {
    try {
        // The undo group is closed before the key data is disposed, while the key still holds what
        // EndUndoGroup reads.
        EndUndoGroup(m_key);
    } catch (...) {  // the group was opened through the same suite; closing it never throws
    }
    DisposeKeyInfoBasicData(m_in, m_key);
}

TavrinRenderData* RenderDataOf(const PF_InData* in_data) {
    const SequenceDataVars* block = SessionBlockOf(in_data);
    // No block, no render data, or the kDeadRenderData marker all give nullptr.
    if (block == nullptr || block->renderData == nullptr || block->renderData == kDeadRenderData)
        return nullptr;
    return block->renderData;
}

void ClearNoSaveFlag(const PF_InData* in_data) {
    LockedGlobalData global(in_data);
    // The flag is changed while the global data is locked.
    if (global.Get() != nullptr && global.Get()->stateArbHandler != nullptr)
        global.Get()->stateArbHandler->skipFlatten = false;
}

namespace {

PF_Err EffectLayer(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_LayerH& layer) {
    return suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(in_data->effect_ref, &layer);
}

}  // namespace

bool EffectLayerIsAdjustment(PF_InData* in_data) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerH layer = nullptr;
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
    // Any failed host call answers "not an adjustment layer".
    if (EffectLayer(in_data, suites, layer) != PF_Err_NONE) return false;
    if (suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerFlags(layer, &flags) != PF_Err_NONE) return false;
    return (flags & AEGP_LayerFlag_ADJUSTMENT_LAYER) != 0;
}

PF_Err EffectCompSize(PF_InData* in_data, A_long& width, A_long& height) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerH layer = nullptr;
    AEGP_CompH comp = nullptr;
    AEGP_ItemH item = nullptr;
    // The chain stops at the first error, and width and height are written only by the last call.
    PF_Err err = EffectLayer(in_data, suites, layer);
    if (!err) err = suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerParentComp(layer, &comp);
    if (!err) err = suites.Get<AEGP_CompSuite15>().AEGP_GetItemFromComp(comp, &item);
    if (!err) err = suites.Get<AEGP_ItemSuite13>().AEGP_GetItemDimensions(item, &width, &height);
    return err;
}

bool StrokeInProgressHere(PF_InData* in_data) {
    bool inProgress = false;
    OX_AE_EffectIdentifier painter;
    WithTavrinSuite(in_data->pica_basicP, [&](const AEGP_TavrinSuite1& suite) {
        if (suite.StrokeInProgressGet(inProgress, painter) != PF_Err_NONE) inProgress = false;
    });
    // True only when the suite reports a stroke whose painter is this instance; a failed query
    // counts as no stroke.
    return inProgress && painter == OX_GetSelfIdentifier(in_data);
}

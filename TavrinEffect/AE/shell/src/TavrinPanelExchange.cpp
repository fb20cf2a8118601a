#include "shell/TavrinPanelExchange.h"

#include <string>

#include "PanelReply.h"
#include "ParamPositions.h"
#include "TavrinHostScripts.h"
#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectUISuites.h"
#include "brush/Tavrin_brush_services.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_global_access.h"
#include "shell/Tavrin_png_brushes.h"
#include "ui/EffectParamStreams.h"

namespace {

using namespace tavrin;

constexpr char kScriptPullBrushState[] = "dbx_data_callback();";
constexpr char kScriptPullColor[] = "dbx_setColorValueToDaubrix();";
// What the panels' stub callbacks answer before a panel defined its own.
constexpr const char* kNoReplies[] = {"", "undefined", "Null"};

constexpr int32_t kDrawModeFrame = 1;
constexpr int32_t kDrawModeGlue = 2;
constexpr int32_t kDrawOperationDraw = 1;
constexpr int32_t kDrawOperationErase = 2;
constexpr int32_t kDrawOperationUnPaint = 4;

// The panel's tool for a draw mode and operation, and the brush block that tool paints with.
struct PanelTool {
    const char* script;  // null: the panel is not told
    BrushSlot slot;
};

PanelTool ToolOf(int32_t mode, int32_t operation) {
    if (mode == kDrawModeFrame && operation == kDrawOperationUnPaint)
        return {"dbx_active_tool_callback({index: 1, name: \"Erase\"});", kBrushSlotEraseMatte};
    if (mode == kDrawModeFrame && operation == kDrawOperationErase)
        return {"dbx_active_tool_callback({index: 2, name: \"Matte\"});", kBrushSlotEraseMatte};
    if (mode == kDrawModeGlue && (operation == kDrawOperationDraw || operation == kDrawOperationUnPaint))
        return {nullptr, kBrushSlotGlue};
    return {"dbx_active_tool_callback({index: 0, name: \"Paint\"});", kBrushSlotPaint};
}

// Without the monitor there is no panel engine to ask.
bool ScriptingReady(const SPBasicSuite* basic) {
    bool ready = false;
    WithTavrinSuite(basic, [&](const AEGP_TavrinSuite1& suite) { suite.IsScriptingReady(ready); });
    return ready;
}

TavrinRenderData* LiveRenderData(SequenceDataVars& block) {
    return block.renderData != nullptr && block.renderData != kDeadRenderData ? block.renderData : nullptr;
}

bool IsNoReply(const std::string& reply) {
    for (const char* none : kNoReplies)
        if (reply == none) return true;
    return false;
}

// A brush file the instance already made a brush of is that brush again: a panel that answers with the
// same file on every forced pull must not fill the brush store with copies. The brush is taken only while
// the store holds it or its file can be read again. A file not seen before is read as a PNG brush; one that
// cannot be read selects no brush.
uint64_t BrushOfFile(PF_InData* in_data, my_global_data& global, SequenceDataVars& block,
                     const std::string& file) {
    uint64_t known = 0;
    {
        const auto gallery = LockGallery(block);
        for (const auto& [uid, params] : block.gallery.brushParams)
            if (uid != 0 && params.source == kBrushSourceFile && params.name == file) {
                known = uid;
                break;
            }
    }
    if (known != 0 && HoldFileBrush(in_data, global, block, known)) return known;
    uint64_t made = 0;
    if (!CreateBrushFromFile(file, in_data, kBrushSourceFile, &made)) made = 0;
    return made;
}

// Steps of a reply that choose the brush: the file's brush (or none) becomes the selected and the active
// brush, painting with its tip, and the gallery learns that its state changed.
uint64_t SelectReplyBrush(PF_InData* in_data, my_global_data& global, SequenceDataVars& block,
                          const PanelReplyPlan& plan) {
    const uint64_t uid = plan.loadBrushFile ? BrushOfFile(in_data, global, block, plan.brushFile) : 0;
    auto gallery = LockGallery(block);
    if (TavrinRenderData* renderData = LiveRenderData(block);
        renderData != nullptr && !plan.brushFile.empty()) {
        renderData->activeBrushUID = renderData->galleryBrushUID = uid;
        if (uid != 0) renderData->brushKind = kBrushKindTexture;
        renderData->brushChanged = 1;
        renderData->pendingBrushUID = uid;
        renderData->pendingBrushSelection = uid != 0 ? 1 : 0;
    }
    block.gallery.selectedBrushUID = uid;
    block.gallery.galleryStamp = OX_GenerateUID64();
    gallery.unlock();
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    suites.Get<PF_AdvAppSuite2>().PF_RefreshAllWindows();
    return uid;
}

// The values go into block 0 of the selected brush's record (made with the defaults when missing).
void StoreReplyInRecord(SequenceDataVars& block, uint64_t uid, const PanelReplyPlan& plan) {
    const auto gallery = LockGallery(block);
    auto [entry, added] = block.gallery.brushParams.try_emplace(uid);
    if (added) entry->second.uid = uid;
    BrushBlock& values = entry->second.blocks[kBrushSlotPaint];
    for (const PanelParamWrite& write : plan.writes)
        if (write.brushValue != nullptr) SetBrushValue(values, write.brushValue->value, write.value);
}

// The values go into the parameters. A parameter the host refuses keeps its value; the others are still
// written.
void WriteReplyParams(PF_InData* in_data, SequenceDataVars& block, const PanelReplyPlan& plan) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    OX_AE_EffectObj effect(in_data->pica_basicP);
    effect.GetCurrent(in_data);
    EffectParamStreams params(in_data, suites, effect.effect);
    for (const PanelParamWrite& write : plan.writes) params.Set(write.position, write.value);
    const auto gallery = LockGallery(block);
    if (TavrinRenderData* renderData = LiveRenderData(block)) renderData->brushChanged = 1;
}

PanelPullResult PullPanel(PF_InData* in_data, my_global_data& global, SequenceDataVars& block,
                          bool* partialReply, bool force) {
    std::string text;
    const PF_Err scriptErr = ExecuteScriptText(in_data->pica_basicP, kScriptPullBrushState, text);
    if (scriptErr != PF_Err_NONE || IsNoReply(text) || (!force && text == block.lastPanelReply)) return {};
    PanelReply reply;
    if (!reply.Read(text)) return {};
    block.lastPanelReply = text;
    ExecuteScriptText(in_data->pica_basicP, kScriptPullColor, text);
    const PanelReplyPlan plan = PlanPanelReply(reply);
    // A partial reply (a panel without a brush tip) sets its few parameters and nothing else: the brush
    // stays selected, so that later changes of the values still reach its record.
    if (!plan.partial) StoreReplyInRecord(block, SelectReplyBrush(in_data, global, block, plan), plan);
    WriteReplyParams(in_data, block, plan);
    if (partialReply != nullptr) *partialReply = plan.partial;
    return {true, !plan.partial && !plan.brushFile.empty()};
}

}  // namespace

PanelPullResult parseScriptData(PF_InData* in_data, bool* partialReply, bool force) {
    if (partialReply != nullptr) *partialReply = false;
    if (in_data == nullptr) return {};
    try {
        if (!ScriptingReady(in_data->pica_basicP)) return {};
        LockedGlobalData global(in_data);
        SequenceDataVars* block =
            global.Get() != nullptr ? FindSessionBlock(in_data, *global.Get()) : nullptr;
        return block != nullptr ? PullPanel(in_data, *global.Get(), *block, partialReply, force)
                                : PanelPullResult{};
    } catch (...) {
        // A host without the suites the pull needs: nothing changes.
        return {};
    }
}

void ClearCachedToolPaletteResult(SequenceDataVars& block) {
    block.lastPanelReply.clear();
}

void SyncToolData(PF_InData* in_data, SequenceDataVars& block, AEGP_EffectRefH effect) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    EffectParamStreams params(in_data, suites, effect);
    const PanelTool tool =
        ToolOf(int32_t(params.Get(kParamDrawMode)), int32_t(params.Get(kParamDrawOperation)));
    if (tool.script != nullptr && ScriptingReady(in_data->pica_basicP)) {
        WithTavrinSuite(in_data->pica_basicP, [&](const AEGP_TavrinSuite1& suite) {
            suite.RunScriptOnIdle(tool.script, nullptr, nullptr, false);
        });
    }
    const auto gallery = LockGallery(block);
    if (TavrinRenderData* renderData = LiveRenderData(block)) {
        renderData->brushBlockIndex = tool.slot;
        renderData->activeBrushUID = renderData->galleryBrushUID;
        renderData->brushChanged = 1;
    }
    block.toolPalette.checkToolPalette = true;
}

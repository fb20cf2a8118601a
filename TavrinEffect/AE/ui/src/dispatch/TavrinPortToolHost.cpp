#include "ui/TavrinPortToolHost.h"

#include "TavrinMainCompUI.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinGlimmetGrab.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinPanelExchange.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStrokeGrab.h"
#include "shell/Tavrin_session_queries.h"
#include "ui/EffectParamStreams.h"
#include "ui/TavrinPorts.h"

#ifndef _WIN32
#include "ui/OXLD_Images.h"
#endif

namespace {

// A brush that paints only from its parameters (not a texture, not the clone source).
constexpr int32_t kPlainBrushSource = 1;

bool RenderDataAlive(const SequenceDataVars* block) {
    return block != nullptr && block->renderData != nullptr && block->renderData != kDeadRenderData;
}

void ClearClonePickOf(TavrinPortData& data) {
    data.cloneSourceMode = 0;
    data.cloneOffsetPending = 0;
}

}  // namespace

TavrinPortToolHost::TavrinPortToolHost(TavrinPort& port) : m_port(port) {}

TavrinPortToolHost::~TavrinPortToolHost() = default;

TavrinPortData& TavrinPortToolHost::Data() const {
    return m_port.PortData();
}

bool TavrinPortToolHost::InEvent() const {
    const TavrinPortData& data = Data();
    return data.in_data != nullptr && data.out_data != nullptr && data.suites != nullptr &&
           data.effect != nullptr;
}

double TavrinPortToolHost::GetParamValue(int index) {
    if (!InEvent()) return 0.0;
    EffectParamStreams params(Data().in_data, *Data().suites, Data().effect);
    return params.Get(index);
}

void TavrinPortToolHost::SetParamValue(int index, double value) {
    if (!InEvent()) return;
    EffectParamStreams params(Data().in_data, *Data().suites, Data().effect);
    params.Set(index, value);
}

TavrinCompPort* TavrinPortToolHost::CompPort() const {
    const SequenceDataVars* block = Data().sessionBlock;
    return block != nullptr ? block->compPort : nullptr;
}

TavrinCompBrushElement* TavrinPortToolHost::Brush() const {
    TavrinCompPort* port = CompPort();
    auto* root = port != nullptr ? dynamic_cast<TavrinMainCompUI*>(port->Root()) : nullptr;
    return root != nullptr ? &root->Brush() : nullptr;
}

// Inside the composition port's own event the port is ready and the stroke ends at once; from another
// port the dispatcher's preparation runs around it.
void TavrinPortToolHost::ToolChangePreOp() {
    TavrinCompPort* port = CompPort();
    if (port == nullptr || !InEvent()) return;
    port->ForceStrokeCure(Data().in_data, Data().out_data, m_prepareComp, m_cleanUpComp);
}

// The brush element reads its clone-pick state from the composition port's record: that is the one to
// clear, whichever port's button was pressed.
void TavrinPortToolHost::ClearClonePick() {
    ClearClonePickOf(Data());
    if (TavrinCompPort* port = CompPort()) ClearClonePickOf(port->PortData());
    SequenceDataVars* block = Data().sessionBlock;
    if (block == nullptr) return;
    block->grabCloneSource = 0;
    if (RenderDataAlive(block)) block->renderData->brushKind = kPlainBrushSource;
}

void TavrinPortToolHost::SyncToolData() {
    if (InEvent() && Data().sessionBlock != nullptr)
        ::SyncToolData(Data().in_data, *Data().sessionBlock, Data().effect);
}

int TavrinPortToolHost::GetKeyframeCount(int index) {
    return InEvent() ? static_cast<int>(GetParamKeyframeCount(Data().in_data, Data().effect, index)) : 0;
}

void TavrinPortToolHost::StartUndoGroup() {
    if (Data().keyInfo != nullptr) ::StartUndoGroup(*Data().keyInfo);
}

void TavrinPortToolHost::DeleteAllKeyframes(int index) {
    if (InEvent()) DeleteAllParamKeyframes(Data().in_data, Data().effect, index);
}

// A keyframe put at the current time is one undo step with the rest of the event's changes.
void TavrinPortToolHost::SetEmptyFrameKeyframe(int index) {
    if (!InEvent()) return;
    PF_InData* in = Data().in_data;
    if (GetParamKeyframeCount(in, Data().effect, index) > 0) StartUndoGroup();
    const A_Time now{in->current_time, static_cast<A_u_long>(in->time_scale)};
    ::SetEmptyFrameKeyframe(in, Data().effect, now, index);
}

void TavrinPortToolHost::DisableCureTimeParam(bool disable) {
    if (InEvent()) ::DisableCureTimeParam(Data().in_data, Data().effect, disable);
}

void TavrinPortToolHost::DisableOnionskinParam(bool switchOff) {
    if (InEvent()) ::DisableOnionskinParam(Data().in_data, Data().effect, switchOff);
}

// Universal brushes are not read from their folder: the folder is chosen and kept, and a refresh finds
// nothing to re-read.
void TavrinPortToolHost::UpdateUniversalBrushes() {}

void TavrinPortToolHost::FrameCacheMesserUpper() {
    if (InEvent()) ::FrameCacheMesserUpper(Data().in_data, Data().effect);
}

// The glue runs in the port's own call context, as a final glue draw of the current frame; its undo
// group is the event's.
void TavrinPortToolHost::GlueWholeFrame(bool liveLayer) {
    TavrinPortData& data = Data();
    if (!InEvent() || data.keyInfo == nullptr || !RenderDataAlive(data.sessionBlock)) return;
    KeyInfo& key = *data.keyInfo;
    key.out_data = data.out_data;
    key.drawMode = 2;
    key.drawOperation = 1;
    tavrin::GlueWholeFrame(key, liveLayer);
}

void TavrinPortToolHost::DeleteGlimmet() {
    TavrinPortData& data = Data();
    if (!InEvent() || data.keyInfo == nullptr || !RenderDataAlive(data.sessionBlock)) return;
    tavrin::DeleteGlimmetPaint(*data.keyInfo, *data.sessionBlock->renderData);
}

bool TavrinPortToolHost::HasLayer(int index) {
    if (!InEvent()) return false;
    AEGP_StreamVal2 value{};
    ParamAccessInfo info{Data().suites,
                         {Data().in_data->current_time, static_cast<A_u_long>(Data().in_data->time_scale)}};
    if (::GetParamValue(info, index, Data().effect, nullptr, false, value) != PF_Err_NONE) return false;
    return value.layer_id != 0;
}

void TavrinPortToolHost::ShowMessage(const char* text) {
    if (Data().in_data != nullptr && Data().out_data != nullptr)
        WriteReturnMessage(Data().in_data, Data().out_data, text);
}

double TavrinPortToolHost::SecondsSinceLastMouseUp() {
    const TavrinCompBrushElement* brush = Brush();
    return brush != nullptr ? brush->SecondsSinceLastMouseUp() : 0.0;
}

bool TavrinPortToolHost::StrokeOpen() {
    const TavrinCompBrushElement* brush = Brush();
    return brush != nullptr && brush->StrokeOpen();
}

double TavrinPortToolHost::MergeTime() {
    return Data().mergeTime;
}

// Icons come from the global data's images; the platform bitmap is made during a draw (its drawing
// object needs the event's supplier) and kept for the port's life.
OXLD_GraphicPortBitmap* TavrinPortToolHost::Icon(int index) {
    if (index < 0 || index >= kToolIconCount) return nullptr;
    std::unique_ptr<OXLD_GraphicPortBitmap>& bitmap = m_icons[static_cast<std::size_t>(index)];
    if (bitmap != nullptr) return bitmap.get();
#ifndef _WIN32
    const TavrinIconArray<OXLD_ImageFile>* icons = Data().icons;
    const OXLD_ImageFile* file = icons != nullptr ? (*icons)[static_cast<std::size_t>(index)].get() : nullptr;
    if (file == nullptr || file->Width() <= 0 || file->Height() <= 0) return nullptr;
    auto made = std::make_unique<OXLD_GraphicPortBitmap>();
    CopyImageFromOXImage(*made, m_port.EventData(), *file);
    if (made->Pixels() == nullptr) return nullptr;
    bitmap = std::move(made);
#endif
    return bitmap.get();
}

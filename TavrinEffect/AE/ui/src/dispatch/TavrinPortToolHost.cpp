#include "ui/TavrinPortToolHost.h"

#include "TavrinMainCompUI.h"
#include "TavrinParamsUi.h"
#include "TavrinSuiteHandler.h"
#include "ae/AE_EffectUISuites.h"
#include "ae/AE_EffectWorldSuites.h"
#include "foundation/OXLD_Utilities.h"
#include "macos/Workspace.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinGlimmetGrab.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinPanelExchange.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStrokeGrab.h"
#include "shell/TavrinUpdateCheck.h"
#include "shell/Tavrin_global_access.h"
#include "shell/Tavrin_session_queries.h"
#include "ui/EffectParamStreams.h"
#include "ui/OXLD_Images.h"
#include "ui/TavrinPorts.h"

#ifdef _WIN32
#include "platform/OX_DownloadPage.h"
#endif

#include "TavrinEntityStore.h"

namespace {

// The monitor's folder dialogs: the instance's data-file folder, the universal brush folder.
constexpr A_long kDataFolderDialog = 0;
constexpr A_long kUniversalBrushFolderDialog = 1;

// A brush that paints only from its parameters (not a texture, not the clone source).
constexpr int32_t kPlainBrushSource = 1;
constexpr int32_t kTextureBrushSource = 2;
constexpr int32_t kCloneBrushSource = 3;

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
    block->pendingCloneGrab = 0;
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

// Icons come from the global data's images; their pixels are kept for the port's life, their drawing
// object is made for each draw (it needs that draw's supplier) and released at its end, so that no icon
// keeps an object or a suite of a draw that is over.
OXLD_GraphicPortBitmap* TavrinPortToolHost::Icon(int index) {
    if (index < 0 || index >= kToolIconCount) return nullptr;
    std::unique_ptr<OXLD_GraphicPortBitmap>& bitmap = m_icons[static_cast<std::size_t>(index)];
    if (bitmap != nullptr) {
        bitmap->ImageForThisDraw(m_port.EventData());
        return bitmap.get();
    }
    const TavrinIconArray<OXLD_ImageFile>* icons = Data().icons;
    const OXLD_ImageFile* file = icons != nullptr ? (*icons)[static_cast<std::size_t>(index)].get() : nullptr;
    if (file == nullptr || file->Width() <= 0 || file->Height() <= 0) return nullptr;
    auto made = std::make_unique<OXLD_GraphicPortBitmap>();
    CopyImageFromOXImage(*made, m_port.EventData(), *file);
    if (made->Pixels() == nullptr) return nullptr;
    bitmap = std::move(made);
    bitmap->ImageForThisDraw(m_port.EventData());
    return bitmap.get();
}

std::string TavrinPortToolHost::CacheFolderPath() {
    const SequenceDataVars* block = Data().sessionBlock;
    return RenderDataAlive(block) ? std::string(block->renderData->cachePath) : std::string();
}

std::string TavrinPortToolHost::BrushFolderPath() {
    if (Data().in_data == nullptr) return {};
    LockedGlobalData global(Data().in_data);
    return global.Get() != nullptr ? std::string(global.Get()->brushFolder) : std::string();
}

std::string TavrinPortToolHost::UpdateLabel() {
    if (Data().in_data == nullptr) return {};
    LockedGlobalData global(Data().in_data);
    return global.Get() != nullptr ? global.Get()->updateLabel : std::string();
}

// The monitor shows the dialog on its idle call and writes the chosen folder into the target.
void TavrinPortToolHost::AskForCacheFolder() {
    SequenceDataVars* block = Data().sessionBlock;
    if (!RenderDataAlive(block) || Data().in_data == nullptr) return;
    WithTavrinSuite(Data().in_data->pica_basicP, [&](const AEGP_TavrinSuite1& suite) {
        suite.SelectFolderDialogOnIdle(block->renderData->cachePath, kDataFolderDialog, nullptr);
    });
}

void TavrinPortToolHost::AskForBrushFolder() {
    SequenceDataVars* block = Data().sessionBlock;
    if (block == nullptr || Data().in_data == nullptr) return;
    LockedGlobalData global(Data().in_data);
    if (global.Get() == nullptr) return;
    char* target = global.Get()->brushFolder;
    WithTavrinSuite(Data().in_data->pica_basicP, [&](const AEGP_TavrinSuite1& suite) {
        suite.SelectFolderDialogOnIdle(target, kUniversalBrushFolderDialog, &block->brushFolderChanged);
    });
}

// The address is the product's own constant: nothing from outside reaches what is opened, and no
// command interpreter runs (the workspace on macOS, the shell's open verb on Windows).
void TavrinPortToolHost::OpenDownloadPage() {
#ifdef _WIN32
    OX_OpenDownloadPage();
#else
    macos::OpenURL(kDownloadPageAddress);
#endif
}

bool TavrinPortToolHost::GalleryState(GalleryStateView& state) {
    const SequenceDataVars* block = Data().sessionBlock;
    if (block == nullptr) return false;
    const auto lock = LockGallery(*block);
    const tavrin::GalleryData& gallery = block->gallery;
    state.stamp = gallery.galleryStamp;
    state.activeBrush = gallery.selectedBrushUID;
    const tavrin::GalleryColor& c = gallery.brushColor;
    state.colour[0] = c.red, state.colour[1] = c.green, state.colour[2] = c.blue, state.colour[3] = c.alpha;
    return true;
}

bool TavrinPortToolHost::TakeBrushFolderChanged() {
    SequenceDataVars* block = Data().sessionBlock;
    if (block == nullptr || !block->brushFolderChanged) return false;
    block->brushFolderChanged = false;
    return true;
}

namespace {

constexpr std::int32_t kThumbnailSide = 46;
constexpr int32_t kListedFirst = 2, kMadeHere = 0, kFromPanel = 1;

// The tip sampled down (or up) to the thumbnail's side; the brush is held in use meanwhile.
GalleryBrushView ViewOf(uint64_t uid, TavrinBrushData& brush) {
    GalleryBrushView view;
    view.uid = uid;
    view.removable = brush.transient == 0;
    brush.SetUse(true);
    const TextureInfo& tip = brush.texture;
    if (!tip.Empty()) {
        view.side = kThumbnailSide;
        view.thumbnail.resize(size_t(kThumbnailSide) * kThumbnailSide * 4);
        for (int32_t y = 0; y < kThumbnailSide; ++y)
            for (int32_t x = 0; x < kThumbnailSide; ++x) {
                const PF_PixelFloat& p =
                    tip.At(x * tip.Width() / kThumbnailSide, y * tip.Height() / kThumbnailSide);
                float* out = view.thumbnail.data() + (size_t(y) * kThumbnailSide + size_t(x)) * 4;
                out[0] = p.alpha, out[1] = p.red, out[2] = p.green, out[3] = p.blue;
            }
    }
    brush.SetUse(false);
    return view;
}

}  // namespace

// Records of origin 2 first, then those made here, then those the panel named; only brushes the store
// holds. Brushes of the first and last groups are kept in memory only.
std::vector<GalleryBrushView> TavrinPortToolHost::GalleryBrushes() {
    std::vector<GalleryBrushView> views;
    const SequenceDataVars* block = Data().sessionBlock;
    if (block == nullptr || Data().in_data == nullptr) return views;
    LockedGlobalData global(Data().in_data);
    TavrinBrushStore* store = global.Get() != nullptr ? global.Get()->brushStore : nullptr;
    if (store == nullptr) return views;
    std::vector<std::pair<uint64_t, int32_t>> sources;
    {
        const auto gallery = LockGallery(*block);
        for (const auto& [uid, record] : block->gallery.brushParams) sources.emplace_back(uid, record.source);
    }
    for (int32_t origin : {kListedFirst, kMadeHere, kFromPanel})
        for (const auto& [uid, source] : sources) {
            if (source != origin) continue;
            auto* brush = static_cast<TavrinBrushData*>(store->FindByUID(uid));
            if (brush == nullptr || (origin == kMadeHere && brush->missing)) continue;
            if (origin != kMadeHere) brush->transient = 1;
            views.push_back(ViewOf(uid, *brush));
        }
    return views;
}

// A copy of the stored tip: the store may drop or replace the entity after the event.
bool TavrinPortToolHost::BrushTip(std::uint64_t uid, TextureInfo& tip) {
    if (uid == 0 || Data().in_data == nullptr) return false;
    LockedGlobalData global(Data().in_data);
    TavrinBrushStore* store = global.Get() != nullptr ? global.Get()->brushStore : nullptr;
    auto* brush = store != nullptr ? static_cast<TavrinBrushData*>(store->FindByUID(uid)) : nullptr;
    if (brush == nullptr) return false;
    brush->SetUse(true);
    const bool copied = CopyTexturePixels(brush->texture, tip);
    brush->SetUse(false);
    return copied;
}

bool TavrinPortToolHost::CopyTextureScaled(const TextureInfo& from, TextureInfo& to) {
    PF_InData* in = Data().in_data;
    if (in == nullptr || in->utils == nullptr || in->utils->copy == nullptr) return false;
    if (from.World() == nullptr || to.World() == nullptr || from.Empty() || to.Empty()) return false;
    PF_EffectWorld source = from.EffectWorld(), target = to.EffectWorld();
    return in->utils->copy(in->effect_ref, &source, &target, nullptr, nullptr) == PF_Err_NONE;
}

bool TavrinPortToolHost::TransformTexture(const TextureInfo& from, TextureInfo& to,
                                          const PF_FloatMatrix& sourceToTarget) {
    PF_InData* in = Data().in_data;
    if (in == nullptr || Data().suites == nullptr) return false;
    if (from.World() == nullptr || to.World() == nullptr || from.Empty() || to.Empty()) return false;
    PF_EffectWorld source = from.EffectWorld(), target = to.EffectWorld();
    PF_CompositeMode copy{PF_Xfer_COPY, 1, 255, 0, A_u_short(PF_MAX_CHAN16)};
    const PF_Rect whole{0, 0, target.width, target.height};
    try {
        return Data().suites->Get<PF_WorldTransformSuite1>().transform_world(
                   in->effect_ref, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, &source, &copy,
                   nullptr, &sourceToTarget, 1, true, &whole, &target) == PF_Err_NONE;
    } catch (int) {  // a host without the suite: the tip is turned here
        return false;
    }
}

std::unique_ptr<OXLD_GraphicPortBitmap> TavrinPortToolHost::PortImage(const TextureInfo& picture, int width,
                                                                      int height) {
    if (picture.Empty()) return nullptr;
    // The picture's own record: a host world pads its rows.
    PF_LayerDef world = picture.EffectWorld();
    return std::unique_ptr<OXLD_GraphicPortBitmap>(
        CreatePortImageFromWorld(m_port.EventData(), world, width, height));
}

void TavrinPortToolHost::PrepareImageForDraw(OXLD_GraphicPortBitmap& image) {
    image.ImageForThisDraw(m_port.EventData());
}

// The brush parameters as the stroke would take them, over the values of a new record.
bool TavrinPortToolHost::CurrentBrushValues(BrushPreviewValues& values) {
    if (!InEvent()) return false;
    EffectParamStreams params(Data().in_data, *Data().suites, Data().effect);
    values.block = tavrin::BrushBlock{};
    tavrin::TakeParamsIntoBrushBlock(values.block, [&](int32_t position) { return params.Get(position); });
    const OX_RGBA& c = Data().brushColor;
    values.colour[0] = c.red, values.colour[1] = c.green, values.colour[2] = c.blue,
    values.colour[3] = c.alpha;
    return true;
}

bool TavrinPortToolHost::TakePendingBrushSelection(std::uint64_t& uid) {
    SequenceDataVars* block = Data().sessionBlock;
    if (!RenderDataAlive(block) || block->renderData->pendingBrushSelection == 0) return false;
    block->renderData->pendingBrushSelection = 0;
    uid = block->renderData->pendingBrushUID;
    return true;
}

void TavrinPortToolHost::SetActiveBrushData(std::uint64_t uid) {
    SequenceDataVars* block = Data().sessionBlock;
    if (block == nullptr) return;
    const auto gallery = LockGallery(*block);
    block->gallery.selectedBrushUID = uid;
    if (!RenderDataAlive(block)) return;
    TavrinRenderData& renderData = *block->renderData;
    renderData.activeBrushUID = uid;
    if (uid != 0)
        renderData.brushKind = kTextureBrushSource;
    else if (renderData.brushKind != kCloneBrushSource)
        renderData.brushKind = kPlainBrushSource;
    renderData.brushChanged = 1;
}

void TavrinPortToolHost::RemoveGalleryBrush(std::uint64_t uid) {
    SequenceDataVars* block = Data().sessionBlock;
    if (block == nullptr) return;
    if (Data().suites != nullptr) Data().suites->Get<PF_AdvAppSuite2>().PF_SetProjectDirty();
    const auto gallery = LockGallery(*block);
    SetActiveBrushData(0);
    if (uid == 0) return;
    block->gallery.brushParams.erase(uid);
    block->gallery.galleryStamp = OX_GenerateUID64();
}

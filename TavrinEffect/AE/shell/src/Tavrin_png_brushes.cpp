// PNG brushes named by the panel: the tip decoded (its size checked from the file's header first), made a
// memory-only brush entity with a square texture, and recorded in the instance's gallery. A reopened project
// has the records of its brush files but not their tips, which are read again from the files.
#include "shell/Tavrin_png_brushes.h"

#include <string>
#include <vector>

#include "PngBrush.h"
#include "TavrinEntityStore.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_UtilitySuite.h"
#include "brush/Tavrin_brush_services.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_global_access.h"

namespace {

using tavrin::BrushParams;

// The new brush's record: the active brush's values (or the defaults) with full tint in the block in use.
BrushParams PngBrushRecord(const SequenceDataVars& block, uint64_t uid, int value, const std::string& name) {
    const TavrinRenderData* renderData =
        block.renderData != nullptr && block.renderData != kDeadRenderData ? block.renderData : nullptr;
    BrushParams record;
    if (renderData != nullptr) {
        const auto active = block.gallery.brushParams.find(renderData->activeBrushUID);
        if (active != block.gallery.brushParams.end()) record = active->second;
    }
    record.uid = uid;
    record.source = value;
    record.kind = tavrin::kBrushKindTexture;
    record.name = name;
    const int32_t slot = renderData != nullptr ? renderData->brushBlockIndex : tavrin::kBrushSlotPaint;
    if (slot >= 0 && slot < tavrin::kBrushSlotCount)
        tavrin::SetBrushValue(record.blocks[size_t(slot)], tavrin::BrushValue::tint, 100);
    return record;
}

// An empty brush entity of the store whose square texture holds the image centred; null when the texture's
// world cannot be made.
TavrinBrushData* NewPngBrushEntity(PF_InData* in_data, TavrinBrushStore& store,
                                   const tavrin::PngBrushImage& image) {
    auto* brush = static_cast<TavrinBrushData*>(store.NewItem());
    if (brush == nullptr) return nullptr;
    brush->keepFile = 0;
    if (brush->texture.Memory().suite == nullptr)
        brush->texture = TextureInfo(TextureMemory::Host(in_data->pica_basicP));
    const int32_t side = tavrin::PngBrushTextureSide(image.width, image.height);
    if (brush->texture.Create(side, side) != PF_Err_NONE || brush->texture.Empty()) {
        store.DeleteItem(brush);
        return nullptr;
    }
    tavrin::PlacePngBrush(image, &brush->texture.Row(0)->alpha, side, brush->texture.RowPixels());
    return brush;
}

// Memory-only: never written to a data file, never dropped by the store's sweeps.
void ListMemoryOnlyBrush(TavrinBrushStore& store, TavrinBrushData& brush) {
    brush.transient = 1;
    brush.Store();
    store.Add(&brush);
}

void ReportBrushFileGone(PF_InData* in_data, const my_global_data& global, const std::string& path) {
    const std::string text = kBrushFileGoneMessage + path;
    try {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        suites.Get<AEGP_UtilitySuite6>().AEGP_ReportInfo(global.pluginID, text.c_str());
    } catch (...) {
        // A host without the suite: the brush leaves the gallery all the same.
    }
}

// The record leaves the gallery; a selection of it falls back to the colour brush.
void DropFileBrush(SequenceDataVars& block, uint64_t uid) {
    const auto gallery = LockGallery(block);
    block.gallery.brushParams.erase(uid);
    if (block.gallery.selectedBrushUID == uid) block.gallery.selectedBrushUID = 0;
    if (TavrinRenderData* renderData = block.renderData != kDeadRenderData ? block.renderData : nullptr;
        renderData != nullptr && renderData->activeBrushUID == uid) {
        renderData->activeBrushUID = renderData->galleryBrushUID = 0;
        renderData->brushChanged = 1;
    }
    block.gallery.galleryStamp = OX_GenerateUID64();
}

// The file of the block's brush-file record, or an empty text when there is no such record.
std::string FileOfBrushRecord(const SequenceDataVars& block, uint64_t uid) {
    const auto gallery = LockGallery(block);
    const auto record = block.gallery.brushParams.find(uid);
    if (record == block.gallery.brushParams.end() || record->second.source != tavrin::kBrushSourceFile)
        return {};
    return record->second.name;
}

}  // namespace

bool MakeNewTextureFromPixelBuffer(PF_InData* in_data, const tavrin::PngBrushImage& image,
                                   const std::string& name, int value, uint64_t* uid) {
    SequenceDataVars* block = SessionBlockOf(in_data);
    LockedGlobalData global(in_data);
    TavrinBrushStore* store = global.Get() != nullptr ? global.Get()->brushStore : nullptr;
    if (block == nullptr || store == nullptr) return false;
    TavrinBrushData* brush = NewPngBrushEntity(in_data, *store, image);
    if (brush == nullptr) return false;
    {
        const auto gallery = LockGallery(*block);
        block->gallery.brushParams.insert_or_assign(brush->identifier,
                                                    PngBrushRecord(*block, brush->identifier, value, name));
        block->gallery.galleryStamp = OX_GenerateUID64();
    }
    if (uid != nullptr) *uid = brush->identifier;
    ListMemoryOnlyBrush(*store, *brush);
    return true;
}

bool CreateBrushFromFile(const std::string& path, PF_InData* in_data, int source, uint64_t* uid) {
    tavrin::PngBrushImage image;
    std::string error;
    if (in_data == nullptr || !tavrin::LoadPngBrushImage(path, image, error)) return false;
    return MakeNewTextureFromPixelBuffer(in_data, image, path, source, uid);
}

bool HoldFileBrush(PF_InData* in_data, my_global_data& global, SequenceDataVars& block, uint64_t uid) {
    const std::string path = FileOfBrushRecord(block, uid);
    TavrinBrushStore* store = global.brushStore;
    if (path.empty() || store == nullptr) return false;
    if (store->FindInStoreByUID(uid) != nullptr) return true;
    tavrin::PngBrushImage image;
    std::string error;
    if (!tavrin::LoadPngBrushImage(path, image, error)) {
        DropFileBrush(block, uid);
        ReportBrushFileGone(in_data, global, path);
        return false;
    }
    // Out of memory for the tip: the record stays, for a later session to read again.
    TavrinBrushData* brush = NewPngBrushEntity(in_data, *store, image);
    if (brush == nullptr) return false;
    brush->identifier = uid;
    ListMemoryOnlyBrush(*store, *brush);
    return true;
}

void ReloadFileBrushes(PF_InData* in_data, my_global_data& global, SequenceDataVars& block) {
    std::vector<uint64_t> files;
    {
        const auto gallery = LockGallery(block);
        for (const auto& [uid, record] : block.gallery.brushParams)
            if (uid != 0 && record.source == tavrin::kBrushSourceFile) files.push_back(uid);
    }
    for (uint64_t uid : files) HoldFileBrush(in_data, global, block, uid);
}

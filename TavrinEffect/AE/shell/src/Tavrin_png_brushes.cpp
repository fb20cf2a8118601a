// PNG brushes named by the panel: the tip decoded (its size checked from the file's header first), made a
// memory-only brush entity with a square texture, and recorded in the instance's gallery.
#include <string>

#include "PngBrush.h"
#include "TavrinEntityStore.h"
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

}  // namespace

bool MakeNewTextureFromPixelBuffer(PF_InData* in_data, const tavrin::PngBrushImage& image,
                                   const std::string& name, int value, uint64_t* uid) {
    SequenceDataVars* block = SessionBlockOf(in_data);
    LockedGlobalData global(in_data);
    TavrinBrushStore* store = global.Get() != nullptr ? global.Get()->brushStore : nullptr;
    if (block == nullptr || store == nullptr) return false;
    auto* brush = static_cast<TavrinBrushData*>(store->NewItem());
    if (brush == nullptr) return false;
    brush->keepFile = 0;
    if (brush->texture.Memory().suite == nullptr)
        brush->texture = TextureInfo(TextureMemory::Host(in_data->pica_basicP));
    const int32_t side = tavrin::PngBrushTextureSide(image.width, image.height);
    if (brush->texture.Create(side, side) != PF_Err_NONE || brush->texture.Empty()) {
        store->DeleteItem(brush);
        return false;
    }
    tavrin::PlacePngBrush(image, &brush->texture.Row(0)->alpha, side, brush->texture.RowPixels());
    {
        const auto gallery = LockGallery(*block);
        block->gallery.brushParams.insert_or_assign(brush->identifier,
                                                    PngBrushRecord(*block, brush->identifier, value, name));
        block->gallery.galleryStamp = OX_GenerateUID64();
    }
    if (uid != nullptr) *uid = brush->identifier;
    // Memory-only: never written to a data file, never dropped by the store's sweeps.
    brush->transient = 1;
    brush->Store();
    store->Add(brush);
    return true;
}

bool CreateBrushFromFile(const std::string& path, PF_InData* in_data, int source, uint64_t* uid) {
    tavrin::PngBrushImage image;
    std::string error;
    if (in_data == nullptr || !tavrin::LoadPngBrushImage(path, image, error)) return false;
    return MakeNewTextureFromPixelBuffer(in_data, image, path, source, uid);
}

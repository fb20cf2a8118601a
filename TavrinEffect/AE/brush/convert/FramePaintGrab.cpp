/*
 * Carries out the frame side of grabbing a stroke. It merges the stroke into the frame-paint
 * entity, grows that entity by the new samples and rewrites the raster headers of the frame and
 * fill entities. ReallocateRasterEntity is the shared step: it asks the allocator for the size the
 * entity's fields give, writes the 20-byte header and points samples just past it.
 * GrabStrokeFrameSide chooses the merge grid and operation, runs MergeStrokeIntoFramePaint and
 * appends what it produced behind the existing samples.
 */
#include "FramePaintGrab.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "LittleEndian.h"
#include "foundation/OX_Exception.h"

namespace tavrin {
namespace {

// Header layout: bytes 0 to 3 zero, byte 4 the flag, then width, height and sample count as
// little-endian 32-bit values at 8, 12 and 16, and samples from 20.
constexpr size_t kFlagOffset = 4;
constexpr size_t kWidthOffset = 8;
constexpr size_t kHeightOffset = 12;
constexpr size_t kCountOffset = 16;
constexpr size_t kSamplesOffset = 20;

}  // namespace

template <class Sample>
void ReallocateRasterEntity(TavrinRasterEntityData<Sample>& entity, const EntityStorageAllocator& allocate) {
    // The size comes from the entity's current fields, so a caller that changes sampleCount must
    // do so before this call, as AppendSamples does.
    const int32_t size = entity.GetEntityDataSize();
    allocate(&entity, size);
    uint8_t* buffer = entity.Buffer();
    // Clearing samples leaves no pointer into storage the failed reallocation may have replaced.
    if (buffer == nullptr || entity.BufferSize() < size) {
        entity.samples = nullptr;
        throw OX_EXCEPTION_OUT_OF_MEMORY;
    }
    const std::span<uint8_t> bytes(buffer, size_t(entity.BufferSize()));
    StoreInt32LE(bytes, 0, 0);
    bytes[kFlagOffset] = entity.headerFlag;
    StoreInt32LE(bytes, kWidthOffset, entity.width);
    StoreInt32LE(bytes, kHeightOffset, entity.height);
    StoreInt32LE(bytes, kCountOffset, entity.sampleCount);
    // The buffer can move on every reallocation, so samples is set again each time.
    entity.samples = reinterpret_cast<Sample*>(buffer + kSamplesOffset);
}

template void ReallocateRasterEntity<TavrinFrameSampleData>(TavrinRasterEntityData<TavrinFrameSampleData>&,
                                                            const EntityStorageAllocator&);
template void ReallocateRasterEntity<TavrinFillSampleData>(TavrinRasterEntityData<TavrinFillSampleData>&,
                                                           const EntityStorageAllocator&);

namespace {

void RewriteHeaders(FramePaintGrabInfo& grab) {
    if (grab.frame != nullptr) {
        ReallocateRasterEntity(*grab.frame, grab.allocate);
    }
    if (grab.fill != nullptr) {
        ReallocateRasterEntity(*grab.fill, grab.allocate);
    }
}

// The old samples stay in front; the new ones follow in row order of the grab rectangle.
void AppendSamples(TavrinFramePaintData& frame, const std::vector<TavrinFrameSampleData>& added,
                   const EntityStorageAllocator& allocate) {
    const int32_t old = frame.sampleCount;
    // The count is raised first so that the reallocated size covers the added samples; the
    // allocator keeps the old payload, so old samples stay at the front.
    frame.sampleCount = old + int32_t(added.size());
    ReallocateRasterEntity(frame, allocate);
    if (!added.empty()) {
        // Copies into the new buffer behind the old samples; frame.samples already points there
        // after the reallocation.
        std::memcpy(frame.samples + old, added.data(), added.size() * sizeof(TavrinFrameSampleData));
    }
}

}  // namespace

int GrabStrokeFrameSide(FramePaintGrabInfo& grab, const RowPassDriver& rows, bool glimmetFailed) {
    // A rectangle ending above row 1 paints nothing, yet both entities are still reallocated and
    // their headers rewritten.
    if (grab.merge.rect.y1 < 1 || grab.frame == nullptr) {
        RewriteHeaders(grab);
        return 0;
    }
    FramePaintMergeInfo merge = grab.merge;
    // The copy starts with no override, so only glue draw forces an operation.
    merge.operationOverride = 0;
    if (grab.glueDraw) {
        // In glue draw every sample of the glue grid acts as unpaint, whatever operation it
        // carries.
        merge.operationOverride = kDrawOpUnPaint;
        merge.stroke = grab.glueGrid;
    }
    std::vector<TavrinFrameSampleData> added;
    int error = 0;
    if (!glimmetFailed && merge.stroke != nullptr) {
        error = MergeStrokeIntoFramePaint(merge, rows, added);
    }
    if (error != 0) {
        added.clear();
    }
    // The frame entity is reallocated even after a merge error, with whatever count results, and
    // the error is then returned.
    AppendSamples(*grab.frame, added, grab.allocate);
    if (grab.fill != nullptr) {
        // The merge scaled fill weights in place through fillCells, and the fill entity's header
        // is rewritten here.
        ReallocateRasterEntity(*grab.fill, grab.allocate);
    }
    return error;
}

}  // namespace tavrin

/*
 * Finds the entity keyed in a paint or fill keyframe parameter at the request's current time and
 * takes a read hold on it, passing the instance's cache folder. The two lock types differ only in
 * which parameter they search.
 */
#include "shell/TavrinFramePaintLocks.h"

#include "ParamPositions.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"

TavrinEntityData* FindFramePaint(KeyInfo& request, int position) {
    const A_Time time{request.timeValue, request.timeScale};
    // A zero interpolation answer at this time yields null without looking up the frame.
    if (GetFrameInterpolationByTime(request.in_data, request.effect, time, position) == 0) return nullptr;
    return GetFrameByTime(request, time, position);
}

namespace {

// The instance's cache folder: entities fetched for a render read their files from it.
std::string_view CacheFolderOf(KeyInfo& request) {
    const TavrinRenderData* renderData = RenderDataOf(request);
    // Without live render data the hold is given an empty folder.
    return renderData == nullptr ? std::string_view{} : std::string_view(renderData->cachePath);
}

template <class Entity>
Entity* FindAndHold(TavrinPaintEntityScopedReadLock<Entity>& hold, KeyInfo& request, int position) {
    auto* entity = static_cast<Entity*>(FindFramePaint(request, position));
    return hold.Hold(entity, CacheFolderOf(request));
}

}  // namespace

TavrinFramePaintData* TavrinFramePaintScopedReadLock::FindAndFetchFramePaint(KeyInfo& request) {
    return FindAndHold(*this, request, tavrin::kParamPaintKeyframes);
}

TavrinFillPaintData* TavrinFillPaintScopedReadLock::FindAndFetchFramePaint(KeyInfo& request) {
    return FindAndHold(*this, request, tavrin::kParamFillKeyframes);
}

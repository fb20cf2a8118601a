// The new paint entities of a stroke's keyframe: a copy of the frame paint (or fill) that the keyframe
// names at the stroke's time, listed in its store and named by a keyframe at that time.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"

struct KeyInfo;
class TavrinEntityData;

/// A new frame-paint (position 5) or fill (position 6) entity at `time`: a copy of the entity the
/// keyframe names there, or an empty one of the layer's size when it names none; listed in its store,
/// named by a keyframe at `time`, with its file in the instance's data folder, deleted at shut-down unless
/// the project is saved with it, and marked in use: the caller gives the use back with ReleaseStrokeFrame
/// once it has stored the entity. Null, with the keyframe left as it was, when the keyframes cannot be
/// read, when the entity that is named cannot be fetched (its data file is missing or damaged), without a
/// store, or when the keyframe cannot be written: a stroke must never replace paint it could not read with
/// an empty entity.
TavrinEntityData* CreateNewFrameWithOldFrameData(KeyInfo& key, const A_Time& time, A_long position);

/// The two halves of CreateNewFrameWithOldFrameData for a stroke, which keys its entities only once its
/// paint is merged into them: the copy (not yet listed in its store nor named by a keyframe; null as
/// above, with `readError` the host's error when the keyframes cannot be read), then the keyframe, the
/// listing and the use (false, with the copy deleted, when the keyframe cannot be written). A copy that is
/// not keyed is deleted with DropStrokeFrame.
TavrinEntityData* CopyFrameForStroke(KeyInfo& key, const A_Time& time, A_long position, PF_Err& readError);
bool KeyStrokeFrame(KeyInfo& key, const A_Time& time, TavrinEntityData* fresh, A_long position);
void DropStrokeFrame(KeyInfo& key, TavrinEntityData* fresh, A_long position);

/// `named` := the entity the keyframe governing `time` names on the position's stream (5 or 6): 0 where no
/// keyframe governs the time or it names nothing. Returns the host's error when the keyframes cannot be
/// read (`named` is then 0, which must not be taken for a frame without paint).
PF_Err EntityNamedAt(KeyInfo& key, const A_Time& time, A_long position, uint64_t& named);

/// Gives back the use that CreateNewFrameWithOldFrameData took (null does nothing).
void ReleaseStrokeFrame(TavrinEntityData* fresh);

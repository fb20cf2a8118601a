// The frame paint and fill of a request's time: found through the keyframe that governs the time on
// "Paint Keyframes" (5) or "Fill Keyframes" (6), and held by read locks while a render reads them.
#pragma once

struct KeyInfo;
class TavrinEntityData;

/// The entity of the keyframe governing the request's time on the position's stream (5 or 6): null when
/// no keyframe lies at the time and the motion around it is linear, or when the keyframe names nothing.
TavrinEntityData* FindFramePaint(KeyInfo& request, int position);

#include "EntityReadLock.h"

/// Holds the frame paint (position 5) of a request while a render reads it.
class TavrinFramePaintScopedReadLock : public TavrinPaintEntityScopedReadLock<TavrinFramePaintData> {
  public:
    /// Finds, holds and fetches the entity (null when there is none).
    TavrinFramePaintData* FindAndFetchFramePaint(KeyInfo& request);
};

/// Holds the fill (position 6) of a request while a render reads it.
class TavrinFillPaintScopedReadLock : public TavrinPaintEntityScopedReadLock<TavrinFillPaintData> {
  public:
    TavrinFillPaintData* FindAndFetchFramePaint(KeyInfo& request);
};

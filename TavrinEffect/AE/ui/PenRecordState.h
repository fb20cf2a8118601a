// The pen state the effect's tablet client hands on, made from the record the tablet server shares. The
// record lies in memory that any local process may write, so its numbers are taken as outside input.
#pragma once

#include "TabletServerData.h"
#include "ui/PenState.h"

/// Bytes 4 to 31 of the record as the pen state: a number that is not finite becomes 0, the pressure is
/// kept within 0..1 and the tilts within -1..1 (what the brush dynamics take them for).
GraphicPenStateData PenStateOfRecord(const OXLD_TabletServerData& data);

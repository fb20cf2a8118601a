// The pen state the effect's tablet client hands on, made from the record the tablet server shares. The
// record lies in memory that any local process may write, so its numbers are taken as outside input.
#pragma once

#include "TabletServerData.h"
#include "ui/PenState.h"

/// Bytes 4 to 31 of the record as the pen state: a number that is not finite becomes 0, the pressure is
/// kept within 0..1, and each tilt, kept within the server's -1..1, is handed on in degrees away from
/// upright (-90..90), as the Windows pen client hands it and the brush dynamics take it.
GraphicPenStateData PenStateOfRecord(const OXLD_TabletServerData& data);

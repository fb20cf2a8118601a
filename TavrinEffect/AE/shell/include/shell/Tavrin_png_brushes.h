// PNG brushes kept across sessions: their entities live in memory only, so a reopened project has the
// records of its brush files but not their tips.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"

struct my_global_data;
struct SequenceDataVars;

/// What the user is told when a brush file named by a reopened project cannot be read: the brush leaves the
/// gallery. Followed by the file's path.
inline constexpr const char* kBrushFileGoneMessage =
    "Daubrix:\nA brush was removed from the gallery: its file could not be read:\n";

/// Gives every brush-file record of the block whose brush the store does not hold its tip again, read from
/// the record's file under the record's own identifier, so that the selection and the record's values stay
/// as they were. A record whose file cannot be read is dropped (and no longer selected), and the user is
/// told. Does nothing without the monitor's brush store. UI thread.
void ReloadFileBrushes(PF_InData* in_data, my_global_data& global, SequenceDataVars& block);

/// Whether the store holds the brush of the block's brush-file record `uid`, reloading it as above when it
/// does not; false when the record is gone or was dropped.
bool HoldFileBrush(PF_InData* in_data, my_global_data& global, SequenceDataVars& block, uint64_t uid);

// Building the glimmet structures of one glimmet paint, aside from the render data that will take them.
#pragma once

#include <cstdint>
#include <span>

#include "TavrinSamples.h"
#include "ae/AE_Effect.h"
#include "shell/TavrinRenderData.h"

/// Structures for the samples: each copied into the repository's next 80-byte place (10,000 to a
/// magazine), the supermesh initialised from them, and every sample entered, in order, into a new lookup.
/// Throws OX_EXCEPTION 1 when memory runs out.
TavrinGlimmetData BuildGlimmetData(SPBasicSuite* basicSuite,
                                   std::span<const tavrin::TavrinGlimmetSampleData> samples);

/// Structures for the glimmet paint entity of the identifier, found in the monitor's glimmet store; the
/// entity is told to purge its own copy afterwards. An identifier of 0, a missing entity or one without
/// samples gives empty structures. Throws OX_EXCEPTION 1 when memory runs out.
TavrinGlimmetData LoadGlimmetData(PF_InData* in_data, uint64_t glimmetPaintUID);

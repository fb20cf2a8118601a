// A stage-1 row of float pixels with buffers of its own: the source (every pixel one colour), the destination
// and the pixel records; the tests fill in the passes.
#pragma once

#include <cstddef>
#include <vector>

#include "GlimmetStages.h"

namespace tavrin {

struct GlimmetStage1RowBuffers {
    std::vector<PF_PixelFloat> source, destination;
    std::vector<GlimmetPixelRecord> records;
    GlimmetStage1Row row;

    GlimmetStage1RowBuffers(int width, PF_PixelFloat fill)
        : source(std::size_t(width), fill), destination(source.size()), records(source.size()) {
        row.source = source.data(), row.depth = 3, row.destination = destination.data();
        row.records = records.data(), row.width = width;
    }
    // The row points into the buffers.
    GlimmetStage1RowBuffers(const GlimmetStage1RowBuffers&) = delete;
    GlimmetStage1RowBuffers& operator=(const GlimmetStage1RowBuffers&) = delete;
};

}  // namespace tavrin

// Evaluation of objects' transforms: position, rotation (heading, pitch, bank in radians) and scale,
// from their animation tracks at the document's time, or from their parameters where no track is.
#pragma once

#include <vector>

#include "c4d/c4d_nodes.h"

namespace c4dhost {

/// Point positions of a mesh at a time: keys in time order, linear in between.
struct PointKey {
    Float time = 0;
    std::vector<Vector> points;
};

/// Sets every object's local matrix for the document's current time.
void ApplyAnimation(BaseDocument* doc);
/// Rebuilds the deform cache of a mesh from its point keys at the document's time (a new cache object,
/// as every evaluation of a deformed object makes).
void ApplyPointKeys(BaseDocument* doc, PolygonObject* mesh, const std::vector<PointKey>& keys);

}  // namespace c4dhost

// The supermesh's filter of candidate triangles. The closest-point search asks it for most candidates it
// measures (millions a frame): defined here, inline, so that the search tests box and material in its own
// scan instead of calling across files.
#pragma once

#include "glimmet/TavrinMesh.h"
#include "glimmet/TavrinMeshAccessData.h"

/// Whether the sample of the polygon's first vertex has the material.
inline bool PolygonOfMaterial(const TavrinMesh& mesh, const DX_Polygon& polygon,
                              const tavrin::TavrinMaterialID& material) {
    const DX_Vertex& first = mesh.TavrinMesh::getVertices()[polygon.a];
    const tavrin::TavrinGlimmetSampleData* sample = mesh.Cell(int32_t(first.w.x), int32_t(first.w.y)).sample;
    return sample != nullptr && tavrin::MatchObjectID(sample->materialId, material);
}

/// A polygon of the current mesh is a candidate at P when P lies in its box and the sample of its first
/// vertex has the current material. A search at several points at once asks it for each.
inline bool PolygonEligibleAt(unsigned polygonIndex, void* userData, const gx::math3d::vector& P) {
    const auto& access = *static_cast<const TavrinMeshAccessData*>(userData);
    const TavrinMesh& mesh = *access.currentMesh;
    // Called for most candidates a search measures: the mesh's own accessors, without a virtual call.
    const DX_Polygon& polygon = mesh.TavrinMesh::getPolygons()[polygonIndex];
    return polygon.box.contains(P) && PolygonOfMaterial(mesh, polygon, access.material.materialId);
}

/// The same at the access record's query point.
inline bool PolygonEligibilityPreDistanceCheck(unsigned polygonIndex, void* userData) {
    const auto& access = *static_cast<const TavrinMeshAccessData*>(userData);
    return PolygonEligibleAt(polygonIndex, userData, {access.x, access.y, access.z});
}

/// True when the lookup table's walk to P (taken in floats) is sure to pass a node that lists the polygon:
/// P lies strictly inside the polygon's box as the table places it (DX_FloatBox), and the table lists a
/// polygon in nodes that cover that box. The rest is left to the walk.
inline bool PolygonListedOnPathTo(const DX_Polygon& polygon, const gx::math3d::vector& P) {
    return DX_FloatBox(polygon).StrictlyHolds(P);
}

#include "dxshapecache.h"

namespace {

// Inline into both callers: a cache miss is most lookups' lot where the triangles are small.
[[gnu::always_inline]] inline void WriteShape(const DX_Vertex* vertices, const DX_Polygon& polygon,
                                              DX_PolygonShape& shape) {
    const DX_Vertex* corner[3] = {&vertices[polygon.a], &vertices[polygon.b], &vertices[polygon.c]};
    const gx::math3d::vector triangle[3] = {corner[0]->position, corner[1]->position, corner[2]->position};
    shape.triangle = gx::math3d::ShapeOf(triangle);
    for (int i = 0; i < 3; ++i) shape.radius[i] = corner[i]->w.z;
}

}  // namespace

DX_PolygonShape PolygonShapeOf(const DX_Vertex* vertices, const DX_Polygon& polygon) {
    DX_PolygonShape shape;
    WriteShape(vertices, polygon, shape);
    return shape;
}

void DX_ShapeCache::Clear() {
    if (!m_slots) return;
    for (unsigned i = 0; i < kSlots; ++i) m_slots[i].index = kNone;
}

void DX_ShapeCache::Fill(Slot& slot, unsigned index) {
    WriteShape(m_vertices, m_polygons[index], slot.shape);
    slot.index = index, slot.vertices = m_vertices, slot.polygons = m_polygons;
}

void DX_ShapeCache::MakeSlots() {
    m_slots = std::make_unique<Slot[]>(kSlots);
}

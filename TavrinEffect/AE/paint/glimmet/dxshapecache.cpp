#include "dxshapecache.h"

namespace {

// Inline into both callers: a cache miss is most lookups' lot where the triangles are small.
[[gnu::always_inline]] inline void WriteShape(const DX_Vertex* vertices, const DX_Polygon& polygon,
                                              DX_PolygonShape& shape) {
    const DX_Vertex& a = vertices[polygon.a];
    const DX_Vertex& b = vertices[polygon.b];
    const DX_Vertex& c = vertices[polygon.c];
    gx::math3d::WriteShapeOf(a.position, b.position, c.position, shape.triangle);
    shape.radius[0] = a.w.z, shape.radius[1] = b.w.z, shape.radius[2] = c.w.z;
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

#include "dxshapecache.h"

void PutPolygonShape(const DX_Vertex* vertices, const DX_Polygon& polygon, DX_PolygonShape& shape) {
    const DX_Vertex* corner[3] = {&vertices[polygon.a], &vertices[polygon.b], &vertices[polygon.c]};
    const gx::math3d::vector triangle[3] = {corner[0]->position, corner[1]->position, corner[2]->position};
    shape.triangle = gx::math3d::ShapeOf(triangle);
    for (int i = 0; i < 3; ++i) shape.radius[i] = corner[i]->w.z;
}

DX_PolygonShape PolygonShapeOf(const DX_Vertex* vertices, const DX_Polygon& polygon) {
    DX_PolygonShape shape;
    PutPolygonShape(vertices, polygon, shape);
    return shape;
}

void DX_ShapeCache::Clear() {
    for (Slot& slot : m_slots) slot.index = kNone;
}

void DX_ShapeCache::Fill(Slot& slot, unsigned index) {
    PutPolygonShape(m_vertices, m_polygons[index], slot.shape);
    slot.index = index, slot.vertices = m_vertices, slot.polygons = m_polygons;
}

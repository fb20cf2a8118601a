/*
 * Works out polygon shapes from mesh vertices and manages the cache's slots, which are made on the
 * first Use, emptied by Clear and refilled one at a time by Fill.
 */
#include "dxshapecache.h"

DX_PolygonShape PolygonShapeOf(const DX_Vertex* vertices, const DX_Polygon& polygon) {
    DX_PolygonShape shape;
    WritePolygonShapeOf(vertices, polygon, shape);
    return shape;
}

void DX_ShapeCache::Clear() {
    if (!m_slots) return;
    for (unsigned i = 0; i < kSlots; ++i) m_slots[i].index = kNone;
}

void DX_ShapeCache::Fill(Slot& slot, unsigned index) {
    WritePolygonShapeOf(m_vertices, m_polygons[index], slot.shape);
    // Keeping both array pointers lets Of turn away a slot that holds the same index from another
    // mesh.
    slot.index = index, slot.vertices = m_vertices, slot.polygons = m_polygons;
}

void DX_ShapeCache::MakeSlots() {
    m_slots = std::make_unique<Slot[]>(kSlots);
}

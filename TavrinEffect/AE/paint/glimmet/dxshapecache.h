// The shapes of the triangles a closest-point search evaluated last, kept for the next query points: a
// neighbouring point mostly evaluates the same one or two triangles again, and the parts of an evaluation
// that do not depend on the point are about a third of it.
#pragma once

#include "dxmesh.h"

DX_PolygonShape PolygonShapeOf(const DX_Vertex* vertices, const DX_Polygon& polygon);
/// The same written into `shape` in place. Inline: a miss of the cache, or a new kept triangle, is most
/// lookups' lot where the triangles are small.
[[gnu::always_inline]] inline void WritePolygonShapeOf(const DX_Vertex* vertices, const DX_Polygon& polygon,
                                                       DX_PolygonShape& shape) {
    const DX_Vertex& a = vertices[polygon.a];
    const DX_Vertex& b = vertices[polygon.b];
    const DX_Vertex& c = vertices[polygon.c];
    gx::math3d::WriteShapeOf(a.position, b.position, c.position, shape.triangle);
    shape.radius[0] = a.w.z, shape.radius[1] = b.w.z, shape.radius[2] = c.w.z;
}

/// Polygon shapes by mesh (its vertex and polygon arrays) and polygon index, direct-mapped into slots: its
/// size does not depend on the meshes'. One cache serves every candidate list of a thread, so a shape
/// outlives the list that worked it out; there are slots for about a row of pixels' triangles, so that the
/// row below finds most of its own. A mesh at one address is taken to stay unchanged; a caller that changes
/// one in place calls Clear.
class DX_ShapeCache {
  public:
    /// Every later Of reads these arrays; shapes of other arrays stay kept but are never handed out for them.
    void Use(const DX_Vertex* vertices, const DX_Polygon* polygons) {
        if (!m_slots) [[unlikely]]
            MakeSlots();
        m_vertices = vertices, m_polygons = polygons;
    }
    /// Forgets every shape (the polygons or vertices changed in place).
    void Clear();
    /// The shape of polygon `index` (below the polygon count) of the arrays in use, worked out unless kept.
    /// After Use.
    const DX_PolygonShape& Of(unsigned index) {
        Slot& slot = m_slots[index % kSlots];
        if (slot.index != index || slot.polygons != m_polygons || slot.vertices != m_vertices)
            Fill(slot, index);
        return slot.shape;
    }

    static constexpr unsigned kSlots = 4096;

  private:
    static constexpr unsigned kNone = ~0u;
    struct Slot {
        unsigned index = kNone;
        const DX_Vertex* vertices = nullptr;
        const DX_Polygon* polygons = nullptr;
        DX_PolygonShape shape;
    };

    void Fill(Slot& slot, unsigned index);
    void MakeSlots();

    const DX_Vertex* m_vertices = nullptr;
    const DX_Polygon* m_polygons = nullptr;
    std::unique_ptr<Slot[]> m_slots;  ///< made on the first Use: a record that never searches needs none
};

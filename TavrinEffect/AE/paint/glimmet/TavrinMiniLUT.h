// One node of the octree over reference space. A node covers the cube centre +- half size (boundaries
// included); samples are stored, with their radius, in every node of half size in [r, 2r) that their
// bounding cube touches; polygons in the nodes their box overlaps enough. Children come from the owning
// table's node dispenser and are destroyed by that table.
#pragma once

#include "dxmesh.h"
#include "foundation/OX_MemDispenser.h"
#include "glimmet/TavrinMeshAccessData.h"

/// Nodes are not split below this half size: a sample or polygon smaller than that is stored in the node
/// of this size, so that a tiny radius cannot deepen the tree without end (2^-30 of the unit cube).
inline constexpr float kMinNodeHalfSize = 1.0f / 1073741824.0f;

class TavrinMiniLUT {
  public:
    TavrinMiniLUT(float centerX, float centerY, float centerZ, float halfSize, OXLD_CrossMemHandler* handler);
    TavrinMiniLUT(const TavrinMiniLUT&) = delete;
    TavrinMiniLUT& operator=(const TavrinMiniLUT&) = delete;

    void SetSampleWithRad(const tavrin::TavrinGlimmetSampleData* sample, OX_MemDispenser& nodes);
    void SetPolygon(const DX_Polygon& polygon, unsigned int polygonIndex, OX_MemDispenser& nodes);
    void RemoveSample(const tavrin::TavrinGlimmetSampleData* sample);
    /// The first sample on the path of `sample`'s position with its mesh group and exactly its position.
    const tavrin::TavrinGlimmetSampleData* FindIdentical(const tavrin::TavrinGlimmetSampleData* sample) const;

    void GetSamplesArray(float x, float y, float z, TavrinSampleList& out) const;
    void GetPolygonArray(float x, float y, float z, TavrinPolygonList& out) const;
    /// The last node on the point's path that holds polygons, or null: points with the same one get the
    /// same list from GetPolygonArray. The walk starts where the memo's last walk through this table still
    /// holds the point; `memo` receives the points whose walk makes the same turns, but for a last turn
    /// that leads to no polygons whichever way it goes (reach), and the polygon lists of the path's nodes
    /// (runs, together GetPolygonArray's list).
    const TavrinMiniLUT* LastPolygonNode(float x, float y, float z, TavrinWalkMemo& memo) const;
    void GetSamplesCube(float x, float y, float z, float r, TavrinSampleListRefs& out) const;
    /// Walks towards `point` (or towards `probe` while the half size exceeds a non-zero limit) and adds the
    /// sample lists of nodes not visited before; returns the last node visited.
    const TavrinMiniLUT* GetNearestSamples(const float* point, const float* probe, float limit,
                                           TavrinSampleListRefs& out,
                                           OX_VectorExtra<void*, 100>& visited) const;

    TavrinMiniLUT* GetSub(float x, float y, float z) const { return m_children[ChildIndex(x, y, z)]; }
    TavrinMiniLUT* CreateSub(float x, float y, float z, OX_MemDispenser& nodes);
    bool IsSampleInRangeForTopLut(const tavrin::TavrinGlimmetSampleData* sample) const;
    bool IsPolygonInRangeForTopLut(const DX_Polygon& polygon) const;
    TavrinMiniLUT* CreateParentLutForSample(const tavrin::TavrinGlimmetSampleData* sample,
                                            OX_MemDispenser& nodes);
    TavrinMiniLUT* CreateParentLutForPolygon(const DX_Polygon& polygon, OX_MemDispenser& nodes);
    /// 1: store the polygon here; 2: its box misses this node; 0: hand it to the children.
    int ShouldAddPloygon(const DX_Polygon& polygon) const;

    int ChildIndex(float x, float y, float z) const {
        return 4 * (x >= m_centerX) + 2 * (y >= m_centerY) + (z >= m_centerZ);
    }
    TavrinMiniLUT* Child(int index) const { return m_children[index]; }
    float CenterX() const { return m_centerX; }
    float CenterY() const { return m_centerY; }
    float CenterZ() const { return m_centerZ; }
    float HalfSize() const { return m_halfSize; }
    const TavrinSampleList& Samples() const { return m_samples; }
    const TavrinPolygonList& Polygons() const { return m_polygons; }

  private:
    /// The child indices that the eight corners of the box (x, y, z) +- (rx, ry, rz) select, each once, in
    /// corner order (-,-,-), (-,-,+), ..., (+,+,+); returns how many.
    int CornerChildren(float x, float y, float z, float rx, float ry, float rz, int* indices) const;
    TavrinMiniLUT* CreateChild(int index, OX_MemDispenser& nodes);
    bool AnyChildHoldsPolygons() const;
    static void PrefetchNextAlongX(float x, float y, float z, const TavrinWalkMemo& memo);
    TavrinMiniLUT* CreateParent(float targetX, float targetY, float targetZ, OX_MemDispenser& nodes);

    /// The child at `index` when polygons lie in it or under it, else null, without reading the child.
    const TavrinMiniLUT* PolygonChild(int index) const {
        return (m_childrenWithPolygons >> index) & 1u ? m_children[index] : nullptr;
    }

    // What a walk reads of every node it passes comes first, together: a walk's cost is its cache misses.
    OXLD_CrossMemHandler* m_handler;
    float m_centerX, m_centerY, m_centerZ, m_halfSize;
    bool m_polygonsBelow = false;        ///< this node or one under it holds polygons
    uint8_t m_childrenWithPolygons = 0;  ///< bit i: child i holds polygons or has them under it
    TavrinMiniLUT* m_children[8] = {};
    TavrinPolygonList m_polygons;
    TavrinSampleList m_samples;
};

/// A node placed in the dispenser's memory.
TavrinMiniLUT* NewNode(OX_MemDispenser& nodes, float x, float y, float z, float halfSize,
                       OXLD_CrossMemHandler* handler);

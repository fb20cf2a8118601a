// The lookup table of one mesh: an octree of samples and polygons without material, and one further table
// per material colour, found by that colour. Filled once on one thread, then queried by any number of
// threads, each with its own TavrinMeshAccessData.
#pragma once

#include <memory>
#include <vector>

#include "glimmet/TavrinMiniLUT.h"
#include "glimmet/TavrinWildLUT.h"

struct SPBasicSuite;

/// Entries beyond this distance from the origin are not stored: the root would have to grow past any
/// real reference space (a NaN UV pixel or a corrupt file), and growth must end.
inline constexpr float kMaxLUTExtent = 1048576.0f;

class TavrinSuperLUT {
  public:
    explicit TavrinSuperLUT(SPBasicSuite* basicSuite);
    ~TavrinSuperLUT();
    TavrinSuperLUT(const TavrinSuperLUT&) = delete;
    TavrinSuperLUT& operator=(const TavrinSuperLUT&) = delete;

    /// Stores the sample under its material. Skipped: radius not above 0 (or not a number), a position
    /// that is not finite or lies beyond kMaxLUTExtent, a material colour that is not finite, and a sample
    /// of the same mesh group at exactly the same position.
    void SetSampleWithRad(const tavrin::TavrinGlimmetSampleData* sample, TavrinMeshAccessData& access);
    /// Stores the polygon index under the access record's current material (set by the caller).
    void SetPolygon(const DX_Polygon& polygon, unsigned int polygonIndex, TavrinMeshAccessData& access);
    /// Moves the sample to the nodes of its new radius (the root does not grow).
    void AdjustSampleWithRad(tavrin::TavrinGlimmetSampleData* sample, float newRadius,
                             TavrinMeshAccessData& access);
    const tavrin::TavrinGlimmetSampleData* FindIdentical(const tavrin::TavrinGlimmetSampleData* sample,
                                                         TavrinMeshAccessData& access);

    /// The table of a material, created when missing; this table for a material without ID; null for a
    /// colour that is not finite (it could never be matched).
    TavrinSuperLUT* GetLUTForID(const tavrin::TavrinMaterialBlock& material, TavrinMeshAccessData& access);
    /// The existing table of a colour when the current material has an ID, else null.
    TavrinSuperLUT* GetObjectIdLUT(float red, float green, float blue, TavrinMeshAccessData& access);

    /// Samples on the point's path, this table's first, then the current material's table's.
    void GetSamplesArray(float x, float y, float z, TavrinMeshAccessData& access);
    /// Appends the polygon indices on the point's path to the access record's polygon array.
    void GetPolygonArray(float x, float y, float z, TavrinMeshAccessData& access);
    /// What decides GetPolygonArray's list at the point: points with equal paths get equal lists. `reach`
    /// receives the points sure to have the same path while the current material's table stays the same.
    TavrinPolygonPath GetPolygonPath(float x, float y, float z, TavrinMeshAccessData& access,
                                     TavrinPathReach& reach);
    /// The lists of the path that the access record's last GetPolygonPath returned (GetPolygonArray's list,
    /// run by run), valid until its next walk. Apart from the walk: most walks need no lists.
    static const TavrinPolygonRuns& PolygonRuns(const TavrinPolygonPath& path, TavrinMeshAccessData& access);
    /// The table of the access record's current material, or null. No ID is decided inline: every rendered
    /// pixel's read asks, and most renders have no ID pass.
    const TavrinSuperLUT* MaterialTable(TavrinMeshAccessData& access) {
        return access.material.materialId.flag == 0 ? nullptr : CurrentMaterialLUT(access);
    }
    void GetSamplesCube(float x, float y, float z, float r, TavrinSampleListRefs& out,
                        TavrinMeshAccessData& access);
    void FindNearestNeighbors(const float* point, TavrinSampleListRefs& out, TavrinMeshAccessData& access);

    const TavrinMiniLUT* Root() const { return m_root; }
    /// True while nothing has been stored.
    bool IsEmpty() const;
    /// Tables made so far for materials with an ID.
    int MaterialLUTCount() const { return int(m_materialLUTs.size()); }

  private:
    TavrinSuperLUT(SPBasicSuite* basicSuite, OX_MemDispenser* nodeSource);
    TavrinSuperLUT* CurrentMaterialLUT(TavrinMeshAccessData& access);
    void InsertSample(const tavrin::TavrinGlimmetSampleData* sample);
    void InsertPolygon(const DX_Polygon& polygon, unsigned int polygonIndex);
    void FindNearestNeighborsInLUT(const TavrinMiniLUT* root, TavrinSampleListRefs& out,
                                   TavrinMeshAccessData& access, const float* point) const;
    void DestroyNodes();

    std::unique_ptr<OX_MemDispenser>
        m_ownNodes;  ///< the top table's node pool, shared by its material tables
    std::unique_ptr<OX_MemDispenser> m_lutDispenser;
    OX_MemDispenser* m_nodes;
    std::unique_ptr<OXLD_CrossMemHandler> m_handler;
    SPBasicSuite* m_basicSuite;
    TavrinMiniLUT* m_root = nullptr;
    TavrinMiniLUT* m_constructorRoot =
        nullptr;  ///< the unit cube, allocated on its own; all others are pooled
    Tavrin_WildLUT m_wildLUT;
    std::vector<TavrinSuperLUT*> m_materialLUTs;
};

// The meshes of one glimmet paint, one per run of a mesh group, and the gathering of the paint samples
// that belong at an output pixel: through the closest point on each mesh's surface, or, where no surface
// is near enough, by averaging the samples nearby.
#pragma once

#include <memory>
#include <vector>

#include "glimmet/TavrinEligibility.h"
#include "glimmet/TavrinMesh.h"

class TavrinSupermesh {
  public:
    /// One mesh per run of consecutive samples of one mesh group (sort with TavrinSampleIndexSortFunction
    /// first; a group in two runs makes two meshes). The dispenser must outlive the supermesh.
    template <class Dispenser>
    void Init(const Dispenser& dispenser, SPBasicSuite* basicSuite) {
        m_meshes.clear();
        for (unsigned i = 0; i < unsigned(dispenser.SampleCount());) {
            auto mesh = std::make_unique<TavrinMesh>();
            i = mesh->Init(dispenser, i, basicSuite);
            m_meshes.push_back(std::move(mesh));
        }
    }

    /// Fills the access record's output array with the samples at its query point, one per mesh found,
    /// and makes it the current array.
    void GetSamplesArray(TavrinMeshAccessData& access) const;
    /// The lookup alone: hands the samples at the access record's query point over as ProduceSample does
    /// (to its sink when it has one), in the order GetSamplesArray lists them.
    void ProduceSamples(TavrinMeshAccessData& access) const;
    void GetSamplesArrayByProximity(TavrinMeshAccessData& access) const;

    int32_t MeshCount() const { return int32_t(m_meshes.size()); }
    const TavrinMesh& Mesh(int32_t i) const { return *m_meshes[std::size_t(i)]; }

  private:
    bool SampleMesh(TavrinMesh& mesh, TavrinMeshAccessData& access) const;
    void AverageNearbySamples(TavrinMesh& mesh, float r, TavrinMeshAccessData& access) const;

    std::vector<std::unique_ptr<TavrinMesh>> m_meshes;
};

bool PolygonEligibilityPreGatherCheck(unsigned polygonIndex, void* userData);
double Distance3DUnrooted(double x1, double y1, double z1, double x2, double y2, double z2);
/// The scale of a texture-map cell after the texture anti-aliasing boost b in [-1, 1]. Inline: every
/// rendered pixel's read takes it.
inline double ApplyTextureAABoost(double scale, float boost) {
    if (boost <= -1.0f) return 1.0;
    if (boost > 0.0f) return (1.0 - boost) * scale + boost * (scale * 0.5);
    if (boost < 0.0f) return scale * (boost + 1.0) - boost;
    return scale;
}

// The geometry of a document at one time, in world space, for ray casting: every polygon object that
// the scene's objects stand for (deform caches before caches, then children), triangles and quads. A
// sphere set to render perfect is one ray object of its own kind: rays hit its true surface, and the
// polygon of its cache under the hit point gives the hit's corner weights and UVW.
#pragma once

#include <memory>
#include <vector>

#include "c4d/c4d_render.h"

namespace c4dhost {

/// Container ID of a host-side surface property: the object's surface lets light through.
inline constexpr Int32 kHostTransparent = 1990001;

class RayScene {
  public:
    explicit RayScene(BaseDocument* doc);
    /// The nearest hit in (tiny, maxdist] along the ray, skipping the polygon `last`.
    bool Trace(const Ray& ray, Float maxdist, const RayHitID& last, SurfaceIntersection* si) const;
    /// Corner weights of a point on a hit polygon (triangle barycentrics; quads as two triangles).
    void Weights(const RayHitID& hit, const Vector& p, RayPolyWeight* w) const;
    /// Whether the surface of the hit object lets light through.
    bool IsTransparent(const RayHitID& hit) const;
    /// UVW of a polygon of a ray object (its first UVW set); zero without UVW.
    UVWStruct Uvw(const RayObject* object, Int32 polygon) const;
    size_t SurfaceCount() const { return m_surfaces.size(); }

  private:
    struct Surface {
        RayObject object;
        const PolygonObject* mesh = nullptr;  // the polygons and UVW
        std::vector<Vector> world;
        Vector centre;
        Float radius = 0;
        bool transparent = false;
        // A perfect sphere: the sphere's radius and the inverse of its global matrix.
        Float sphereRadius = 0;
        Matrix toLocal;
    };
    void Collect(BaseObject* op);
    Surface* AddSurface(PolygonObject* p, Int32 kind, BaseObject* link);
    void AddSphere(BaseObject* sphere, PolygonObject* cache);
    const Surface* Find(const RayObject* object) const;
    void TracePolygons(const Surface& surface, const Ray& ray, Float maxdist, const RayHitID& last,
                       bool& found, SurfaceIntersection* si) const;
    void TraceSphere(const Surface& surface, const Ray& ray, Float maxdist, const RayHitID& last, bool& found,
                     SurfaceIntersection* si) const;

    std::vector<std::unique_ptr<Surface>> m_surfaces;
};

}  // namespace c4dhost

#include "c4dhost/RayScene.h"

#include <algorithm>
#include <cmath>

#include "c4dhost/Primitives.h"

namespace c4dhost {

namespace {

// A hit closer than this to the ray origin is the surface the ray starts on.
constexpr Float kMinDistance = 1e-7;

// Möller-Trumbore: distance along the ray and barycentrics (u, v) of corners b and c.
bool HitTriangle(const Ray& ray, const Vector& a, const Vector& b, const Vector& c, Float& t, Float& u,
                 Float& v) {
    const Vector e1 = b - a, e2 = c - a;
    const Vector pv = ray.v.Cross(e2);
    const Float det = e1.Dot(pv);
    if (std::fabs(det) < 1e-14) return false;
    const Float inv = 1.0 / det;
    const Vector tv = ray.p - a;
    u = tv.Dot(pv) * inv;
    if (u < 0 || u > 1) return false;
    const Vector qv = tv.Cross(e1);
    v = ray.v.Dot(qv) * inv;
    if (v < 0 || u + v > 1) return false;
    t = e2.Dot(qv) * inv;
    return true;
}

bool MissesSphere(const Ray& ray, const Vector& centre, Float radius) {
    const Vector oc = centre - ray.p;
    const Float along = oc.Dot(ray.v);
    const Float distSq = oc.SquaredLength() - along * along;
    return distSq > radius * radius && oc.SquaredLength() > radius * radius;
}

// The polygon whose triangle (a, b, c) or (a, c, d) the ray crosses, or -1.
Int32 CrossedPolygon(const RayObject& ro, const Ray& ray) {
    for (Int32 i = 0; i < ro.vcnt; ++i) {
        const CPolygon& poly = ro.vadr[i];
        Float t, u, v;
        if ((HitTriangle(ray, ro.padr[poly.a], ro.padr[poly.b], ro.padr[poly.c], t, u, v) && t > 0) ||
            (!poly.IsTriangle() &&
             HitTriangle(ray, ro.padr[poly.a], ro.padr[poly.c], ro.padr[poly.d], t, u, v) && t > 0))
            return i;
    }
    return -1;
}

// The polygon of a sphere's cache under a point of the sphere: the one that the ray from the centre
// through the point crosses; on a shared edge, where rounding may let the ray slip between the two, the
// polygon whose corners lie closest in direction.
Int32 PolygonUnder(const RayObject& ro, const Vector& centre, const Vector& p) {
    const Ray radial{centre, (p - centre).GetNormalized()};
    if (const Int32 crossed = CrossedPolygon(ro, radial); crossed >= 0) return crossed;
    Int32 best = -1;
    Float bestDot = -2;
    for (Int32 i = 0; i < ro.vcnt; ++i) {
        const CPolygon& poly = ro.vadr[i];
        const Vector mid = (ro.padr[poly.a] + ro.padr[poly.b] + ro.padr[poly.c] + ro.padr[poly.d]) * 0.25;
        const Float dot = (mid - centre).GetNormalized().Dot(radial.v);
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

// Where the ray from `centre` through p meets the plane of the triangle (a, b, c); p when parallel.
Vector RadialOnPlane(const Vector& centre, const Vector& p, const Vector& a, const Vector& b,
                     const Vector& c) {
    const Vector n = (b - a).Cross(c - a), dir = p - centre;
    const Float along = n.Dot(dir);
    if (along == 0) return p;
    return centre + dir * (n.Dot(a - centre) / along);
}

bool HostTransparent(BaseObject* op) {
    for (; op; op = op->GetCacheParent())
        if (op->GetData().GetBool(kHostTransparent)) return true;
    return false;
}

}  // namespace

RayScene::RayScene(BaseDocument* doc) {
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext()) Collect(op);
}

void RayScene::Collect(BaseObject* op) {
    BaseObject* cache = op->GetCache();
    const bool perfect = op->GetType() == Osphere && op->GetData().GetBool(PRIM_SPHERE_PERFECT) &&
                         !op->GetDeformCache() && cache && cache->GetType() == Opolygon;
    if (perfect) {
        AddSphere(op, static_cast<PolygonObject*>(cache));
    } else if (op->GetType() == Opolygon) {
        if (op->GetDeformCache())
            Collect(op->GetDeformCache());
        else
            AddSurface(static_cast<PolygonObject*>(op), O_POLYGON, op);
    } else if (op->GetDeformCache()) {
        Collect(op->GetDeformCache());
    } else if (cache) {
        Collect(cache);
    }
    for (BaseObject* c = op->GetDown(); c; c = c->GetNext()) Collect(c);
}

RayScene::Surface* RayScene::AddSurface(PolygonObject* p, Int32 kind, BaseObject* link) {
    if (p->GetPolygonCount() == 0) return nullptr;
    auto surface = std::make_unique<Surface>();
    const Matrix mg = p->GetMg();
    for (Int32 i = 0; i < p->GetPointCount(); ++i) surface->world.push_back(mg * p->GetPointR()[i]);
    Vector sum;
    for (const Vector& w : surface->world) sum += w;
    surface->centre = sum / Float(std::max<size_t>(surface->world.size(), 1));
    for (const Vector& w : surface->world)
        surface->radius = std::max(surface->radius, (w - surface->centre).GetLength());
    surface->radius += 1e-6;
    surface->transparent = HostTransparent(link);
    surface->mesh = p;
    surface->object = {kind,
                       link,
                       surface->world.data(),
                       Int32(surface->world.size()),
                       p->GetPolygonR(),
                       p->GetPolygonCount()};
    m_surfaces.push_back(std::move(surface));
    return m_surfaces.back().get();
}

// The ray object of a perfect sphere stands for the sphere itself; its polygons are the cache's.
void RayScene::AddSphere(BaseObject* sphere, PolygonObject* cache) {
    Surface* surface = AddSurface(cache, O_SPHERE, sphere);
    if (!surface) return;
    const Matrix mg = sphere->GetMg();
    surface->sphereRadius = sphere->GetData().GetFloat(PRIM_SPHERE_RADIUS, 100);
    surface->toLocal = Inverse(mg);
    surface->centre = mg.off;
    const Float stretch = std::max({mg.v1.GetLength(), mg.v2.GetLength(), mg.v3.GetLength()});
    surface->radius = surface->sphereRadius * stretch + 1e-6;
}

const RayScene::Surface* RayScene::Find(const RayObject* object) const {
    for (const auto& p : m_surfaces)
        if (&p->object == object) return p.get();
    return nullptr;
}

bool RayScene::Trace(const Ray& ray, Float maxdist, const RayHitID& last, SurfaceIntersection* si) const {
    bool found = false;
    for (const auto& surface : m_surfaces) {
        if (MissesSphere(ray, surface->centre, surface->radius)) continue;
        if (surface->object.type == O_SPHERE)
            TraceSphere(*surface, ray, maxdist, last, found, si);
        else
            TracePolygons(*surface, ray, maxdist, last, found, si);
    }
    return found;
}

void RayScene::TracePolygons(const Surface& surface, const Ray& ray, Float maxdist, const RayHitID& last,
                             bool& found, SurfaceIntersection* si) const {
    const RayObject& ro = surface.object;
    for (Int32 i = 0; i < ro.vcnt; ++i) {
        if (last.object == &ro && last.polygon == i) continue;
        const CPolygon& poly = ro.vadr[i];
        Float t, u, v;
        const bool hitAbc = HitTriangle(ray, ro.padr[poly.a], ro.padr[poly.b], ro.padr[poly.c], t, u, v);
        const bool hit = hitAbc || (!poly.IsTriangle() && HitTriangle(ray, ro.padr[poly.a], ro.padr[poly.c],
                                                                      ro.padr[poly.d], t, u, v));
        if (!hit || t <= kMinDistance || t > maxdist || (found && t >= si->dist)) continue;
        found = true;
        si->hitid = {&ro, i};
        si->dist = t;
        si->p = ray.p + ray.v * t;
        const Vector& a = ro.padr[poly.a];
        si->n = (ro.padr[poly.b] - a).Cross(ro.padr[poly.c] - a).GetNormalized();
    }
}

// The ray against the sphere in its own space, where it is round whatever the object's scale: the
// nearer crossing first, then the farther (a ray leaving the surface it started on). The crossings are
// measured from the ray's point closest to the centre, which keeps their precision for rays that start
// far away (a parallel camera's rays start 100000 units back).
void RayScene::TraceSphere(const Surface& surface, const Ray& ray, Float maxdist, const RayHitID& last,
                           bool& found, SurfaceIntersection* si) const {
    const Vector o = surface.toLocal * ray.p, d = surface.toLocal.TransformVector(ray.v);
    const Float a = d.Dot(d);
    if (a == 0) return;
    const Float closest = -o.Dot(d) / a;
    const Vector nearest = o + d * closest;
    const Float halfSq = (surface.sphereRadius * surface.sphereRadius - nearest.Dot(nearest)) / a;
    if (halfSq < 0) return;
    const Float half = std::sqrt(halfSq);
    for (const Float t : {closest - half, closest + half}) {
        if (t <= kMinDistance || t > maxdist || (found && t >= si->dist)) continue;
        const Vector p = ray.p + ray.v * t;
        const Int32 polygon = PolygonUnder(surface.object, surface.centre, p);
        if (polygon < 0 || (last.object == &surface.object && last.polygon == polygon)) continue;
        found = true;
        si->hitid = {&surface.object, polygon};
        si->dist = t;
        si->p = p;
        // The local normal carried to world space by the transpose of the inverse.
        const Vector q = o + d * t;
        const Matrix& m = surface.toLocal;
        si->n = Vector(m.v1.Dot(q), m.v2.Dot(q), m.v3.Dot(q)).GetNormalized();
        return;
    }
}

void RayScene::Weights(const RayHitID& hit, const Vector& p, RayPolyWeight* w) const {
    *w = {};
    const Surface* surface = Find(hit.object);
    if (!surface || hit.polygon < 0 || hit.polygon >= hit.object->vcnt) return;
    const CPolygon& poly = hit.object->vadr[hit.polygon];
    const Vector* pts = hit.object->padr;
    // Barycentrics of q in triangle (a, b, c), from areas.
    auto bary = [](const Vector& q, const Vector& a, const Vector& b, const Vector& c, Float& wa, Float& wb,
                   Float& wc) {
        const Vector n = (b - a).Cross(c - a);
        const Float area = n.SquaredLength();
        if (area == 0) return false;
        wb = (q - a).Cross(c - a).Dot(n) / area;
        wc = (b - a).Cross(q - a).Dot(n) / area;
        wa = 1 - wb - wc;
        return wa >= -1e-9 && wb >= -1e-9 && wc >= -1e-9;
    };
    // A point of a perfect sphere is first taken along its radius onto the polygon's plane.
    auto onPolygon = [&](const Vector& a, const Vector& b, const Vector& c) {
        return hit.object->type == O_SPHERE ? RadialOnPlane(surface->centre, p, a, b, c) : p;
    };
    Float wa = 0, wb = 0, wc = 0;
    if (bary(onPolygon(pts[poly.a], pts[poly.b], pts[poly.c]), pts[poly.a], pts[poly.b], pts[poly.c], wa, wb,
             wc) ||
        poly.IsTriangle()) {
        *w = {wa, wb, wc, 0};
        return;
    }
    Float xa = 0, xc = 0, xd = 0;
    bary(onPolygon(pts[poly.a], pts[poly.c], pts[poly.d]), pts[poly.a], pts[poly.c], pts[poly.d], xa, xc, xd);
    *w = {xa, 0, xc, xd};
}

bool RayScene::IsTransparent(const RayHitID& hit) const {
    const Surface* surface = Find(hit.object);
    return surface && surface->transparent;
}

UVWStruct RayScene::Uvw(const RayObject* object, Int32 polygon) const {
    const Surface* surface = Find(object);
    if (!surface || polygon < 0 || size_t(polygon) >= surface->mesh->Uvw().size()) return {};
    return surface->mesh->Uvw()[size_t(polygon)];
}

}  // namespace c4dhost

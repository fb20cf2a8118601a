#include "c4dhost/RayScene.h"

#include <algorithm>
#include <cmath>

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
    if (op->GetType() == Opolygon) {
        if (op->GetDeformCache())
            Collect(op->GetDeformCache());
        else
            AddSurface(static_cast<PolygonObject*>(op));
    } else if (op->GetDeformCache()) {
        Collect(op->GetDeformCache());
    } else if (op->GetCache()) {
        Collect(op->GetCache());
    }
    for (BaseObject* c = op->GetDown(); c; c = c->GetNext()) Collect(c);
}

void RayScene::AddSurface(PolygonObject* p) {
    if (p->GetPolygonCount() == 0) return;
    auto surface = std::make_unique<Surface>();
    const Matrix mg = p->GetMg();
    for (Int32 i = 0; i < p->GetPointCount(); ++i) surface->world.push_back(mg * p->GetPointR()[i]);
    Vector sum;
    for (const Vector& w : surface->world) sum += w;
    surface->centre = sum / Float(std::max<size_t>(surface->world.size(), 1));
    for (const Vector& w : surface->world)
        surface->radius = std::max(surface->radius, (w - surface->centre).GetLength());
    surface->radius += 1e-6;
    surface->transparent = HostTransparent(p);
    surface->object = {
        O_POLYGON,           p, surface->world.data(), Int32(surface->world.size()), p->GetPolygonR(),
        p->GetPolygonCount()};
    m_surfaces.push_back(std::move(surface));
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
        const RayObject& ro = surface->object;
        for (Int32 i = 0; i < ro.vcnt; ++i) {
            if (last.object == &ro && last.polygon == i) continue;
            const CPolygon& poly = ro.vadr[i];
            Float t, u, v;
            const bool hitAbc = HitTriangle(ray, ro.padr[poly.a], ro.padr[poly.b], ro.padr[poly.c], t, u, v);
            const bool hit =
                hitAbc || (!poly.IsTriangle() &&
                           HitTriangle(ray, ro.padr[poly.a], ro.padr[poly.c], ro.padr[poly.d], t, u, v));
            if (!hit || t <= kMinDistance || t > maxdist || (found && t >= si->dist)) continue;
            found = true;
            si->hitid = {&ro, i};
            si->dist = t;
            si->p = ray.p + ray.v * t;
            const Vector& a = ro.padr[poly.a];
            si->n = (ro.padr[poly.b] - a).Cross(ro.padr[poly.c] - a).GetNormalized();
        }
    }
    return found;
}

void RayScene::Weights(const RayHitID& hit, const Vector& p, RayPolyWeight* w) const {
    *w = {};
    const Surface* surface = Find(hit.object);
    if (!surface || hit.polygon < 0 || hit.polygon >= hit.object->vcnt) return;
    const CPolygon& poly = hit.object->vadr[hit.polygon];
    const Vector* pts = hit.object->padr;
    // Barycentrics of p in triangle (a, b, c), from areas.
    auto bary = [&](const Vector& a, const Vector& b, const Vector& c, Float& wa, Float& wb, Float& wc) {
        const Vector n = (b - a).Cross(c - a);
        const Float area = n.SquaredLength();
        if (area == 0) return false;
        wb = (p - a).Cross(c - a).Dot(n) / area;
        wc = (b - a).Cross(p - a).Dot(n) / area;
        wa = 1 - wb - wc;
        return wa >= -1e-9 && wb >= -1e-9 && wc >= -1e-9;
    };
    Float wa = 0, wb = 0, wc = 0;
    if (bary(pts[poly.a], pts[poly.b], pts[poly.c], wa, wb, wc) || poly.IsTriangle()) {
        *w = {wa, wb, wc, 0};
        return;
    }
    Float xa = 0, xc = 0, xd = 0;
    bary(pts[poly.a], pts[poly.c], pts[poly.d], xa, xc, xd);
    *w = {xa, 0, xc, xd};
}

bool RayScene::IsTransparent(const RayHitID& hit) const {
    const Surface* surface = Find(hit.object);
    return surface && surface->transparent;
}

}  // namespace c4dhost

/*
 * Renders one buffer's UV and ID passes. Worker threads running DoRender share a render_info and
 * take blocks of lines from next_line under its mutex. For each pixel FindSurface traces the
 * camera ray, passing through surfaces that are not members of the buffer or are transparent, and
 * ValueOfHit turns the first accepted hit into a reference coordinate and an ID colour. Each line
 * goes out as three floats per pixel to the UV buffer and three bytes per pixel to the ID buffer,
 * whichever of them exist.
 */
#include "DbkPassRender.h"

#include <algorithm>
#include <vector>

#include "dbk/Ids.h"
#include "dbk/SceneWalkers.h"

namespace dbk {

namespace {

constexpr Float kMaxDistance = 1e308;
constexpr Float kParallelPullBack = 100000;
constexpr Int32 kUvwSet = 1;
constexpr Float kMinScale = 1e-7;

struct PixelValue {
    Vector uv;
    Vector id;
};

struct Hit {
    SurfaceIntersection si;
    BaseObject* object = nullptr;
    BaseTag* tag = nullptr;
};

BaseTag* FirstExporterTag(BaseObject* op) {
    return op ? op->GetTag(kTagId) : nullptr;
}

// A switch that was never set counts as on only for buffer 0, so a tag belongs to the default
// buffer unless turned off, and to other buffers only once switched on.
bool IsMember(BaseTag* tag, Int32 buffer) {
    return tag->GetData().GetBool(kBufferSwitchBase + buffer, buffer == 0);
}

// A hit governed by a tag that is not a member of this buffer is passed through; with
// traceTransparency on, any surface with non-zero transparency is passed through as well.
bool SkipsSurface(const render_info& info, VolumeData* vd, const Ray& ray, const Hit& hit) {
    if (hit.tag && !IsMember(hit.tag, info.buffer)) return true;
    if (!info.traceTransparency) return false;
    SurfaceData sd;
    vd->GetSurfaceData(&sd, 0, false, true, true, &ray, hit.si);
    return sd.trans.SquaredLength() > 0;
}

// The first accepted surface along the pixel's ray, or false when the pixel stays empty.
bool FindSurface(const render_info& info, VolumeData* vd, Int32 x, Int32 y, Hit& out) {
    Ray ray;
    vd->GetRay(Float(x), Float(y), &ray);
    // For projections 1 and 2 the ray starts 100000 units back along its direction, so surfaces up
    // to that far behind the view plane are hit too.
    if (info.projection == 1 || info.projection == 2) ray.p = ray.p - ray.v * kParallelPullBack;
    RayHitID last;
    // Each pass-through restarts at the hit point and excludes the last hit ID; after kMaxTraces
    // pass-throughs, or a hit without a linked object, the pixel stays empty.
    for (Int32 trace = 0; trace < kMaxTraces; ++trace) {
        SurfaceIntersection si;
        if (!vd->TraceGeometry(&ray, kMaxDistance, last, &si)) return false;
        if (!si.hitid.object || !si.hitid.object->link) return false;
        Hit hit{si, si.hitid.object->link, find_dbk_tag(si.hitid.object->link)};
        if (!SkipsSurface(info, vd, ray, hit)) {
            out = hit;
            return true;
        }
        ray.p = si.p;
        last = si.hitid;
    }
    return false;
}

Vector Weighted(const RayPolyWeight& w, const Vector& a, const Vector& b, const Vector& c, const Vector& d) {
    return a * w.wa + b * w.wb + c * w.wc + d * w.wd;
}

Vector UvwOfHit(VolumeData* vd, const Hit& hit, const RayPolyWeight& w) {
    const UVWStruct uvw = vd->GetPolygonUVW(hit.si.hitid.object, hit.si.hitid.polygon, kUvwSet);
    const Vector v = Weighted(w, uvw.a, uvw.b, uvw.c, uvw.d);
    return Vector(v.x, v.y, 0);
}

// Reference vectors of the hit polygon's corners: points are counted over the tag object's geometry in
// the order in which the tag stored them.
Vector ReferenceOfHit(const Hit& hit, const BaseContainer& ref, const RayPolyWeight& w) {
    BaseObject* target = hit.si.hitid.object->link;
    Int32 offset = 0;
    bool found = false;
    // The callback returns 0 at the target and 1 past others, and offset sums the point counts of
    // the polygon objects before it: earlier objects of 8 and 6 points give offset 14, so corner
    // index 3 reads key 17.
    geom_iter(hit.tag->GetObject(), true, true, [&](PolygonObject* p) {
        if (p == target) {
            found = true;
            return 0;
        }
        offset += p->GetPointCount();
        return 1;
    });
    // A target not found under the tag's object gets (1, 1, 0).
    if (!found) return Vector(1, 1, 0);
    const CPolygon& poly = static_cast<PolygonObject*>(target)->GetPolygonR()[hit.si.hitid.polygon];
    auto v = [&](Int32 k) { return ref.GetVector(k + offset); };
    return Weighted(w, v(poly.a), v(poly.b), v(poly.c), v(poly.d));
}

// The hit is taken into h's frame relative to its box centre, divided by the largest half-extent
// times scale and mapped from -1..1 to 0..1: s = 2 and local.x = 1 give 0.75. A box of size near 0
// gives the zero vector.
Vector PositionOfHit(const Hit& hit, BaseObject* h, Float scale) {
    const Vector local = Inverse(h->GetMg()) * hit.si.p - h->GetMp();
    const Vector r = h->GetRad() * scale;
    const Float s = std::max({r.x, r.y, r.z});
    if (s <= kMinScale) return Vector();
    auto axis = [s](Float v) { return std::clamp((v / s + 1) * 0.5, 0.0, 1.0); };
    return Vector(axis(local.x), axis(local.y), axis(local.z));
}

// Without a tag the hit uses position mapping and a zero ID. Per-object IDs come from kColorIdSlot
// on the hit object, low byte as red, so 258 gives (2/255, 1/255, 0); manual and automatic IDs
// take the tag colour and also switch the position box to the tag's object. A matte switch for
// this buffer leaves the ID zero.
PixelValue ValueOfHit(const render_info& info, VolumeData* vd, const Hit& hit) {
    BaseObject* h = hit.object;
    const BaseContainer* tagData = hit.tag ? &hit.tag->GetData() : nullptr;
    const Int32 mapping = tagData ? tagData->GetInt32(tag::kMappingMode, 0) : kMapPosition;
    const Int32 idMode = tagData ? tagData->GetInt32(tag::kIdMode, 0) : 0;
    const bool matte = tagData && tagData->GetBool(kMatteSwitchBase + info.buffer, false);
    PixelValue value;
    if (!matte && idMode == kIdPerObject) {
        const Int32 d = h->GetData().GetInt32(kColorIdSlot, kNoColorId);
        value.id = Vector((d & 255) / 255.0, ((d >> 8) & 255) / 255.0, ((d >> 16) & 255) / 255.0);
    } else if (!matte && (idMode == kIdManual || idMode == kIdAutomatic)) {
        value.id = tagData->GetVector(tag::kColor);
        h = hit.tag->GetObject();
    }
    const Int32 kind = hit.si.hitid.object->type;
    // Only non-matte polygon and sphere hits get reference or position values; UVW mapping is
    // taken for any hit, and the remaining hits get zero.
    const bool mappable = !matte && (kind == O_POLYGON || kind == O_SPHERE);
    const BaseContainer* ref = (mapping == kMapBoxObject || mapping == kMapBoxPerPolygonObject) && tagData
                                   ? tagData->GetContainerInstance(tag::kReference)
                                   : nullptr;
    RayPolyWeight w;
    vd->GetWeights(hit.si.hitid, hit.si.p, &w);
    if (mappable && hit.tag && ref)
        value.uv = ReferenceOfHit(hit, *ref, w);
    else if (mapping == kMapUvw)
        value.uv = UvwOfHit(vd, hit, w);
    else if (!mappable)
        value.uv = Vector();
    else
        value.uv = PositionOfHit(hit, h, info.referenceScale);
    return value;
}

// Clamped and truncated, so 0.5 becomes 127.
unsigned char ToByte(Float v) {
    return static_cast<unsigned char>(std::clamp(v, 0.0, 1.0) * 255);
}

struct LineBuffers {
    std::vector<Float32> uv;
    std::vector<unsigned char> id;
    void Clear() {
        std::fill(uv.begin(), uv.end(), 0.0f);
        std::fill(id.begin(), id.end(), 0);
    }
};

void WriteLine(const render_info& info, LineBuffers& lines, Int32 y) {
    if (info.uvBuffer) info.uvBuffer->SetLine(0, y, info.width, lines.uv.data(), 32, true);
    if (info.idBuffer) info.idBuffer->SetLine(0, y, info.width, lines.id.data(), 8, true);
}

// The cleared line is written before tracing, so the row holds zeros until the traced values
// replace it; pixels without an accepted hit stay zero.
void RenderLine(render_info& info, VolumeData* vd, LineBuffers& lines, Int32 y) {
    lines.Clear();
    WriteLine(info, lines, y);
    for (Int32 x = 0; x < info.width; ++x) {
        Hit hit;
        if (!FindSurface(info, vd, x, y, hit)) continue;
        const PixelValue value = ValueOfHit(info, vd, hit);
        if (!lines.uv.empty()) {
            lines.uv[size_t(3 * x)] = Float32(value.uv.x);
            lines.uv[size_t(3 * x + 1)] = Float32(value.uv.y);
            lines.uv[size_t(3 * x + 2)] = Float32(value.uv.z);
        }
        if (!lines.id.empty()) {
            lines.id[size_t(3 * x)] = ToByte(value.id.x);
            lines.id[size_t(3 * x + 1)] = ToByte(value.id.y);
            lines.id[size_t(3 * x + 2)] = ToByte(value.id.z);
        }
    }
    WriteLine(info, lines, y);
}

}  // namespace

Int32 render_info::next_line() {
    std::lock_guard<std::mutex> guard(lock);
    if (call && call->vd && call->vd->TestBreak()) return -1;
    if (nextLine >= height) return -1;
    const Int32 line = nextLine;
    nextLine += kLinesPerBlock;
    if (call && call->vd) call->vd->StatusSetBar(Float(line) / Float(height));
    return line;
}

void DoRender(BaseThread* bt, render_info& info, VolumeData* vd) {
    LineBuffers lines;
    // Line buffers belong to this worker and are sized only for the passes that have a buffer;
    // RenderLine skips an empty vector.
    if (info.uvBuffer) lines.uv.assign(size_t(3 * info.width), 0.0f);
    if (info.idBuffer) lines.id.assign(size_t(3 * info.width), 0);
    // A worker told to stop (its own break: the render failed or is ending) takes no further block.
    auto stopped = [bt] { return bt && bt->TestBreak(); };
    for (Int32 start = stopped() ? -1 : info.next_line(); start >= 0;
         start = stopped() ? -1 : info.next_line())
        for (Int32 y = start; y < std::min(start + kLinesPerBlock, info.height); ++y)
            RenderLine(info, vd, lines, y);
}

// An instance object up the cache-parent chain that carries a tag wins over any tag nearer the
// hit, so copies from an instance follow the instance's tag; otherwise the nearest tag from the
// hit object upward is used.
BaseTag* find_dbk_tag(BaseObject* op) {
    if (!op) return nullptr;
    for (BaseObject* up = op->GetCacheParent(); up; up = up->GetCacheParent())
        if (up->GetType() == Oinstance && FirstExporterTag(up)) return FirstExporterTag(up);
    for (BaseObject* up = op; up; up = up->GetCacheParent())
        if (BaseTag* t = FirstExporterTag(up)) return t;
    return nullptr;
}

}  // namespace dbk

/*
 * Applies keyframe animation at the document's current time. ApplyAnimation sets each object's
 * other animated parameters and rebuilds its local matrix from position, rotation and scale
 * tracks. ApplyPointKeys gives a polygon mesh a deform cache of points interpolated between point
 * keys, keeping the mesh's polygons and UVW.
 */
#include "c4dhost/Animation.h"

#include <algorithm>

namespace c4dhost {

namespace {

// A track with keys gives the value at `time`; otherwise the stored vector parameter is used, or
// `def` when it is not set.
Vector ValueAt(BaseObject* op, Int32 param, const Vector& def, Float time) {
    if (const AnimationTrack* track = op->FindTrack(param); track && !track->keys.empty())
        return track->ValueAt(time);
    return op->GetData().GetVector(param, def);
}

}  // namespace

void ApplyAnimation(BaseDocument* doc) {
    const Float t = doc->GetTime().Get();
    ForEachObject(doc->GetFirstObject(), [t](BaseObject* op) {
        // Tracks of other parameters animate a number, held in the key's x.
        for (const AnimationTrack& track : op->Tracks())
            if (track.param != ID_BASEOBJECT_REL_POSITION && track.param != ID_BASEOBJECT_REL_ROTATION &&
                track.param != ID_BASEOBJECT_REL_SCALE && !track.keys.empty())
                op->GetDataInstance()->SetFloat(track.param, track.ValueAt(t).x);
        const Vector pos = ValueAt(op, ID_BASEOBJECT_REL_POSITION, Vector(), t);
        const Vector rot = ValueAt(op, ID_BASEOBJECT_REL_ROTATION, Vector(), t);
        const Vector scale = ValueAt(op, ID_BASEOBJECT_REL_SCALE, Vector(1, 1, 1), t);
        const Matrix r = HPBToMatrix(rot);
        const Matrix before = op->GetMl();
        op->SetMl(Matrix(pos, r.v1 * scale.x, r.v2 * scale.y, r.v3 * scale.z));
        const Matrix& after = op->GetMl();
        // The object is marked dirty only when the rebuilt matrix differs, so objects whose tracks
        // hold still stay clean across evaluations.
        if (after.off != before.off || after.v1 != before.v1 || after.v2 != before.v2 ||
            after.v3 != before.v3)
            op->SetDirty(DIRTYFLAGS_DATA);
    });
}

void ApplyPointKeys(BaseDocument* doc, PolygonObject* mesh, const std::vector<PointKey>& keys) {
    if (keys.empty()) return;
    const Float t = doc->GetTime().Get();
    size_t next = 0;
    while (next < keys.size() && keys[next].time < t) ++next;
    const PointKey& b = keys[std::min(next, keys.size() - 1)];
    const PointKey& a = keys[next == 0 ? 0 : std::min(next - 1, keys.size() - 1)];
    const Float span = b.time - a.time;
    // With keys at 0 and 10 and t = 4, a is key 0, b is key 1 and f = 0.4. A span of 0 (one key,
    // or clamped at an end) gives a's points unchanged.
    const Float f = span > 0 ? std::clamp((t - a.time) / span, 0.0, 1.0) : 0.0;
    auto deformed = std::make_unique<PolygonObject>();
    for (size_t i = 0; i < a.points.size(); ++i)
        deformed->Points().push_back(a.points[i] + (b.points[i] - a.points[i]) * f);
    deformed->Polygons() = mesh->Polygons();
    deformed->Uvw() = mesh->Uvw();
    mesh->SetDeformCache(std::move(deformed));
}

}  // namespace c4dhost

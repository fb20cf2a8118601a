/*
 * Turns the plane, cube and sphere generators into polygon meshes, and turns an instance into a
 * copy of what it links to. Every shape is made of quads appended by AddQuad, so the polygon and
 * UVW lists stay index for index. BuildPrimitive reads each size from the generator's container,
 * with a default for any unset field. BuildInstance copies a polygon object's arrays when the
 * linked object is not a generator, then copies the linked object's tags.
 */
#include "c4dhost/Primitives.h"

#include <cmath>

namespace c4dhost {

namespace {

constexpr Float kPi = 3.14159265358979323846;

// base is the point count before the four corners go in, so the new polygon's indices name exactly
// those corners; no point is shared with a neighbouring quad.
void AddQuad(PolygonObject& p, const Vector (&corners)[4], const Vector (&uv)[4]) {
    const Int32 base = p.GetPointCount();
    for (const Vector& c : corners) p.Points().push_back(c);
    p.Polygons().push_back({base, base + 1, base + 2, base + 3});
    p.Uvw().push_back({uv[0], uv[1], uv[2], uv[3]});
}

// Corners in the order top left, top right, bottom right, bottom left as seen from outside.
constexpr Vector kQuadUv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

std::unique_ptr<PolygonObject> Plane(Float w, Float h) {
    auto p = std::make_unique<PolygonObject>();
    const Float x = w / 2, y = h / 2;
    // The plane lies in z = 0, centred on the origin: a width of 400 puts its corners at x = -200
    // and x = 200.
    AddQuad(*p, {{-x, y, 0}, {x, y, 0}, {x, -y, 0}, {-x, -y, 0}}, kQuadUv);
    return p;
}

std::unique_ptr<PolygonObject> Cube(const Vector& size) {
    auto p = std::make_unique<PolygonObject>();
    const Vector s = size * 0.5;
    // Each face seen from outside: its right axis r and up axis u, normal n = outward.
    const Vector faces[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}},
                                {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}};
    auto scaled = [&](const Vector& v) { return Vector(v.x * s.x, v.y * s.y, v.z * s.z); };
    for (const auto& f : faces) {
        const Vector r = scaled(f[0]), u = scaled(f[1]), n = scaled(f[2]);
        // Each corner is the face centre n moved by plus or minus r and u, every axis already
        // halved: on a 200 cube, the first face (normal (0, 0, -1)) starts at (-100, 100, -100).
        AddQuad(*p, {n - r + u, n + r + u, n + r - u, n - r - u}, kQuadUv);
    }
    return p;
}

std::unique_ptr<PolygonObject> Sphere(Float radius, Int32 segments) {
    auto p = std::make_unique<PolygonObject>();
    // Rings run from pole to pole and steps run around. 24 segments give 12 rings of 24 quads, 288
    // in all; in the first and last ring, two corners of each quad meet at the pole.
    const Int32 rings = std::max<Int32>(segments / 2, 2), around = std::max<Int32>(segments, 3);
    auto point = [&](Int32 ring, Int32 step) {
        // Ring 0 is the top pole at y = radius, and step 0 lies toward -z.
        const Float lat = kPi * ring / rings, lon = 2 * kPi * step / around;
        return Vector(radius * std::sin(lat) * std::sin(lon), radius * std::cos(lat),
                      -radius * std::sin(lat) * std::cos(lon));
    };
    for (Int32 ring = 0; ring < rings; ++ring)
        for (Int32 step = 0; step < around; ++step) {
            // u follows the steps and v the rings, so the texture wraps once around the sphere and
            // once from top to bottom.
            const Float u0 = Float(step) / around, u1 = Float(step + 1) / around;
            const Float v0 = Float(ring) / rings, v1 = Float(ring + 1) / rings;
            AddQuad(
                *p,
                {point(ring, step), point(ring, step + 1), point(ring + 1, step + 1), point(ring + 1, step)},
                {{u0, v0, 0}, {u1, v0, 0}, {u1, v1, 0}, {u0, v1, 0}});
        }
    return p;
}

}  // namespace

std::unique_ptr<PolygonObject> BuildInstance(const BaseDocument& doc, const BaseObject& instance) {
    const BaseObject* linked = doc.SearchObject(instance.GetData().GetString(INSTANCEOBJECT_LINK));
    // A link that names no object, or names the instance itself, gives no mesh.
    if (!linked || linked == &instance) return nullptr;
    std::unique_ptr<PolygonObject> out = BuildPrimitive(*linked);
    // A polygon object is copied as it stands; any other kind the primitives do not build, such as
    // a null or another instance, gives no mesh.
    if (!out && linked->GetType() == Opolygon) {
        const auto& mesh = static_cast<const PolygonObject&>(*linked);
        out = std::make_unique<PolygonObject>();
        out->Points().assign(mesh.GetPointR(), mesh.GetPointR() + mesh.GetPointCount());
        out->Polygons().assign(mesh.GetPolygonR(), mesh.GetPolygonR() + mesh.GetPolygonCount());
        out->Uvw() = mesh.Uvw();
    }
    if (!out) return nullptr;
    // The copy carries the linked object's tags, as the host's instances do.
    for (const auto& tag : linked->Tags())
        if (std::unique_ptr<BaseTag> copy = BaseTag::Alloc(tag->GetType())) {
            // A tag whose type cannot be allocated is skipped.
            tag->CopyBaseTo(*copy);
            out->InsertTag(std::move(copy));
        }
    return out;
}

std::unique_ptr<PolygonObject> BuildPrimitive(const BaseObject& generator) {
    const BaseContainer& d = generator.GetData();
    switch (generator.GetType()) {
        case Oplane:
            return Plane(d.GetFloat(PRIM_PLANE_WIDTH, 400), d.GetFloat(PRIM_PLANE_HEIGHT, 400));
        case Ocube:
            return Cube(d.GetVector(PRIM_CUBE_SIZE, Vector(200, 200, 200)));
        case Osphere:
            return Sphere(d.GetFloat(PRIM_SPHERE_RADIUS, 100), d.GetInt32(PRIM_SPHERE_SEGMENTS, 24));
        default:
            return nullptr;
    }
}

}  // namespace c4dhost

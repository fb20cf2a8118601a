#include "glimmet/dxshapecache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every field of a shape, for comparing two exactly.
std::vector<double> Fields(const DX_PolygonShape& s) {
    const gx::math3d::TriangleShape& t = s.triangle;
    return {t.origin.x,  t.origin.y,  t.origin.z, t.e0.x, t.e0.y, t.e0.z, t.e1.x,
            t.e1.y,      t.e1.z,      t.a,        t.b,    t.c,    t.det,  double(t.degenerate),
            s.radius[0], s.radius[1], s.radius[2]};
}

// Two polygons a multiple of this apart share a cache slot.
constexpr unsigned kSlots = DX_ShapeCache::kSlots;

// A strip of triangles over two vertices more, each vertex placed and weighted by `seed`: two strips with
// other seeds differ in every triangle, and the last triangle has collinear corners. An even seed turns
// each triangle's corners, so that its polygons under another strip's vertices are other triangles too.
struct Strip {
    static constexpr uint32_t kLast = 2 * kSlots + 39;  ///< the collinear one
    std::vector<DX_Vertex> vertices;
    std::vector<DX_Polygon> polygons;

    explicit Strip(double seed) {
        for (uint32_t i = 0; i < kLast + 3; ++i) {
            DX_Vertex v;
            v.position = {0.01 * i + 0.001 * seed, 0.02 * (i % 2) + 0.003 * seed * (i % 3), 0.1 * seed};
            v.w = {0.0, 0.0, 0.005 * (1 + (i + unsigned(seed)) % 4)};
            vertices.push_back(v);
        }
        vertices[kLast + 2].position = vertices[kLast].position * 2.0 - vertices[kLast - 2].position;
        const bool turned = int(seed) % 2 == 0;
        const auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            polygons.push_back(turned ? DX_Polygon(vertices.data(), b, c, a)
                                      : DX_Polygon(vertices.data(), a, b, c));
        };
        for (uint32_t i = 0; i < kLast; ++i) add(i, i + 1, i + 2);
        add(kLast - 2, kLast, kLast + 2);
    }
    DX_PolygonShape Shape(unsigned index) const { return PolygonShapeOf(vertices.data(), polygons[index]); }
};

}  // namespace

TEST(dxshapecache, EachShapeIsThatOfItsArraysWhateverTheSlotHeldBefore) {
    // Indices that share a slot (any two a multiple of the slot count apart), a polygon met again after
    // others took its slot, another mesh without notice, one strip's polygons under the other's vertices and
    // the reverse, the same mesh changed in place and cleared.
    Strip first(1.0), second(2.0);
    ASSERT_TRUE(first.Shape(Strip::kLast).triangle.degenerate);
    DX_ShapeCache cache;
    struct Step {
        const char* what;
        const std::vector<DX_Vertex>& vertices;
        const std::vector<DX_Polygon>& polygons;
        std::vector<unsigned> indices;
    };
    const Step steps[] = {
        {"fill", first.vertices, first.polygons, {3, 4, 5, 3, 4}},
        {"slot taken by another index",
         first.vertices,
         first.polygons,
         {3 + kSlots, 11, 3 + 2 * kSlots, 3, 11 + kSlots, 3}},
        {"a degenerate triangle in a taken slot",
         first.vertices,
         first.polygons,
         {Strip::kLast - kSlots, Strip::kLast, Strip::kLast - kSlots, Strip::kLast}},
        {"another mesh's arrays", second.vertices, second.polygons, {3, 3 + kSlots, 11, Strip::kLast, 4}},
        {"back to the first mesh", first.vertices, first.polygons, {4, 3, 11, 3 + kSlots}},
        {"other vertices, the same polygons", second.vertices, first.polygons, {4, 3, 11}},
        {"the same vertices, other polygons", second.vertices, second.polygons, {4, 3, 11}},
    };
    for (const Step& step : steps) {
        cache.Use(step.vertices.data(), step.polygons.data());
        for (unsigned index : step.indices)
            ASSERT_EQ(Fields(cache.Of(index)),
                      Fields(PolygonShapeOf(step.vertices.data(), step.polygons[index])))
                << step.what << ", " << index;
    }
    // The first mesh changed in place: after Clear, every shape is the new one.
    first.vertices[4].position.z += 0.25, first.vertices[5].w.z = 0.5;
    cache.Clear();
    cache.Use(first.vertices.data(), first.polygons.data());
    for (unsigned index : {2u, 3u, 4u, 5u, 11u})
        ASSERT_EQ(Fields(cache.Of(index)), Fields(first.Shape(index))) << "changed in place, " << index;
}

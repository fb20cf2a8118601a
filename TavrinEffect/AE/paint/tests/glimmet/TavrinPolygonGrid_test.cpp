#include "glimmet/TavrinPolygonGrid.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using gx::math3d::vector;

namespace {

// Triangles of corners given seen along z (and a height), all listed in one grid.
struct Triangles {
    std::vector<DX_Vertex> vertices;
    std::vector<DX_Polygon> polygons;
    TavrinPolygonGrid grid;

    unsigned Add(std::initializer_list<vector> corners) {
        const uint32_t first = uint32_t(vertices.size());
        for (const vector& corner : corners) {
            DX_Vertex v;
            v.position = corner, v.w = {0.0, 0.0, 0.01};
            vertices.push_back(v);
        }
        polygons.emplace_back(vertices.data(), first, first + 1, first + 2);
        return unsigned(polygons.size() - 1);
    }
    void Build() {
        // Built again over the final vertices: the boxes read them.
        for (DX_Polygon& p : polygons) p = DX_Polygon(vertices.data(), p.a, p.b, p.c);
        std::vector<unsigned> indices(polygons.size());
        for (unsigned i = 0; i < indices.size(); ++i) indices[i] = i;
        grid.Build(vertices.data(), polygons.data(), indices);
    }
};

}  // namespace

TEST(TavrinPolygonGrid, TrianglesThatMeetOnlyAtEdgesAndCornersStandAloneAndLieAcrossTheirSharedEdges) {
    // A square cut along its diagonal, a triangle on its top edge, and one touching its lower right corner
    // alone, wholly beyond the line of none of the lower triangle's edges (only a line of its own parts
    // them).
    Triangles t;
    const unsigned lower = t.Add({{0.0, 0.0, 0.5}, {1.0, 0.0, 0.5}, {1.0, 1.0, 0.5}});
    const unsigned upper = t.Add({{0.0, 0.0, 0.5}, {1.0, 1.0, 0.5}, {0.0, 1.0, 0.5}});
    const unsigned roof = t.Add({{1.0, 1.0, 0.6}, {0.5, 1.6, 0.6}, {0.0, 1.0, 0.6}});
    const unsigned corner = t.Add({{1.0, 0.0, 0.4}, {0.8, -0.6, 0.4}, {1.6, 0.3, 0.4}});
    t.Build();
    for (const unsigned index : {lower, upper, roof, corner}) EXPECT_TRUE(t.grid.StandsAlone(index)) << index;
    // Edges: 0 from the first corner to the second, 1 from the second to the third, 2 back to the first.
    EXPECT_EQ(t.grid.Across(lower, 2), upper);
    EXPECT_EQ(t.grid.Across(upper, 0), lower);
    EXPECT_EQ(t.grid.Across(upper, 1), roof);
    EXPECT_EQ(t.grid.Across(roof, 2), upper);
    for (const auto& [index, edge] : {std::pair{lower, 0}, {lower, 1}, {upper, 2}, {roof, 0}, {corner, 0}})
        EXPECT_EQ(t.grid.Across(index, edge), ~0u) << index << " " << edge;
}

TEST(TavrinPolygonGrid, TrianglesThatReachIntoEachOtherDoNotStandAlone) {
    struct Case {
        const char* name;
        std::vector<vector> other;  ///< the corners of a triangle added beside the unit one
    };
    const Case cases[] = {
        {"overlapping", {{0.5, 0.2, 0.5}, {1.5, 0.2, 0.5}, {1.0, 1.0, 0.5}}},
        {"a second layer above", {{0.0, 0.0, 0.7}, {1.0, 0.0, 0.7}, {0.0, 1.0, 0.7}}},
        {"inside it", {{0.1, 0.1, 0.5}, {0.3, 0.1, 0.5}, {0.1, 0.3, 0.5}}},
        {"standing upright across it", {{0.2, 0.2, 0.3}, {0.2, 0.2, 0.8}, {0.6, 0.6, 0.5}}},
        {"a corner just inside its edge", {{0.5, 0.5 - 1e-9, 0.5}, {1.5, 1.0, 0.5}, {1.5, 0.0, 0.5}}},
    };
    for (const Case& c : cases) {
        Triangles t;
        const unsigned unit = t.Add({{0.0, 0.0, 0.5}, {1.0, 0.0, 0.5}, {0.0, 1.0, 0.5}});
        const unsigned other = t.Add({c.other[0], c.other[1], c.other[2]});
        const unsigned far = t.Add({{5.0, 5.0, 0.5}, {6.0, 5.0, 0.5}, {5.0, 6.0, 0.5}});
        t.Build();
        EXPECT_FALSE(t.grid.StandsAlone(unit)) << c.name;
        EXPECT_FALSE(t.grid.StandsAlone(other)) << c.name;
        EXPECT_TRUE(t.grid.StandsAlone(far)) << c.name;
    }
}

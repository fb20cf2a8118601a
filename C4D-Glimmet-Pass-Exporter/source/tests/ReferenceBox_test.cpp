// The normalisation box of an object and the colour of a colour ID.
#include <gtest/gtest.h>

#include <cmath>

#include "DbkTag.h"

namespace dbk {
namespace {

constexpr Float kQuarterTurn = 1.5707963267948966;

void ExpectNear(const Vector& a, const Vector& b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

// A generator turned a quarter about y and moved; its cache is a box of half size (1, 2, 3) around
// (10, 0, 0) in the generator's own coordinates.
TEST(ReferenceBox, ForcedBoxIsInTheObjectsOwnFrame) {
    BaseDocument doc;
    auto gen = std::make_unique<BaseObject>(Onull);
    const Matrix turn = HPBToMatrix(Vector(kQuarterTurn, 0, 0));
    gen->SetMl(Matrix(Vector(100, 0, 50), turn.v1, turn.v2, turn.v3));
    auto box = std::make_unique<PolygonObject>();
    box->Points() = {{-1, -2, -3}, {1, 2, 3}};
    box->SetMl(Matrix(Vector(10, 0, 0), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    auto cache = std::make_unique<BaseObject>(Onull);
    cache->InsertUnderLast(std::move(box));
    gen->SetCache(std::move(cache));
    BaseObject* op = doc.InsertObject(std::move(gen));
    Vector r, c;
    compute_aabb(op, r, c, true);
    ExpectNear(r, Vector(1, 2, 3));
    ExpectNear(c, Vector(10, 0, 0));
}

TEST(ReferenceBox, NoGeometryGivesAnEmptyBox) {
    BaseDocument doc;
    BaseObject* op = doc.InsertObject(std::make_unique<BaseObject>(Onull));
    Vector r(5, 5, 5), c(5, 5, 5);
    compute_aabb(op, r, c, false);
    ExpectNear(r, Vector());
}

TEST(ReferenceBox, ColourIdsConvertBothWays) {
    ExpectNear(ColorOfId(0x010203), Vector(3 / 255.0, 2 / 255.0, 1 / 255.0));
    EXPECT_EQ(IdOfColor(Vector(1.2, -0.5, 0.5)), 0x7f00ff);
    EXPECT_EQ(IdOfColor(ColorOfId(0xabcdef)), 0xabcdef);
}

}  // namespace
}  // namespace dbk

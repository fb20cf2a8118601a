// The walkers' order over objects, caches and deform caches, and stopping.
#include "dbk/SceneWalkers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dbk {
namespace {

// A polygon object named `name` that holds `points` points, all at the origin.
std::unique_ptr<PolygonObject> Poly(const String& name, int points = 1) {
    auto p = std::make_unique<PolygonObject>();
    p->SetName(name);
    p->Points().assign(size_t(points), Vector());
    return p;
}

// A null whose cache holds c1 and c2 and which has one real child. The walker tests use this shape
// to tell cache order from child order.
std::unique_ptr<BaseObject> Generator(const String& name) {
    auto g = std::make_unique<BaseObject>(Onull);
    g->SetName(name);
    auto cache = std::make_unique<BaseObject>(Onull);
    cache->InsertUnderLast(Poly("c1"));
    cache->InsertUnderLast(Poly("c2"));
    g->SetCache(std::move(cache));
    g->InsertUnderLast(Poly("child"));
    return g;
}

// Appends each polygon object geom_iter hands over. The callback returns false on the stopAt-th
// call; -1 never matches, so by default the walk runs to the end.
std::string GeomNames(BaseObject* op, bool deform, bool recurse, int stopAt = -1) {
    std::string out;
    int calls = 0;
    geom_iter(op, deform, recurse, [&](PolygonObject* p) {
        out += p->GetName() + " ";
        return ++calls != stopAt;
    });
    return out;
}

// Without recursion the child is left out, and only the cache is walked.
TEST(SceneWalkers, GeomIterGivesCachesBeforeChildren) {
    auto g = Generator("gen");
    EXPECT_EQ(GeomNames(g.get(), true, true), "c1 c2 child ");
    EXPECT_EQ(GeomNames(g.get(), true, false), "c1 c2 ");
}

// With deform on, the deform cache is handed over in place of the object; with it off, the
// object's own geometry is.
TEST(SceneWalkers, DeformCacheReplacesThePolygonObject) {
    auto p = Poly("own");
    p->SetDeformCache(Poly("deformed"));
    EXPECT_EQ(GeomNames(p.get(), true, true), "deformed ");
    EXPECT_EQ(GeomNames(p.get(), false, true), "own ");
}

// The callback returns the visit count, which is nonzero, so hierarchy_iter keeps going and visits
// the lone null once.
TEST(SceneWalkers, ANullWithoutCacheGivesNoGeometryButIsVisited) {
    BaseDocument doc;
    BaseObject* null = doc.InsertObject(std::make_unique<BaseObject>(Onull));
    EXPECT_EQ(GeomNames(null, true, true), "");
    int visits = 0;
    hierarchy_iter(&doc, [&](BaseObject*) { return ++visits; });
    EXPECT_EQ(visits, 1);
}

// Each walker ends on the third false return and itself returns false. geom_iter stops at "child",
// and hierarchy_iter never reaches gen2's subtree.
TEST(SceneWalkers, ReturningZeroStopsEveryWalkerAfterThreeCalls) {
    BaseDocument doc;
    BaseObject* g = doc.InsertObject(Generator("gen"));
    doc.InsertObject(Generator("gen2"));
    EXPECT_EQ(GeomNames(g, true, true, 3), "c1 c2 child ");
    int calls = 0;
    EXPECT_FALSE(cache_iter(g, true, true, [&](BaseObject*, BaseObject*) { return ++calls != 3; }));
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_FALSE(hierarchy_iter(&doc, [&](BaseObject*) { return ++calls != 3; }));
    EXPECT_EQ(calls, 3);
}

// gen is reported with its cache ("+"), then the cache root, which has an empty name, then c1 and
// c2. The child is skipped because it is marked as a control object.
TEST(SceneWalkers, CacheIterSkipsDeformCachesAndControlObjects) {
    auto g = Generator("gen");
    g->GetDown()->SetBit(BIT_CONTROLOBJECT);  // the child
    std::string names;
    cache_iter(g.get(), false, true, [&](BaseObject* op, BaseObject* cache) {
        names += (op->GetName().empty() ? "root" : op->GetName()) + (cache ? "+ " : " ");
        return 1;
    });
    EXPECT_EQ(names, "gen+ root c1 c2 ");
}

}  // namespace
}  // namespace dbk

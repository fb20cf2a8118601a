/*
 * Depth-first walkers over objects, their caches and their children. Each passes a false result
 * straight back up, so a single 0 from the function ends the whole walk. geom_iter goes into the
 * deform cache when asked for and present, and otherwise into the generator cache, and it hands
 * only polygon objects to the function. cache_iter hands each object together with the cache it is
 * about to enter, while hierarchy_iter ignores caches. An object's cache is always walked before
 * its children, and WalkChildren stops at the first child that returns false.
 */
#include "dbk/SceneWalkers.h"

namespace dbk {

namespace {

bool WalkChildren(BaseObject* op, const std::function<bool(BaseObject*)>& walk) {
    for (BaseObject* child = op->GetDown(); child; child = child->GetNext())
        if (!walk(child)) return false;
    return true;
}

}  // namespace

bool geom_iter(BaseObject* op, bool deform, bool recurse, const GeomFn& f) {
    if (!op) return true;
    bool going = true;
    if (op->GetType() == Opolygon) {
        // A deformed polygon object is replaced by its deform cache, so the function sees the
        // deformed points rather than the object's own.
        if (deform && op->GetDeformCache())
            going = geom_iter(op->GetDeformCache(), true, true, f);
        else
            going = f(static_cast<PolygonObject*>(op)) != 0;
    } else if (deform && op->GetDeformCache()) {
        going = geom_iter(op->GetDeformCache(), deform, true, f);
    } else if (op->GetCache()) {
        // A non-polygon object without any cache gives nothing itself, but its children are still
        // walked when `recurse` is set.
        going = geom_iter(op->GetCache(), deform, true, f);
    }
    if (!going) return false;
    if (!recurse) return true;
    return WalkChildren(op, [&](BaseObject* c) { return geom_iter(c, deform, true, f); });
}

bool cache_iter(BaseObject* op, bool deform, bool recurse, const CacheFn& f) {
    if (!op) return true;
    BaseObject* c = deform && op->GetDeformCache() ? op->GetDeformCache() : op->GetCache();
    const bool isDeformCache = deform && op->GetDeformCache();
    // Deform caches and objects with BIT_CONTROLOBJECT set are not passed to `f`, but their caches
    // and children are still walked.
    if (!isDeformCache && !op->GetBit(BIT_CONTROLOBJECT) && f(op, c) == 0) return false;
    // The cache is walked with the caller's `recurse`, whereas geom_iter always recurses into
    // caches.
    if (c && !cache_iter(c, deform, recurse, f)) return false;
    if (!recurse) return true;
    return WalkChildren(op, [&](BaseObject* child) { return cache_iter(child, deform, true, f); });
}

bool hierarchy_iter(BaseObject* op, const ObjectFn& f) {
    if (!op) return true;
    if (f(op) == 0) return false;
    return WalkChildren(op, [&](BaseObject* c) { return hierarchy_iter(c, f); });
}

bool hierarchy_iter(BaseDocument* doc, const ObjectFn& f) {
    if (!doc) return true;
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
        if (!hierarchy_iter(op, f)) return false;
    return true;
}

}  // namespace dbk

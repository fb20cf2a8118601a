// Walkers over the scene graph. Their order is the order in which a tag stores one reference vector per
// point and in which the renderer counts points to find them again. Each stops the whole walk as soon as
// the function returns 0 (false).
#pragma once

#include <functional>

#include "c4d/c4d_nodes.h"

namespace dbk {

using GeomFn = std::function<int(PolygonObject*)>;
using CacheFn = std::function<int(BaseObject*, BaseObject*)>;
using ObjectFn = std::function<int(BaseObject*)>;

/// Visits the polygon objects that `op` stands for in the render (deform caches first when `deform`),
/// then, with `recurse`, its children. False when the function stopped the walk.
bool geom_iter(BaseObject* op, bool deform, bool recurse, const GeomFn& f);
/// Visits (object, its cache or none) over the cache tree.
bool cache_iter(BaseObject* op, bool deform, bool recurse, const CacheFn& f);
/// Visits `op` and everything below it.
bool hierarchy_iter(BaseObject* op, const ObjectFn& f);
/// Visits every object of the document.
bool hierarchy_iter(BaseDocument* doc, const ObjectFn& f);

}  // namespace dbk

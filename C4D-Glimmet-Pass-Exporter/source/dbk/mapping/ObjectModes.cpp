/*
 * Classifies scene objects for the mapping update. GetObjectMode gives each object kModeNone,
 * kModeStatic or kModeDynamic by looking through polygon objects, deform caches and generator
 * caches. IsDeformedObject decides whether an object's points move, and CountVirtualObjects counts
 * the static objects that a dynamic object stands for. Two file-level globals are set by
 * MappingRunScope's constructor and cleared by its destructor. While a scope lives,
 * IsDeformedObject also consults the caller's set of moving objects and IsUpdateMappingDataRunning
 * reports true.
 */
#include "dbk/mapping/ObjectModes.h"

#include "c4d/c4d_plugin.h"

namespace dbk {

namespace {

// Object and tag types the classification knows.
constexpr Int32 kSplineLikeTypes[] = {Ospline, 5125, 1011146, 1011194, 1017305, 1019362};
// An object of this type takes the mode of its cache. It counts as deformed when its cache is a
// polygon object and parameter kCachedModeParam is non-zero.
constexpr Int32 kCachedModeType = 1028083;
constexpr Int32 kAlwaysDeformedType = 100004007;
constexpr Int32 kSoftBodyTag = 100004020;
constexpr Int32 kSoftBodyParam = 11070;
constexpr Int32 kPlaTrackType = 100004812;
constexpr Int32 kPlaTrackParam = 904;
constexpr Int32 kClothTag = 180000102;
constexpr Int32 kClothParam = 11201;
constexpr Int32 kCachedModeParam = 1008;
constexpr Int32 kVisibilityParam = 906;
constexpr Int32 kSeenByCamera = 1002;
constexpr Int32 kInstanceLink = 1001;
constexpr Int32 kRenderInstance = 1002;

// g_deforming points at a set owned by the scope's creator and is only read here.
bool g_mappingRunning = false;
std::set<BaseObject*>* g_deforming = nullptr;

bool IsPolygon(const BaseObject* op) {
    return op && op->GetType() == Opolygon;
}

bool TagParamSet(BaseObject* op, Int32 tagType, Int32 param) {
    BaseTag* t = op->GetTag(tagType);
    return t && t->GetData().GetInt32(param) != 0;
}

bool AnyChildDeformed(BaseObject* op) {
    for (BaseObject* c = op->GetDown(); c; c = c->GetNext())
        if (IsDeformedObject(c, true)) return true;
    return false;
}

Int32 GetPolygonMode(BaseObject* op) {
    // A polygon object with no polygons is ignored, and a deformed one takes the mode of its
    // deform cache.
    if (static_cast<PolygonObject*>(op)->GetPolygonCount() == 0) return kModeNone;
    if (op->GetDeformCache()) return GetObjectMode(op->GetDeformCache());
    return op->GetBit(BIT_CONTROLOBJECT) ? kModeNone : kModeStatic;
}

Int32 GetGeneratorMode(BaseObject* op) {
    BaseObject* cache = op->GetCache();
    if (!cache) return kModeNone;
    // A track on kVisibilityParam makes the generator dynamic whatever its cache holds.
    if (op->FindTrack(kVisibilityParam)) return kModeDynamic;
    // A cache with children is dynamic, a lone polygon cache takes its own mode or its deform
    // cache's, and any other lone cache is dynamic.
    if (cache->GetDown()) return kModeDynamic;
    if (IsPolygon(cache)) return GetObjectMode(cache->GetDeformCache() ? cache->GetDeformCache() : cache);
    return kModeDynamic;
}

}  // namespace

Int32 GetObjectMode(BaseObject* op) {
    if (!op) return kModeNone;
    const Int32 type = op->GetType();
    if (IsPolygon(op)) return GetPolygonMode(op);
    for (Int32 t : kSplineLikeTypes)
        if (type == t) return kModeNone;
    if (type == Oinstance || type == Osubdivision) return kModeDynamic;
    // Without a cache, this type gives kModeNone.
    if (type == kCachedModeType) return op->GetCache() ? GetObjectMode(op->GetCache()) : kModeNone;
    return GetGeneratorMode(op);
}

bool IsDeformedObject(BaseObject* op, bool alwaysChildren) {
    if (!op) return false;
    // While a run is active, objects that the per-frame check found moving count as deformed.
    if (g_deforming && g_deforming->count(op)) return true;
    if (op->GetType() == kAlwaysDeformedType) return true;
    if (op->GetType() == kCachedModeType && IsPolygon(op->GetCache()) &&
        op->GetData().GetInt32(kCachedModeParam) != 0)
        return true;
    if (IsPolygon(op)) {
        if (TagParamSet(op, kSoftBodyTag, kSoftBodyParam)) return true;
        const AnimationTrack* pla = op->FindTrack(kPlaTrackType);
        if (pla && pla->data.GetInt32(kPlaTrackParam) != 0) return true;
    }
    if (TagParamSet(op, kClothTag, kClothParam)) return true;
    if (op->GetDeformCache()) return true;
    if (op->GetCache() && IsDeformedObject(op->GetCache(), true)) return true;
    // Children are checked when asked for or when the object takes inputs (OBJECT_INPUT). The
    // recursive calls pass true, so every level below is checked.
    if (alwaysChildren || (op->GetInfo() & OBJECT_INPUT)) return AnyChildDeformed(op);
    return false;
}

bool IsSeenByCamera(BaseObject* op) {
    // The nearest compositing tag up the hierarchy decides; with none at all, the object counts as
    // seen.
    for (; op; op = op->GetUp())
        if (BaseTag* t = op->GetTag(Tcompositing)) return t->GetData().GetBool(kSeenByCamera, true);
    return true;
}

Int32 CountVirtualObjects(BaseObject* op, bool recurse) {
    if (!op) return 0;
    BaseObject* stand = op;
    // For a render instance, the linked object is counted in place of `op`, but the children
    // walked further down are still those of `op`.
    if (op->GetType() == Oinstance && op->GetData().GetBool(kRenderInstance)) {
        // The linked object is resolved by name in this host's scene: an empty link counts nothing.
        const String link = op->GetData().GetString(kInstanceLink);
        stand = op->GetDocument() && !link.empty() ? op->GetDocument()->SearchObject(link) : nullptr;
        if (!stand) return 0;
    }
    Int32 count = 0;
    const Int32 mode = GetObjectMode(stand);
    // A dynamic object counts everything in its cache, e.g. a cache of a null with three
    // non-empty, undeformed polygon children gives 0 + 3 = 3. A static object counts 1, and
    // kModeNone counts 0.
    if (mode == kModeDynamic)
        count = CountVirtualObjects(stand->GetCache(), true);
    else if (mode == kModeStatic)
        count = 1;
    if (recurse)
        for (BaseObject* c = op->GetDown(); c; c = c->GetNext()) count += CountVirtualObjects(c, true);
    return count;
}

bool IsUpdateMappingDataRunning() {
    return g_mappingRunning;
}

MappingRunScope::MappingRunScope(std::set<BaseObject*>* deforming) {
    g_mappingRunning = true;
    g_deforming = deforming;
}

// Both globals are reset when the scope ends, including when UpdateMappingData returns early after
// a user break.
MappingRunScope::~MappingRunScope() {
    g_mappingRunning = false;
    g_deforming = nullptr;
}

}  // namespace dbk

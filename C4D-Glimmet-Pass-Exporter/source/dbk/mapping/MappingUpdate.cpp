#include "dbk/mapping/MappingUpdate.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

#include "dbk/Ids.h"
#include "dbk/SceneWalkers.h"
#include "dbk/mapping/ObjectModes.h"

namespace dbk {

namespace {

constexpr char kCollectingIds[] = "Daubrix: Collecting allocated IDs...";
constexpr char kCollectingObjects[] = "Daubrix: Collecting Object List...";
constexpr char kPerFrame[] = "Daubrix: Per-frame check running (hold ESC to cancel)...";
constexpr char kDistributing[] = "Daubrix: Distributing color IDs...";
constexpr Int32 kBuildFlags = 4;

// A listed object, found again by its marker: an object that left the document is not touched, even
// when another one took its address.
struct ObjectRef {
    BaseObject* object = nullptr;
    Int64 marker = 0;
};

struct DynamicEntry {
    ObjectRef ref;
    Int32 maxObjects = 0;
};

// The markers of the document's objects at one moment: one walk answers every "does it still exist".
class PresentObjects {
  public:
    explicit PresentObjects(BaseDocument* doc) {
        hierarchy_iter(doc, [&](BaseObject* op) {
            m_markers.insert(op->GetMarker());
            return 1;
        });
    }
    BaseObject* Resolve(const ObjectRef& ref) const {
        return m_markers.count(ref.marker) ? ref.object : nullptr;
    }

  private:
    std::unordered_set<Int64> m_markers;
};

struct Run {
    BaseDocument* doc = nullptr;
    Int64 start = 0;
    std::vector<ObjectRef> objects;
    std::vector<DynamicEntry> dynamics;
    // Point hashes keyed by the listed scene object and the polygon object's place in its geometry walk:
    // caches are rebuilt on every evaluation, so their addresses say nothing about identity.
    std::map<std::pair<BaseObject*, Int32>, uint64_t> pointHashes;
    std::set<BaseObject*> deforming;
    ColorRangeData merged;
};

uint64_t HashPoints(const PolygonObject* p) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the coordinates' bytes
    for (Int32 i = 0; i < p->GetPointCount(); ++i) {
        const Float xyz[3] = {p->GetPointR()[i].x, p->GetPointR()[i].y, p->GetPointR()[i].z};
        unsigned char bytes[sizeof xyz];
        std::memcpy(bytes, xyz, sizeof xyz);
        for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

void Evaluate(BaseDocument* doc, BaseThread* thread) {
    if (C4DHostApi* host = GetC4DHost()) host->ExecutePasses(doc, thread, true, true, true, kBuildFlags);
    doc->MultiMessage(MSG_CHANGE, nullptr);
}

void SetFrame(BaseDocument* doc, Int32 frame) {
    doc->SetTime(BaseTime(frame, doc->GetFps()));
}

// The document's first and last frame, taken from its exact times.
struct FrameRange {
    Int32 first = 0, last = 0;
};

FrameRange DocumentFrames(const BaseDocument* doc) {
    return {doc->GetMinTime().GetFrame(doc->GetFps()), doc->GetMaxTime().GetFrame(doc->GetFps())};
}

void CheckFrame(Run& run) {
    const PresentObjects present(run.doc);
    for (const ObjectRef& ref : run.objects) {
        BaseObject* op = present.Resolve(ref);
        if (!op || run.deforming.count(op)) continue;
        Int32 index = 0;
        geom_iter(op, true, false, [&](PolygonObject* p) {
            const uint64_t hash = HashPoints(p);
            auto [it, first] = run.pointHashes.emplace(std::make_pair(op, index++), hash);
            if (!first && it->second != hash) run.deforming.insert(op);
            return 1;
        });
    }
    for (DynamicEntry& d : run.dynamics)
        if (BaseObject* op = present.Resolve(d.ref))
            d.maxObjects = std::max(d.maxObjects, CountVirtualObjects(op, false));
}

// Steps through every frame; false when Escape was held.
bool PerFrameCheck(Run& run, BaseThread* thread) {
    StatusSetText(kPerFrame);
    const BaseTime saved = run.doc->GetTime();
    const FrameRange frames = DocumentFrames(run.doc);
    C4DHostApi* host = GetC4DHost();
    bool stopped = false;
    for (Int32 f = frames.first; f <= frames.last && !stopped; ++f) {
        SetFrame(run.doc, f);
        Evaluate(run.doc, thread);
        stopped = host && host->IsEscapeHeld();
        if (!stopped) CheckFrame(run);
    }
    run.doc->SetTime(saved);
    Evaluate(run.doc, thread);
    return !stopped;
}

BaseTag* MakeTag(Run& run, BaseObject* op) {
    std::unique_ptr<BaseTag> made = BaseTag::Alloc(kTagId);
    if (!made) return nullptr;
    BaseTag* tag = op->InsertTag(std::move(made));
    if (!IsSeenByCamera(op)) tag->GetDataInstance()->SetBool(kBufferSwitchBase, false);
    tag->Message(MSG_MENUPREPARE);
    run.doc->AddUndo(UNDOTYPE_NEW, tag);
    return tag;
}

// Walks the ID tags of the document: each valid range of a per-object tag goes to `onRange`, the ID (above
// 0) of a manual or automatic tag to `onId` with its object and mode.
template <class OnRange, class OnId>
void WalkTagIds(BaseDocument* doc, OnRange onRange, OnId onId) {
    hierarchy_iter(doc, [&](BaseObject* op) {
        BaseTag* tag = op->GetTag(kTagId);
        if (!tag) return 1;
        const Int32 mode = tag->GetData().GetInt32(tag::kIdMode);
        if (mode == kIdPerObject) {
            // Named: a range-for over a member of a temporary would read it after it is gone.
            const ColorRangeData ranges(tag);
            for (const ColorRange& r : ranges.Ranges())
                if (r.IsValid()) onRange(r);
        } else if (mode == kIdManual || mode == kIdAutomatic) {
            if (const Int32 id = tag->GetData().GetInt32(tag::kColorId); id > 0) onId(op, mode, id);
        }
        return 1;
    });
}

// The IDs held by every tag that the distribution below does not walk in order: manual tags, the ranges
// of per-object tags, and automatic tags on objects that are not listed (not exported).
ColorRangeData IdsHeldBeforeDistribution(const Run& run) {
    std::unordered_set<Int64> listed;
    for (const ObjectRef& ref : run.objects) listed.insert(ref.marker);
    ColorRangeData held;
    WalkTagIds(
        run.doc, [&](const ColorRange& r) { held.AddRange(r); },
        [&](BaseObject* op, Int32 mode, Int32 id) {
            if (mode == kIdManual || !listed.count(op->GetMarker())) held.AddId(id);
        });
    return held;
}

// Every tag in automatic mode ends with an ID of its own: a missing ID, or one that any other tag holds
// (a manual tag, a per-object tag's range, a tag on an object that is not exported, or an earlier
// automatic tag: copied tags carry their ID along), is replaced by a free one.
void DistributeIds(Run& run) {
    StatusSetText(kDistributing);
    const PresentObjects present(run.doc);
    ColorRangeData taken = IdsHeldBeforeDistribution(run);
    for (size_t i = 0; i < run.objects.size(); ++i) {
        StatusSetBar(Int32(Float(i) / Float(run.objects.size()) * 100));
        BaseObject* op = present.Resolve(run.objects[i]);
        if (!op) continue;
        BaseTag* tag = op->GetTag(kTagId);
        if (!tag && !(tag = MakeTag(run, op))) continue;
        BaseContainer* data = tag->GetDataInstance();
        if (data->GetInt32(tag::kIdMode) != kIdAutomatic) continue;
        const Int32 id = data->GetInt32(tag::kColorId);
        if (id == 0 || taken.Covers(id)) {
            run.doc->AddUndo(UNDOTYPE_CHANGE, tag);
            tag->SetParameter(tag::kColorId, GeData(run.merged.AllocateID()));
        }
        if (const Int32 own = data->GetInt32(tag::kColorId); own > 0) taken.AddId(own);
    }
}

void WidenDynamicRanges(Run& run) {
    const PresentObjects present(run.doc);
    for (const DynamicEntry& d : run.dynamics) {
        BaseObject* op = present.Resolve(d.ref);
        if (!op) continue;
        BaseTag* tag = op->GetTag(kTagId);
        if (!tag || tag->GetData().GetInt32(tag::kIdMode) != kIdPerObject) continue;
        ColorRangeData ranges(tag);
        for (Int64 n = ranges.CountIds(); n < d.maxObjects; ++n) {
            const Int32 id = run.merged.AllocateID();
            if (id == kNoFreeId) break;
            ranges.AddId(id);
        }
        run.doc->AddUndo(UNDOTYPE_CHANGE, tag);
        ranges.EncodeAndSet(tag);
    }
}

void CollectObjects(Run& run) {
    StatusSetText(kCollectingObjects);
    hierarchy_iter(run.doc, [&](BaseObject* op) {
        const Int32 mode = GetObjectMode(op);
        const ObjectRef ref{op, op->GetMarker()};
        if (mode != kModeNone) run.objects.push_back(ref);
        if (mode == kModeDynamic) run.dynamics.push_back({ref, 0});
        return 1;
    });
}

String Seconds(const Run& run) {
    return std::to_string((GeGetTimer() - run.start) / 1000);
}

}  // namespace

ColorRangeData GetMergedColorRange(BaseDocument* doc) {
    ColorRangeData merged;
    WalkTagIds(
        doc, [&](const ColorRange& r) { merged.AddRange(r); },
        [&](BaseObject*, Int32, Int32 id) { merged.AddId(id); });
    merged.Rebalance();
    return merged;
}

bool UpdateMappingData(BaseDocument* doc, BaseThread* thread) {
    if (!doc) return false;
    Run run;
    run.doc = doc;
    run.start = GeGetTimer();
    MappingRunScope running(&run.deforming);
    StatusSetSpin();
    StatusSetText(kCollectingIds);
    run.merged = GetMergedColorRange(doc);
    CollectObjects(run);
    if (!PerFrameCheck(run, thread)) {
        GePrint("[Daubrix]: User Break after " + Seconds(run) + " seconds.");
        StatusClear();
        return false;
    }
    doc->StartUndo();
    DistributeIds(run);
    WidenDynamicRanges(run);
    StatusClear();
    if (BaseSceneHook* hook = doc->FindSceneHook(kHookId)) {
        doc->AddUndo(UNDOTYPE_CHANGE, hook);
        hook->GetDataInstance()->SetString(hook::kStatus, tostring(run.merged, 0));
    }
    const FrameRange frames = DocumentFrames(doc);
    GePrint("[Daubrix]: Glimmeted " + std::to_string(frames.last - frames.first + 1) + " frames in " +
            Seconds(run) + " seconds.");
    doc->EndUndo();
    return true;
}

}  // namespace dbk

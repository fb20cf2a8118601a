#include "dbk/mapping/MappingUpdate.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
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

struct DynamicEntry {
    BaseObject* object = nullptr;
    Int32 maxObjects = 0;
};

struct Run {
    BaseDocument* doc = nullptr;
    Int64 start = 0;
    std::vector<BaseObject*> objects;
    std::vector<DynamicEntry> dynamics;
    // Point hashes keyed by the listed scene object and the polygon object's place in its geometry walk:
    // caches are rebuilt on every evaluation, so their addresses say nothing about identity.
    std::map<std::pair<BaseObject*, Int32>, uint64_t> pointHashes;
    std::set<BaseObject*> deforming;
    ColorRangeData merged;
};

bool InDocument(BaseDocument* doc, BaseObject* op) {
    bool found = false;
    ForEachObject(doc->GetFirstObject(), [&](BaseObject* o) { found = found || o == op; });
    return found;
}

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
    doc->SetTime(Float(frame) / Float(doc->GetFps()));
}

void CheckFrame(Run& run) {
    for (BaseObject* op : run.objects) {
        if (!InDocument(run.doc, op) || run.deforming.count(op)) continue;
        Int32 index = 0;
        geom_iter(op, true, false, [&](PolygonObject* p) {
            const uint64_t hash = HashPoints(p);
            auto [it, first] = run.pointHashes.emplace(std::make_pair(op, index++), hash);
            if (!first && it->second != hash) run.deforming.insert(op);
            return 1;
        });
    }
    for (DynamicEntry& d : run.dynamics)
        if (InDocument(run.doc, d.object))
            d.maxObjects = std::max(d.maxObjects, CountVirtualObjects(d.object, false));
}

// Steps through every frame; false when Escape was held.
bool PerFrameCheck(Run& run, BaseThread* thread) {
    StatusSetText(kPerFrame);
    const Float saved = run.doc->GetTime();
    const Int32 f0 = Int32(std::floor(run.doc->GetMinTime() * run.doc->GetFps()));
    const Int32 f1 = Int32(std::floor(run.doc->GetMaxTime() * run.doc->GetFps()));
    C4DHostApi* host = GetC4DHost();
    bool stopped = false;
    for (Int32 f = f0; f <= f1 && !stopped; ++f) {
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

// Every tag in automatic mode ends with an ID of its own: a missing ID, or one an earlier tag already
// holds (copied tags carry their ID along), is replaced by a free one.
void DistributeIds(Run& run) {
    StatusSetText(kDistributing);
    std::set<Int32> taken;
    for (size_t i = 0; i < run.objects.size(); ++i) {
        StatusSetBar(Int32(Float(i) / Float(run.objects.size()) * 100));
        BaseObject* op = run.objects[i];
        if (!InDocument(run.doc, op)) continue;
        BaseTag* tag = op->GetTag(kTagId);
        if (!tag && !(tag = MakeTag(run, op))) continue;
        BaseContainer* data = tag->GetDataInstance();
        if (data->GetInt32(tag::kIdMode) != kIdAutomatic) continue;
        const Int32 id = data->GetInt32(tag::kColorId);
        if (id == 0 || taken.count(id)) {
            run.doc->AddUndo(UNDOTYPE_CHANGE, tag);
            tag->SetParameter(tag::kColorId, GeData(run.merged.AllocateID()));
        }
        taken.insert(data->GetInt32(tag::kColorId));
    }
}

void WidenDynamicRanges(Run& run) {
    for (const DynamicEntry& d : run.dynamics) {
        if (!InDocument(run.doc, d.object)) continue;
        BaseTag* tag = d.object->GetTag(kTagId);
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
        if (mode != kModeNone) run.objects.push_back(op);
        if (mode == kModeDynamic) run.dynamics.push_back({op, 0});
        return 1;
    });
}

String Seconds(const Run& run) {
    return std::to_string((GeGetTimer() - run.start) / 1000);
}

}  // namespace

ColorRangeData GetMergedColorRange(BaseDocument* doc) {
    ColorRangeData merged;
    hierarchy_iter(doc, [&](BaseObject* op) {
        BaseTag* tag = op->GetTag(kTagId);
        if (!tag) return 1;
        const Int32 mode = tag->GetData().GetInt32(tag::kIdMode);
        if (mode == kIdPerObject) {
            // Named: a range-for over a member of a temporary would read it after it is gone.
            const ColorRangeData ranges(tag);
            for (const ColorRange& r : ranges.Ranges())
                if (r.IsValid()) merged.AddRange(r);
        } else if (mode == kIdManual || mode == kIdAutomatic) {
            const Int32 id = tag->GetData().GetInt32(tag::kColorId);
            if (id > 0) merged.AddId(id);
        }
        return 1;
    });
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
    const Int32 frames = Int32(std::floor(doc->GetMaxTime() * doc->GetFps())) -
                         Int32(std::floor(doc->GetMinTime() * doc->GetFps())) + 1;
    GePrint("[Daubrix]: Glimmeted " + std::to_string(frames) + " frames in " + Seconds(run) + " seconds.");
    doc->EndUndo();
    return true;
}

}  // namespace dbk

/*
 * Tag that tells the pass render how to map and identify its object. It stores a mapping mode, an
 * ID mode with a colour or colour-ID ranges, per-buffer member and matte switches keyed by buffer
 * id, and, for the box mappings, a container of normalised reference vectors, one per point in
 * walk order. Update rebuilds those vectors after evaluating the document: on the tag's button, on
 * menu prepare, or as an expression when auto-update is on and the dirty sum of the object and its
 * hierarchy changes. The description gains switches for every entry of the document's buffer list
 * and hides fields the current modes do not use.
 */
#include "DbkTag.h"

#include <algorithm>

#include "DbkHook.h"
#include "dbk/Ids.h"
#include "dbk/SceneWalkers.h"
#include "dbk/mapping/ColorRangeData.h"
#include "dbk/mapping/ObjectModes.h"

using namespace dbk;

namespace {

constexpr char kTagDescription[] = "Tdaubrix";
constexpr char kTagIcon[] = "dbk.png";
constexpr Int32 kTagInfo = 9;
constexpr Int32 kTagDiskLevel = 1;
constexpr Int32 kExecutionPriority = 5000;
constexpr Int32 kExecutionFlags = 8;
constexpr char kEvaluatingStatus[] = "Daubrix: Evaluating render-state... (";
constexpr Float kMinScale = 1e-7;

Float Clamp01(Float v) {
    return std::clamp(v, 0.0, 1.0);
}

Float LargestComponent(const Vector& v) {
    return std::max({v.x, v.y, v.z});
}

// Maps q relative to centre c into 0..1 per axis with half-extent s: c = 0, s = 2 and q.x = 1 give
// 0.75. Points outside the box clamp to 0 or 1, and s near 0 gives the zero vector.
Vector Normalised(const Vector& q, const Vector& c, Float s) {
    if (s <= kMinScale) return Vector();
    return {Clamp01(((q.x - c.x) / s + 1) * 0.5), Clamp01(((q.y - c.y) / s + 1) * 0.5),
            Clamp01(((q.z - c.z) / s + 1) * 0.5)};
}

// Missing render settings, video post or parameter all give 1.0.
Float ReferenceScale(BaseDocument* doc) {
    RenderData* rd = doc->GetActiveRenderData();
    BaseVideoPost* vp = rd ? rd->FindVideoPost(kVideoPostId) : nullptr;
    return vp ? vp->GetData().GetFloat(vp::kReferenceScale, 1.0) : 1.0;
}

// Executes the document's passes so caches are current before points are read; skipped while
// IsUpdateMappingDataRunning, with the status bar naming the object meanwhile.
void EvaluateRenderState(BaseTag* tag, BaseObject* op, BaseDocument* doc) {
    if (IsUpdateMappingDataRunning()) return;
    StatusSetText(kEvaluatingStatus + op->GetName() + ")");
    StatusSetSpin();
    if (C4DHostApi* host = GetC4DHost()) host->ExecutePasses(doc, nullptr, true, true, true, 4);
    StatusClear();
}

// Keys run from 0 over every point of every polygon object in walk order. Box-object mode measures
// all points in op's frame against op's one box; per-polygon-object mode uses each polygon
// object's own box and its local point positions.
BaseContainer ReferenceVectors(BaseObject* op, Int32 mode, Float scale) {
    const Matrix m0 = Inverse(op->GetMg());
    Vector r, c;
    Float s = 0;
    if (mode != kMapBoxPerPolygonObject) {
        compute_aabb(op, r, c, false);
        s = LargestComponent(r * scale);
    }
    BaseContainer refs;
    Int32 key = 0;
    geom_iter(op, true, false, [&](PolygonObject* p) {
        Matrix m = m0 * p->GetMg();
        if (mode == kMapBoxPerPolygonObject) {
            s = LargestComponent(p->GetRad() * scale);
            c = p->GetMp();
            m = Matrix();
        }
        for (Int32 i = 0; i < p->GetPointCount(); ++i)
            refs.SetVector(key++, Normalised(m * p->GetPointR()[i], c, s));
        return 1;
    });
    return refs;
}

// Two non-animatable boolean switches per buffer, member at kBufferSwitchBase + id and matte at
// kMatteSwitchBase + id. When the host asks for a single ID, only the switch with that ID is
// added.
void AddBufferSwitches(BaseTag* tag, Description* description) {
    ListViewData* list = FindBufferList(tag->GetDocument());
    if (!list) return;
    const auto single = description->GetSingleDescID();
    for (const ListViewEntry& e : list->entries) {
        const Int32 member = kBufferSwitchBase + e.id, matte = kMatteSwitchBase + e.id;
        BaseContainer bc;
        bc.SetInt32(DESC_DATATYPE, DTYPE_BOOL);
        bc.SetBool(DESC_ANIMATE, false);
        bc.SetString(DESC_NAME, e.name);
        bc.SetString(DESC_SHORT_NAME, e.name);
        if (!single || *single == member) description->SetParameter(member, bc, tag::kBufferGroup);
        bc.SetString(DESC_NAME, e.name + " Matte");
        bc.SetString(DESC_SHORT_NAME, "Matte");
        if (!single || *single == matte) description->SetParameter(matte, bc, tag::kBufferGroup);
    }
}

// Hides an element and keeps what the resource says of it (name, type, group).
void Hide(Description* description, Int32 id) {
    if (BaseContainer* element = description->GetParameterI(id)) {
        element->SetBool(DESC_HIDE, true);
        return;
    }
    BaseContainer bc;
    bc.SetBool(DESC_HIDE, true);
    description->SetParameter(id, bc, 0);
}

// The ID mode follows the object mode: static gives automatic, dynamic gives per object, anything
// else manual. The mapping mode changes only for deformed objects.
void ChooseModes(BaseTag* tag) {
    BaseObject* op = tag->GetObject();
    if (!op) return;
    BaseContainer* data = tag->GetDataInstance();
    const Int32 mode = GetObjectMode(op);
    data->SetInt32(tag::kIdMode, mode == kModeStatic    ? kIdAutomatic
                                 : mode == kModeDynamic ? kIdPerObject
                                                        : kIdManual);
    if (IsDeformedObject(op, false))
        data->SetInt32(tag::kMappingMode, mode == kModeDynamic ? kMapBoxPerPolygonObject : kMapBoxObject);
}

// Keeps colour ID and colour in step, each recomputed from the other: colour (1, 0.5, 0) gives ID
// 255 | 127 << 8 = 32767.
void AfterParameterSet(BaseTag* tag, const DescriptionPostSetValue* post) {
    if (!post || !post->descid) return;
    BaseContainer* data = tag->GetDataInstance();
    if (*post->descid == tag::kColorId)
        data->SetVector(tag::kColor, ColorOfId(data->GetInt32(tag::kColorId)));
    if (*post->descid == tag::kColor) data->SetInt32(tag::kColorId, IdOfColor(data->GetVector(tag::kColor)));
}

// The node's data container; null without a node (the host may call a hook with none).
BaseContainer* DataOf(BaseList2D* node) {
    return node ? node->GetDataInstance() : nullptr;
}

// Changes to the tag's data, or to the matrix or data of op or any object in its hierarchy, raise
// the sum; Execute compares it with the last one seen.
Int32 DirtySum(BaseTag* tag, BaseObject* op) {
    Int32 sum = tag->GetDirty(DIRTYFLAGS_DATA) + op->GetDirty(DIRTYFLAGS_MATRIX | DIRTYFLAGS_DATA);
    hierarchy_iter(op, [&](BaseObject* o) {
        sum += o->GetDirty(DIRTYFLAGS_MATRIX | DIRTYFLAGS_DATA);
        return 1;
    });
    return sum;
}

}  // namespace

// Defaults: position mapping, manual ID 0, black colour, empty reference and ranges, member of
// buffer 0 and not its matte.
Bool DbkTag::Init(BaseList2D* node) {
    BaseContainer* data = DataOf(node);
    if (!data) return false;
    data->SetInt32(tag::kMappingMode, kMapPosition);
    data->SetBool(tag::kAutoUpdate, false);
    data->SetInt32(tag::kIdMode, kIdManual);
    data->SetInt32(tag::kColorId, 0);
    data->SetVector(tag::kColor, Vector());
    data->SetString(tag::kRangeText, "");
    data->SetContainer(tag::kReference, BaseContainer());
    data->SetContainer(tag::kRanges, BaseContainer());
    data->SetBool(kBufferSwitchBase, true);
    data->SetBool(kMatteSwitchBase, false);
    return true;
}

// Older stored tags are converted by level. Level 1: an old hidden flag removes membership of
// buffer 0, and ID mode 0 becomes a matte on buffer 0 with manual ID 0. Level 0: the old ID flag
// gives manual mode and the old matte flag gives ID mode 0. The colour ranges are rebalanced and
// stored again on every read.
Bool DbkTag::Read(BaseList2D* node, Int32 level) {
    BaseContainer* data = DataOf(node);
    if (!data) return false;
    if (level == 1) {
        if (data->GetBool(tag::kOldLevel1Hidden)) data->SetBool(kBufferSwitchBase, false);
        if (data->Has(tag::kIdMode) && data->GetInt32(tag::kIdMode) == 0) {
            data->SetBool(kMatteSwitchBase, true);
            data->SetInt32(tag::kIdMode, kIdManual);
            data->SetInt32(tag::kColorId, 0);
        }
        data->RemoveData(tag::kOldLevel1Hidden);
    } else if (level == 0) {
        if (data->GetBool(tag::kOldLevel0Id)) data->SetInt32(tag::kIdMode, kIdManual);
        data->RemoveData(tag::kOldLevel0Id);
        if (data->GetBool(tag::kOldLevel0Matte)) data->SetInt32(tag::kIdMode, 0);
        data->RemoveData(tag::kOldLevel0Matte);
    }
    auto* tag = static_cast<BaseTag*>(node);
    ColorRangeData ranges(tag);
    ranges.Rebalance();
    ranges.EncodeAndSet(tag);
    return TagData::Read(node, level);
}

// Menu prepare picks the modes before updating, so the reference is built for the chosen mapping.
// kMsgColorIds needs non-null data and is answered here without the base class.
Bool DbkTag::Message(BaseList2D* node, Int32 type, void* data) {
    auto* tag = static_cast<BaseTag*>(node);
    switch (type) {
        case MSG_DESCRIPTION_COMMAND:
            if (data && static_cast<DescriptionCommand*>(data)->id == tag::kUpdateButton) Update(tag, false);
            break;
        case MSG_DESCRIPTION_POSTSETPARAMETER:
            AfterParameterSet(tag, static_cast<DescriptionPostSetValue*>(data));
            break;
        case MSG_MENUPREPARE:
            ChooseModes(tag);
            Update(tag, false);
            break;
        case kMsgColorIds:
            if (!data) return false;
            DistributeColorIDs(tag, true);
            return true;
        case kMsgBufferListChanged:
            tag->SetDirty(DIRTYFLAGS_DESCRIPTION);
            break;
        default:
            break;
    }
    return TagData::Message(node, type, data);
}

// Auto-update is hidden for mappings that keep no reference vectors; per-object ID mode hides the
// single colour fields, and the other modes hide the range text.
Bool DbkTag::GetDDescription(BaseList2D* node, Description* description, Int32& flags) {
    const BaseContainer* data = DataOf(node);
    if (!data || !description->LoadDescription(kTagId)) return false;
    flags |= DESCFLAGS_DESC_LOADED;
    const Int32 mapping = data->GetInt32(tag::kMappingMode), idMode = data->GetInt32(tag::kIdMode);
    if (mapping == kMapPosition || mapping == kMapUvw) Hide(description, tag::kAutoUpdate);
    if (idMode == kIdPerObject) {
        Hide(description, tag::kColorId);
        Hide(description, tag::kColor);
    } else {
        Hide(description, tag::kRangeText);
    }
    AddBufferSwitches(static_cast<BaseTag*>(node), description);
    return true;
}

// The range text is not stored: each read builds it from the tag's colour ranges.
Bool DbkTag::GetDParameter(BaseList2D* node, Int32 id, GeData& t, Int32& flags) {
    if (id != tag::kRangeText) return TagData::GetDParameter(node, id, t, flags);
    t = GeData(tostring(ColorRangeData(static_cast<BaseTag*>(node)), 60));
    flags |= DESCFLAGS_GET_PARAM_GET;
    return true;
}

// Colour fields are editable only in manual ID mode. A matte switch is enabled only while its
// buffer's member switch is on, with the same default as the render: on for buffer 0, off
// otherwise.
Bool DbkTag::GetDEnabling(BaseList2D* node, Int32 id, const GeData& t) {
    const BaseContainer* data = DataOf(node);
    if (!data) return false;
    if (id == tag::kColorId || id == tag::kColor) return data->GetInt32(tag::kIdMode) == kIdManual;
    if (id >= kMatteSwitchBase && id < kMatteSwitchBase + 10000)
        return data->GetBool(id - kMatteSwitchBase + kBufferSwitchBase, id == kMatteSwitchBase);
    return TagData::GetDEnabling(node, id, t);
}

// The normalisation box (without the reference scale) and the points in their reference colours.
Bool DbkTag::Draw(BaseTag* tag, BaseObject* op, BaseDraw* bd) {
    if (!tag || !op || !bd) return false;
    const BaseContainer& data = tag->GetData();
    const Int32 mode = data.GetInt32(tag::kMappingMode);
    // Draws only in the object pass, for a selected tag in a box mapping.
    if (bd->GetDrawPass() != DRAWPASS_OBJECT || !tag->GetBit(BIT_ACTIVE) ||
        (mode != kMapBoxObject && mode != kMapBoxPerPolygonObject))
        return true;
    auto drawBox = [bd](BaseObject* of) {
        Vector r, c;
        compute_aabb(of, r, c, false);
        const Float s = LargestComponent(r);
        bd->SetMatrix(of->GetMg());
        bd->DrawBox(Matrix(c, Vector(s, 0, 0), Vector(0, s, 0), Vector(0, 0, s)), 1.0, Vector(), true);
    };
    if (mode == kMapBoxPerPolygonObject)
        geom_iter(op, false, false, [&](PolygonObject* p) {
            drawBox(p);
            return 1;
        });
    else
        drawBox(op);
    // Each point is drawn in the colour of its stored reference vector, keys taken in walk order.
    const BaseContainer* refs = data.GetContainerInstance(tag::kReference);
    if (!refs) return true;
    const Matrix toObject = Inverse(op->GetMg());
    bd->SetMatrix(op->GetMg());
    Int32 key = 0;
    geom_iter(op, false, false, [&](PolygonObject* p) {
        const Matrix m = toObject * p->GetMg();
        for (Int32 i = 0; i < p->GetPointCount(); ++i) {
            bd->SetPen(refs->GetVector(key++));
            bd->DrawHandle(m * p->GetPointR()[i], DRAWHANDLE_BIG);
        }
        return 1;
    });
    return true;
}

// Tags with position mapping or with auto-update off never run as an expression.
Bool DbkTag::AddToExecution(BaseTag* tag, PriorityList* list) {
    const BaseContainer& data = tag->GetData();
    if (data.GetInt32(tag::kMappingMode) != kMapPosition && data.GetBool(tag::kAutoUpdate))
        list->Add(tag, kExecutionPriority, kExecutionFlags);
    return true;
}

// Render executions and position mapping return at once; otherwise Update runs only when the dirty
// sum differs from the last one, and only if auto-update is on.
Int32 DbkTag::Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* bt, Int32 priority,
                      Int32 flags) {
    if (!tag || !op) return EXECUTIONRESULT_OUTOFMEMORY;
    if ((flags & EXECUTIONFLAGS_RENDER) || tag->GetData().GetInt32(tag::kMappingMode) == kMapPosition)
        return EXECUTIONRESULT_OK;
    const Int32 sum = DirtySum(tag, op);
    if (sum != m_lastDirtySum) {
        m_lastDirtySum = sum;
        Update(tag, true);
    }
    return EXECUTIONRESULT_OK;
}

// Position and UVW mappings keep no reference vectors, so the container is emptied; box mappings
// evaluate the document and rebuild it with the render settings' reference scale.
void DbkTag::Update(BaseTag* tag, bool onlyAsExpression) {
    BaseContainer* data = tag->GetDataInstance();
    if (onlyAsExpression && !data->GetBool(tag::kAutoUpdate)) return;
    BaseObject* op = tag->GetObject();
    BaseDocument* doc = tag->GetDocument();
    if (!op || !doc) return;
    const Int32 mode = data->GetInt32(tag::kMappingMode);
    if (mode == kMapPosition || mode == kMapUvw) {
        data->SetContainer(tag::kReference, BaseContainer());
        return;
    }
    EvaluateRenderState(tag, op, doc);
    data->SetContainer(tag::kReference, ReferenceVectors(op, mode, ReferenceScale(doc)));
}

// Walks the object's cache and gives each qualifying object, a sphere with parameter 1113 set or a
// static polygon object, the next ID from the ranges. With ranges 5..6 and 10..10, objects get 5,
// 6, 10 and then kNoColorId; with no ranges every object gets kNoColorId.
void DbkTag::DistributeColorIDs(BaseTag* tag, bool onlyInMode3) {
    if (onlyInMode3 && tag->GetData().GetInt32(tag::kIdMode) != kIdPerObject) return;
    const ColorRangeData ranges(tag);
    size_t range = 0;
    Int32 current = ranges.Ranges().empty() ? kNoColorId : ranges.Ranges().front().first;
    cache_iter(tag->GetObject(), true, true, [&](BaseObject* op, BaseObject*) {
        const bool qualifies = (op->GetType() == Osphere && op->GetData().GetBool(1113)) ||
                               (op->GetType() == Opolygon && GetObjectMode(op) == kModeStatic);
        if (!qualifies) return 1;
        op->GetDataInstance()->SetInt32(kColorIdSlot, current);
        if (range < ranges.Ranges().size()) {
            if (current < ranges.Ranges()[range].last)
                ++current;
            else
                current = ++range < ranges.Ranges().size() ? ranges.Ranges()[range].first : kNoColorId;
        }
        return 1;
    });
}

namespace dbk {

bool RegisterDbkTag() {
    PluginRegistration reg;
    reg.kind = PluginKind::Tag;
    reg.id = kTagId;
    reg.name = kPluginName;
    reg.info = kTagInfo;
    reg.allocator = &DbkTag::Alloc;
    reg.description = kTagDescription;
    reg.icon = kTagIcon;
    reg.diskLevel = kTagDiskLevel;
    return RegisterPlugin(reg);
}

// Corners of every polygon object's box are taken into the object's own frame (not world space minus
// the object's position), so a rotated or scaled object gets the box its points are measured in.
void compute_aabb(BaseObject* op, Vector& r, Vector& c, bool force) {
    // The object's own radius is used unless force is set or that radius is zero; then the box is
    // built from the eight corners of each polygon object's box below op, op itself excluded.
    // Corner bits pick the sign per axis: corner 5 is +x, -y, +z. With no polygon objects both
    // results are zero.
    if (!force) {
        r = op->GetRad();
        c = op->GetMp();
        if (r.x != 0 || r.y != 0 || r.z != 0) return;
    }
    const Matrix toObject = Inverse(op->GetMg());
    Vector lo, hi;
    bool any = false;
    geom_iter(op, false, false, [&](PolygonObject* p) {
        if (p == op) return 1;
        const Matrix m = toObject * p->GetMg();
        const Vector pc = p->GetMp(), pr = p->GetRad();
        for (int corner = 0; corner < 8; ++corner) {
            const Vector q =
                m * Vector(pc.x + (corner & 1 ? pr.x : -pr.x), pc.y + (corner & 2 ? pr.y : -pr.y),
                           pc.z + (corner & 4 ? pr.z : -pr.z));
            lo = any ? Vector(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)) : q;
            hi = any ? Vector(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)) : q;
            any = true;
        }
        return 1;
    });
    r = any ? (hi - lo) * 0.5 : Vector();
    c = any ? (hi + lo) * 0.5 : Vector();
}

// Low byte is red: ID 65535 gives (1, 1, 0).
Vector ColorOfId(Int32 id) {
    return Vector((id & 255) / 255.0, ((id >> 8) & 255) / 255.0, ((id >> 16) & 255) / 255.0);
}

// Components are clamped and truncated, so 0.5 becomes 127.
Int32 IdOfColor(const Vector& color) {
    auto byte = [](Float x) { return x < 0 ? 0 : x > 1 ? 255 : Int32(x * 255); };
    return byte(color.x) | byte(color.y) << 8 | byte(color.z) << 16;
}

}  // namespace dbk

/*
 * Implements the scene graph: nodes (BaseList2D) with a parameter container, bits and dirty
 * counters; objects with children, tags, caches and tracks; render settings with video posts and
 * multipasses; and the document that owns them along with an undo stack. Ownership runs through
 * unique_ptr lists, each insert sets the node's document, and SetDocument passes the document down
 * to everything the node owns. Calls that need the host fall back to local behaviour, or fail,
 * when GetC4DHost returns null. StartUndo and EndUndo group the undo records, and DoUndo replays
 * the newest group from its last record back to its first.
 */
#include <algorithm>
#include <atomic>

#include "c4d/c4d_plugin.h"

Vector AnimationTrack::ValueAt(Float time) const {
    // Holds at the first key before the first key and at the last key after the last key.
    if (keys.empty()) return Vector();
    if (time <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const TrackKey& a = keys[i - 1];
        const TrackKey& b = keys[i];
        // The first key at or after time closes the segment. With keys (0, (0,0,0)) and (10,
        // (10,0,0)), time 4 gives t = 0.4 and the value (4,0,0).
        if (time <= b.time) {
            const Float span = b.time - a.time;
            // Two keys at the same time give t = 1, which selects the later key's value.
            const Float t = span > 0 ? (time - a.time) / span : 1.0;
            return a.value + (b.value - a.value) * t;
        }
    }
    return keys.back().value;
}

namespace {
// Markers of nodes made without a host (unit tests of the scene graph).
Int64 LocalMarker() {
    static std::atomic<Int64> next{0};
    // Counts down from -1, and the atomic keeps values distinct across threads, so these markers
    // are never 0, the value BaseLink uses for no link.
    return --next;
}
}  // namespace

BaseList2D::BaseList2D(Int32 type) : m_type(type) {
    C4DHostApi* host = GetC4DHost();
    m_marker = host ? host->NewMarker() : LocalMarker();
}

bool BaseList2D::ChangeNBit(Int32 bit, Int32 control) {
    // Any control other than SET or CLEAR returns false and changes nothing.
    if (control == NBITCONTROL_SET)
        m_nbits.insert(bit);
    else if (control == NBITCONTROL_CLEAR)
        m_nbits.erase(bit);
    else
        return false;
    return true;
}

bool BaseList2D::Edit() {
    C4DHostApi* host = GetC4DHost();
    return host && host->EditNode(this);
}

void BaseLink::SetLink(BaseList2D* node) {
    m_node = node;
    // The marker is kept along with the pointer so that GetObjectLink can tell the node apart from
    // another object that later sits at the same address.
    m_marker = node ? node->GetMarker() : 0;
}

BaseObject* BaseLink::GetObjectLink(const BaseDocument* doc) const {
    BaseObject* found = nullptr;
    // Only an object that the document still reaches, with both the same address and the same
    // marker, matches; otherwise the result is null.
    if (doc && m_node)
        ForEachObject(doc->GetFirstObject(), [&](BaseObject* op) {
            if (!found && op == m_node && op->GetMarker() == m_marker) found = op;
        });
    return found;
}
BaseList2D::~BaseList2D() = default;

bool BaseList2D::GetParameter(Int32 id, GeData& out) {
    if (m_nodeData) {
        Int32 flags = 0;
        GeData answer;
        // Node data gets the first say: its failure fails the call, and its answer is used only if
        // it sets DESCFLAGS_GET_PARAM_GET. In every other case the stored value is read, which is
        // an empty GeData for an unset id.
        if (!m_nodeData->GetDParameter(this, id, answer, flags)) return false;
        if (flags & DESCFLAGS_GET_PARAM_GET) {
            out = answer;
            return true;
        }
    }
    out = m_data.GetData(id);
    return true;
}

bool BaseList2D::SetParameter(Int32 id, const GeData& value) {
    m_data.SetData(id, value);
    // Bumps the DATA dirty count, so GetDirty(DIRTYFLAGS_DATA) changes after every set.
    ++m_dirtyData;
    // The message carries a pointer to the local id, which is valid only during the Message call.
    // The message's result does not change the return value.
    DescriptionPostSetValue post{&id};
    Message(MSG_DESCRIPTION_POSTSETPARAMETER, &post);
    return true;
}

bool BaseList2D::Message(Int32 type, void* data) {
    // Without node data every message counts as handled.
    return m_nodeData ? m_nodeData->Message(this, type, data) : true;
}

void BaseList2D::SetNodeData(std::unique_ptr<NodeData> data) {
    m_nodeData = std::move(data);
}

Int32 BaseList2D::GetDirty(Int32 flags) const {
    // Sums the selected counters. With data 3 and description 2, asking for both flags gives 5, so
    // callers should compare a reading only with an earlier reading taken with the same flags.
    Int32 sum = 0;
    if (flags & DIRTYFLAGS_DATA) sum += m_dirtyData;
    if (flags & DIRTYFLAGS_DESCRIPTION) sum += m_dirtyDescription;
    return sum;
}

void BaseList2D::SetDirty(Int32 flags) {
    if (flags & DIRTYFLAGS_DATA) ++m_dirtyData;
    if (flags & DIRTYFLAGS_DESCRIPTION) ++m_dirtyDescription;
}

bool BaseList2D::GetDescription(Description& out) {
    Int32 flags = 0;
    // The flags filled in here are not passed back to the caller.
    if (m_nodeData) return m_nodeData->GetDDescription(this, &out, flags);
    return out.LoadDescription(m_type);
}

void BaseList2D::CopyBaseTo(BaseList2D& dest) const {
    // Copies name, parameters and both bit sets only. The marker, node data, children and dirty
    // counts stay the destination's own.
    dest.m_name = m_name;
    dest.m_data = m_data;
    dest.m_bits = m_bits;
    dest.m_nbits = m_nbits;
}

Bool NodeData::GetDDescription(BaseList2D* node, Description* description, Int32& flags) {
    if (!description->LoadDescription(node->GetType())) return false;
    // The LOADED flag is set only when loading succeeded.
    flags |= DESCFLAGS_DESC_LOADED;
    return true;
}

Bool Description::LoadDescription(Int32 type) {
    C4DHostApi* host = GetC4DHost();
    // Fails without a host or when the host knows no description for type, and leaves m_loaded
    // unchanged in that case.
    if (!host || !host->HasDescription(type)) return false;
    m_loaded = type;
    for (DescriptionElement& e : host->DescriptionResource(type))
        SetParameter(e.id, e.settings, e.settings.GetInt32(DESC_PARENTGROUP));
    return true;
}

Bool Description::SetParameter(Int32 id, const BaseContainer& settings, Int32 parentGroup) {
    // Works on a copy, so the caller's settings keep no DESC_PARENTGROUP written by this call.
    BaseContainer withGroup = settings;
    withGroup.SetInt32(DESC_PARENTGROUP, parentGroup);
    // An existing id is replaced in place and keeps its order; a new id is appended. The call
    // always returns true.
    if (BaseContainer* old = GetParameterI(id)) {
        *old = withGroup;
        return true;
    }
    m_elements.push_back({id, withGroup});
    return true;
}

BaseContainer* Description::GetParameterI(Int32 id) {
    for (auto& e : m_elements)
        if (e.id == id) return &e.settings;
    return nullptr;
}

BaseObject::~BaseObject() = default;

void BaseObject::Adopt(BaseObject& child, BaseObject* up, std::vector<std::unique_ptr<BaseObject>>* list) {
    // A top-level object gets a null up and matrix parent, so its global matrix is its local one.
    child.m_up = up;
    child.m_list = list;
    child.m_matrixParent = up;
}

BaseObject* BaseObject::GetDown() const {
    return m_children.empty() ? nullptr : m_children.front().get();
}

BaseObject* BaseObject::GetNext() const {
    if (!m_list) return nullptr;
    // Linear scan of the list that holds this object; the last entry has no next, and an object in
    // no list returns null.
    for (size_t i = 0; i + 1 < m_list->size(); ++i)
        if ((*m_list)[i].get() == this) return (*m_list)[i + 1].get();
    return nullptr;
}

BaseObject* BaseObject::GetPred() const {
    if (!m_list) return nullptr;
    for (size_t i = 1; i < m_list->size(); ++i)
        if ((*m_list)[i].get() == this) return (*m_list)[i - 1].get();
    return nullptr;
}

BaseObject* BaseObject::InsertUnderLast(std::unique_ptr<BaseObject> child) {
    BaseObject* raw = child.get();
    // raw is taken before ownership moves. The child takes the cache parent over, so objects added
    // inside a cache tree count as cache too.
    Adopt(*raw, this, &m_children);
    raw->m_cacheParent = m_cacheParent;
    raw->SetDocument(GetDocument());
    m_children.push_back(std::move(child));
    return raw;
}

Matrix BaseObject::GetMg() const {
    // Composes recursively from the root down. A cache's matrix parent is its generator, so a
    // cache sits in the generator's space.
    return m_matrixParent ? m_matrixParent->GetMg() * m_ml : m_ml;
}

// Every object of a cache tree answers the generator as its cache parent.
void BaseObject::MarkCache(BaseObject* generator) {
    m_cacheParent = generator;
    for (auto& c : m_children) c->MarkCache(generator);
}

void BaseObject::SetCache(std::unique_ptr<BaseObject> cache) {
    m_cache = std::move(cache);
    // A null cache just frees the old one. Otherwise each object of the new tree is linked to this
    // generator and given its document.
    if (!m_cache) return;
    m_cache->m_matrixParent = this;
    m_cache->MarkCache(this);
    m_cache->SetDocument(GetDocument());
}

void BaseObject::SetDeformCache(std::unique_ptr<BaseObject> cache) {
    m_deformCache = std::move(cache);
    if (!m_deformCache) return;
    m_deformCache->m_matrixParent = this;
    m_deformCache->MarkCache(this);
    m_deformCache->SetDocument(GetDocument());
}

BaseTag* BaseObject::GetTag(Int32 type, Int32 nr) const {
    for (const auto& t : m_tags)
        if (t->GetType() == type && nr-- == 0) return t.get();
    return nullptr;
}

BaseTag* BaseObject::InsertTag(std::unique_ptr<BaseTag> tag) {
    BaseTag* raw = tag.get();
    raw->m_object = this;
    raw->SetDocument(GetDocument());
    m_tags.push_back(std::move(tag));
    return raw;
}

// Returns null both when the tag isn't on this object and when the document's open undo group
// takes ownership of it. In both cases the caller owns nothing.
std::unique_ptr<BaseTag> BaseObject::RemoveTag(BaseTag* tag) {
    for (auto it = m_tags.begin(); it != m_tags.end(); ++it)
        if (it->get() == tag) {
            std::unique_ptr<BaseTag> out = std::move(*it);
            m_tags.erase(it);
            out->m_object = nullptr;
            // A delete step of the open undo group keeps the tag to bring it back.
            if (BaseDocument* doc = GetDocument(); doc && doc->KeepDeleted(out)) return nullptr;
            return out;
        }
    return nullptr;
}

const AnimationTrack* BaseObject::FindTrack(Int32 param) const {
    // First track for the parameter, or null.
    for (const auto& t : m_tracks)
        if (t.param == param) return &t;
    return nullptr;
}

void BaseObject::SetDocument(BaseDocument* doc) {
    BaseList2D::SetDocument(doc);
    for (auto& c : m_children) c->SetDocument(doc);
    for (auto& t : m_tags) t->SetDocument(doc);
    if (m_cache) m_cache->SetDocument(doc);
    if (m_deformCache) m_deformCache->SetDocument(doc);
}

// Bounds of what the object stands for, in the coordinates that `m` maps the object into: its points,
// its (deform) cache and, inside a cache tree, its children.
void BaseObject::Bounds(const Matrix& m, Vector& lo, Vector& hi, bool& any) const {
    // Only polygon objects contribute their own points. any records whether lo and hi have been
    // set, so the first point sets both.
    if (GetType() == Opolygon) {
        const auto* poly = static_cast<const PolygonObject*>(this);
        for (Int32 i = 0; i < poly->GetPointCount(); ++i) {
            const Vector q = m * poly->GetPointR()[i];
            lo = any ? Vector(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)) : q;
            hi = any ? Vector(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)) : q;
            any = true;
        }
    }
    // A deform cache takes precedence over the plain cache. Children count only inside a cache
    // tree, because scene children are separate objects with bounds of their own.
    const BaseObject* source = m_deformCache ? m_deformCache.get() : m_cache.get();
    if (source) source->Bounds(m * source->m_ml, lo, hi, any);
    if (m_cacheParent)
        for (const auto& c : m_children) c->Bounds(m * c->m_ml, lo, hi, any);
}

Vector BaseObject::GetMp() const {
    Vector lo, hi;
    bool any = false;
    Bounds(Matrix(), lo, hi, any);
    // The centre of the box, and the zero vector when nothing contributed. For example, lo
    // (-1,0,2) and hi (3,4,2) give (1,2,2) here and a radius of (2,2,0) in GetRad.
    return any ? (lo + hi) * 0.5 : Vector();
}

Vector BaseObject::GetRad() const {
    Vector lo, hi;
    bool any = false;
    Bounds(Matrix(), lo, hi, any);
    return any ? (hi - lo) * 0.5 : Vector();
}

Vector PolygonObject::GetMp() const {
    return BaseObject::GetMp();
}
Vector PolygonObject::GetRad() const {
    return BaseObject::GetRad();
}

std::unique_ptr<BaseTag> BaseTag::Alloc(Int32 type) {
    C4DHostApi* host = GetC4DHost();
    // With a host, the host allocates the node and the result is treated as a BaseTag; without
    // one, a plain BaseTag of the type is made.
    return std::unique_ptr<BaseTag>(host ? static_cast<BaseTag*>(host->AllocNode(type)) : new BaseTag(type));
}

std::unique_ptr<BaseVideoPost> BaseVideoPost::Alloc(Int32 type) {
    C4DHostApi* host = GetC4DHost();
    return std::unique_ptr<BaseVideoPost>(host ? static_cast<BaseVideoPost*>(host->AllocNode(type))
                                               : new BaseVideoPost(type));
}

BaseVideoPost* RenderData::GetFirstVideoPost() const {
    return m_videoPosts.empty() ? nullptr : m_videoPosts.front().get();
}

BaseVideoPost* RenderData::FindVideoPost(Int32 type) const {
    for (const auto& vp : m_videoPosts)
        if (vp->GetType() == type) return vp.get();
    return nullptr;
}

BaseVideoPost* RenderData::InsertVideoPost(std::unique_ptr<BaseVideoPost> vp) {
    BaseVideoPost* raw = vp.get();
    raw->m_owner = this;
    raw->SetDocument(GetDocument());
    // Inserted at the front, so the newest video post is the one GetFirstVideoPost returns.
    m_videoPosts.insert(m_videoPosts.begin(), std::move(vp));
    return raw;
}

MultipassObject* RenderData::InsertMultipass(std::unique_ptr<MultipassObject> mp) {
    MultipassObject* raw = mp.get();
    raw->SetDocument(GetDocument());
    m_multipasses.insert(m_multipasses.begin(), std::move(mp));
    return raw;
}

RenderData* RenderData::InsertChild(std::unique_ptr<RenderData> child) {
    RenderData* raw = child.get();
    raw->m_up = this;
    raw->SetDocument(GetDocument());
    m_children.push_back(std::move(child));
    return raw;
}

std::unique_ptr<RenderData> RenderData::CopyWithoutChildren() const {
    C4DHostApi* host = GetC4DHost();
    std::unique_ptr<RenderData> copy(host ? static_cast<RenderData*>(host->AllocNode(Trenderdata))
                                          : new RenderData);
    // Null only if the host's allocation returned null.
    if (!copy) return nullptr;
    CopyBaseTo(*copy);
    // Walks backwards because InsertMultipass puts each new pass at the front. Passes A, B, C are
    // inserted as C, then B, then A, which yields A, B, C again. Video posts and child render
    // settings are not copied.
    for (auto it = m_multipasses.rbegin(); it != m_multipasses.rend(); ++it) {
        auto mp = std::make_unique<MultipassObject>();
        (*it)->CopyBaseTo(*mp);
        copy->InsertMultipass(std::move(mp));
    }
    return copy;
}

void RenderData::SetDocument(BaseDocument* doc) {
    BaseList2D::SetDocument(doc);
    for (auto& vp : m_videoPosts) vp->SetDocument(doc);
    for (auto& mp : m_multipasses) mp->SetDocument(doc);
    for (auto& c : m_children) c->SetDocument(doc);
}

BaseDocument::~BaseDocument() = default;

BaseObject* BaseDocument::InsertObject(std::unique_ptr<BaseObject> op, BaseObject* parent) {
    // With a parent, the object becomes that parent's last child; otherwise it is appended at the
    // top level with no parent.
    if (parent) return parent->InsertUnderLast(std::move(op));
    BaseObject* raw = op.get();
    BaseObject::Adopt(*raw, nullptr, &m_objects);
    raw->SetDocument(this);
    m_objects.push_back(std::move(op));
    return raw;
}

BaseObject* BaseDocument::SearchObject(const String& name) const {
    BaseObject* found = nullptr;
    ForEachObject(GetFirstObject(), [&](BaseObject* op) {
        // The first match that ForEachObject reaches wins.
        if (!found && op->GetName() == name) found = op;
    });
    return found;
}

RenderData* BaseDocument::InsertRenderData(std::unique_ptr<RenderData> rd) {
    RenderData* raw = rd.get();
    raw->SetDocument(this);
    m_renderDatas.push_back(std::move(rd));
    // The first render settings inserted become active when none is active yet.
    if (!m_activeRenderData) m_activeRenderData = raw;
    return raw;
}

BaseSceneHook* BaseDocument::FindSceneHook(Int32 type) const {
    for (const auto& h : m_hooks)
        if (h->GetType() == type) return h.get();
    return nullptr;
}

BaseSceneHook* BaseDocument::InsertSceneHook(std::unique_ptr<BaseSceneHook> hook) {
    BaseSceneHook* raw = hook.get();
    raw->SetDocument(this);
    m_hooks.push_back(std::move(hook));
    return raw;
}

std::unique_ptr<BaseSceneHook> BaseDocument::RemoveSceneHook(Int32 type) {
    for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it)
        if ((*it)->GetType() == type) {
            std::unique_ptr<BaseSceneHook> out = std::move(*it);
            m_hooks.erase(it);
            // The hook is detached from the document before its ownership goes back to the caller;
            // a missing type gives null.
            out->SetDocument(nullptr);
            return out;
        }
    return nullptr;
}

bool BaseDocument::StartUndo() {
    // Only the outermost StartUndo opens a new group. Start, Start, End, End therefore forms one
    // group.
    if (m_undoDepth++ == 0) ++m_undoGroups;
    return true;
}

bool BaseDocument::EndUndo() {
    // Extra EndUndo calls stop at depth 0.
    if (m_undoDepth > 0) --m_undoDepth;
    return true;
}

bool BaseDocument::AddUndo(Int32 type, BaseList2D* node) {
    // The record takes the current group number, which is the last one opened even when no undo is
    // open.
    UndoRecord record{type, node, m_undoGroups};
    // Change-type records snapshot the node's container and both bit sets, which DoUndo writes
    // back.
    if (node && (type == UNDOTYPE_CHANGE || type == UNDOTYPE_CHANGE_SMALL || type == UNDOTYPE_BITS)) {
        record.keepsState = true;
        record.data = node->GetData();
        record.bits = node->GetAllBits();
        record.nbits = node->GetAllNBits();
    }
    // The tag stays where it is until the caller takes it out: then this step keeps it (KeepDeleted).
    auto* tag = dynamic_cast<BaseTag*>(node);
    // For a tag that is still on an object, the record notes the object and the tag's index, which
    // UndoDelete uses to put the tag back.
    if (type == UNDOTYPE_DELETE && tag && tag->GetObject()) {
        record.holder = tag->GetObject();
        const auto& tags = record.holder->Tags();
        record.place =
            size_t(std::find_if(tags.begin(), tags.end(), [&](const auto& t) { return t.get() == tag; }) -
                   tags.begin());
    }
    m_undo.push_back(std::move(record));
    return true;
}

bool BaseDocument::KeepDeleted(std::unique_ptr<BaseTag>& tag) {
    // Looks only at records of the current group, newest first, and only while an undo is open.
    // Each delete record keeps at most one tag, and taking the tag leaves the caller's pointer
    // null.
    for (auto it = m_undo.rbegin(); it != m_undo.rend() && it->group == m_undoGroups; ++it)
        if (m_undoDepth > 0 && it->type == UNDOTYPE_DELETE && it->node == tag.get() && !it->deletedTag) {
            it->deletedTag = std::move(tag);
            return true;
        }
    return false;
}

bool BaseDocument::DoUndo() {
    if (m_undo.empty()) return false;
    const Int32 group = m_undo.back().group;
    // Pops every record of the newest group, so records are undone in the reverse of the order
    // they were added. Records of other types are just dropped.
    while (!m_undo.empty() && m_undo.back().group == group) {
        UndoRecord& r = m_undo.back();
        if (r.keepsState) {
            *r.node->GetDataInstance() = r.data;
            r.node->SetAllBits(r.bits);
            r.node->SetAllNBits(r.nbits);
        } else if (r.type == UNDOTYPE_NEW && r.node) {
            UndoNew(r.node);
        } else if (r.type == UNDOTYPE_DELETE && r.deletedTag) {
            UndoDelete(r);
        }
        m_undo.pop_back();
    }
    return true;
}

namespace {
// Frees the entry of the list that is the node; true when there was one.
template <typename T>
bool EraseNode(std::vector<std::unique_ptr<T>>& list, const BaseList2D* node) {
    // Erasing the unique_ptr frees the node.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == node; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}
}  // namespace

void BaseDocument::UndoNew(BaseList2D* node) {
    if (auto* tag = dynamic_cast<BaseTag*>(node)) {
        // RemoveTag hands the tag back unless an open undo group keeps it, and the returned
        // pointer is discarded here.
        if (tag->GetObject()) tag->GetObject()->RemoveTag(tag);
        return;
    }
    for (auto& rd : m_renderDatas) {
        if (rd.get() == node) {
            // Clears the active pointer before the node is freed, so it never points at a freed
            // node.
            if (m_activeRenderData == node) m_activeRenderData = nullptr;
            EraseNode(m_renderDatas, node);
            return;
        }
        if (UnlinkFromRenderData(*rd, node)) return;
    }
}

bool BaseDocument::UnlinkFromRenderData(RenderData& rd, BaseList2D* node) {
    // Direct children are checked first, then this node's video posts and multipasses, then the
    // search goes down each child in turn.
    for (auto& child : rd.Children())
        if (child.get() == node) {
            // A render setting that goes away hands being active back to the one above it.
            if (m_activeRenderData == node) m_activeRenderData = &rd;
            return EraseNode(rd.Children(), node);
        }
    if (EraseNode(rd.VideoPosts(), node) || EraseNode(rd.Multipasses(), node)) return true;
    for (auto& child : rd.Children())
        if (UnlinkFromRenderData(*child, node)) return true;
    return false;
}

void BaseDocument::UndoDelete(UndoRecord& record) {
    record.holder->InsertTag(std::move(record.deletedTag));
    auto& tags = record.holder->m_tags;
    // InsertTag appends, and rotate moves the tag to its old index, clamped to the end if the list
    // has shrunk. With tags [A, B] and place 1, inserting gives [A, B, T] and rotating gives [A,
    // T, B].
    const size_t place = std::min(record.place, tags.size() - 1);
    std::rotate(tags.begin() + std::ptrdiff_t(place), tags.end() - 1, tags.end());
}

namespace {
void MessageRenderData(RenderData& rd, Int32 type, void* data) {
    rd.Message(type, data);
    for (auto& vp : rd.VideoPosts()) vp->Message(type, data);
    // Each render setting gets the message first, then its video posts, then its child settings.
    for (auto& child : rd.Children()) MessageRenderData(*child, type, data);
}
}  // namespace

void BaseDocument::MultiMessage(Int32 type, void* data) {
    // Results are ignored; every object, each object's tags, every render-settings tree and every
    // scene hook receive the message.
    ForEachObject(GetFirstObject(), [&](BaseObject* op) {
        op->Message(type, data);
        for (const auto& t : op->Tags()) t->Message(type, data);
    });
    for (auto& rd : m_renderDatas) MessageRenderData(*rd, type, data);
    for (auto& h : m_hooks) h->Message(type, data);
}

// The scene graph of the 3D host: nodes with parameter containers, objects with hierarchy, caches and
// tags, polygon objects, documents with render settings, video posts and scene hooks. Nodes own their
// children, caches and tags; the host allocates every node so that plug-in node data is attached.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "c4d/c4d_container.h"

class NodeData;
class BaseDocument;
class BaseTag;
class Description;

// Node types.
inline constexpr Int32 Opolygon = 5100;
inline constexpr Int32 Ospline = 5101;
inline constexpr Int32 Oinstance = 5126;
inline constexpr Int32 Onull = 5140;
inline constexpr Int32 Ocube = 5159;
inline constexpr Int32 Osphere = 5160;
inline constexpr Int32 Oplane = 5168;
inline constexpr Int32 Oemitter = 5109;
inline constexpr Int32 Oarray = 5150;
inline constexpr Int32 Osubdivision = 1007455;
inline constexpr Int32 Oboole = 1010865;
inline constexpr Int32 Ocloner = 1018544;
inline constexpr Int32 Tpoint = 5600;
inline constexpr Int32 Tpolygon = 5604;
inline constexpr Int32 Tuvw = 5671;
inline constexpr Int32 Tcompositing = 5637;
inline constexpr Int32 Trenderdata = 110304;
inline constexpr Int32 Tdocument = 110059;
inline constexpr Int32 Tmultipass = 300001048;
inline constexpr Int32 Tscenehook = 100001;

// Object parameters with animation tracks.
inline constexpr Int32 ID_BASEOBJECT_REL_POSITION = 903;
inline constexpr Int32 ID_BASEOBJECT_REL_ROTATION = 904;
inline constexpr Int32 ID_BASEOBJECT_REL_SCALE = 905;

// Node bits.
inline constexpr Int32 BIT_ACTIVE = 2;
inline constexpr Int32 BIT_CONTROLOBJECT = 512;

// Changing a node bit (ChangeNBit).
inline constexpr Int32 NBITCONTROL_SET = 1;
inline constexpr Int32 NBITCONTROL_CLEAR = 2;

// Object info flags.
inline constexpr Int32 OBJECT_INPUT = 8;

// Messages.
inline constexpr Int32 MSG_DESCRIPTION_COMMAND = 18;
inline constexpr Int32 MSG_DESCRIPTION_POSTSETPARAMETER = 19;
inline constexpr Int32 MSG_MENUPREPARE = 22;
inline constexpr Int32 MSG_CHANGE = 1;

// Dirty flags.
inline constexpr Int32 DIRTYFLAGS_MATRIX = 2;
inline constexpr Int32 DIRTYFLAGS_DATA = 4;
inline constexpr Int32 DIRTYFLAGS_DESCRIPTION = 64;

// Undo kinds.
inline constexpr Int32 UNDOTYPE_CHANGE = 40;
inline constexpr Int32 UNDOTYPE_CHANGE_SMALL = 42;
inline constexpr Int32 UNDOTYPE_BITS = 44;
inline constexpr Int32 UNDOTYPE_NEW = 45;
inline constexpr Int32 UNDOTYPE_DELETE = 46;

/// Data of a description-command message: the pressed button.
struct DescriptionCommand {
    Int32 id = 0;
};

/// Data of a post-set-parameter message: points to the ID of the parameter that was set.
struct DescriptionPostSetValue {
    const Int32* descid = nullptr;
};

/// One key of an animation track: a time in seconds and a vector value.
struct TrackKey {
    Float time = 0;
    Vector value;
};

/// An animation track of one vector parameter, keys in time order, linear in between.
struct AnimationTrack {
    Int32 param = 0;
    Int32 type = 0;
    std::vector<TrackKey> keys;
    BaseContainer data;
    Vector ValueAt(Float time) const;
};

class BaseList2D {
  public:
    explicit BaseList2D(Int32 type);
    virtual ~BaseList2D();
    BaseList2D(const BaseList2D&) = delete;
    BaseList2D& operator=(const BaseList2D&) = delete;

    Int32 GetType() const { return m_type; }
    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }

    BaseContainer* GetDataInstance() { return &m_data; }
    const BaseContainer& GetData() const { return m_data; }

    /// Reads a parameter: the node data answers first, then the container.
    bool GetParameter(Int32 id, GeData& out);
    /// Writes a parameter into the container and tells the node data afterwards (message 19).
    bool SetParameter(Int32 id, const GeData& value);

    Int32 GetAllBits() const { return m_bits; }
    bool GetBit(Int32 mask) const { return (m_bits & mask) != 0; }
    void SetBit(Int32 mask) { m_bits |= mask; }
    void SetAllBits(Int32 bits) { m_bits = bits; }
    void DelBit(Int32 mask) { m_bits &= ~mask; }

    /// Node bits: numbered flags apart from the bit mask above (selection and the like live there).
    bool GetNBit(Int32 bit) const { return m_nbits.count(bit) != 0; }
    /// Sets or clears one node bit; false for an unknown control.
    bool ChangeNBit(Int32 bit, Int32 control);
    const std::set<Int32>& GetAllNBits() const { return m_nbits; }
    void SetAllNBits(const std::set<Int32>& bits) { m_nbits = bits; }

    /// The node's edit action (the host opens its editor); false without a host.
    bool Edit();
    /// A number the host gives each node once; links find their node again by it.
    Int64 GetMarker() const { return m_marker; }

    /// Sends a message to the node data; nodes without node data accept every message.
    bool Message(Int32 type, void* data = nullptr);
    NodeData* GetNodeData() const { return m_nodeData.get(); }
    void SetNodeData(std::unique_ptr<NodeData> data);

    BaseDocument* GetDocument() const { return m_document; }
    virtual void SetDocument(BaseDocument* doc) { m_document = doc; }

    /// Dirty counters: data changes and description changes.
    Int32 GetDirty(Int32 flags) const;
    void SetDirty(Int32 flags);

    /// The description the host shows: what the node data's GetDDescription records.
    bool GetDescription(Description& out);

    /// Copies name, container and bits into another node.
    void CopyBaseTo(BaseList2D& dest) const;

  private:
    Int32 m_type;
    String m_name;
    BaseContainer m_data;
    Int32 m_bits = 0;
    std::set<Int32> m_nbits;
    Int64 m_marker = 0;
    Int32 m_dirtyData = 0;
    Int32 m_dirtyDescription = 0;
    std::unique_ptr<NodeData> m_nodeData;
    BaseDocument* m_document = nullptr;
};

/// An exporter-visible polygon: corner point indices; a triangle repeats c in d.
struct CPolygon {
    Int32 a = 0, b = 0, c = 0, d = 0;
    bool IsTriangle() const { return c == d; }
};

/// UVW coordinates of a polygon's four corners.
struct UVWStruct {
    Vector a, b, c, d;
};

class BaseObject : public BaseList2D {
  public:
    explicit BaseObject(Int32 type) : BaseList2D(type) {}
    ~BaseObject() override;

    // Hierarchy.
    BaseObject* GetUp() const { return m_up; }
    BaseObject* GetDown() const;
    BaseObject* GetNext() const;
    BaseObject* GetPred() const;
    /// Appends a child (takes ownership).
    BaseObject* InsertUnderLast(std::unique_ptr<BaseObject> child);
    const std::vector<std::unique_ptr<BaseObject>>& Children() const { return m_children; }

    // Matrices: local relative to the parent (or the generator for a cache), global in world space.
    const Matrix& GetMl() const { return m_ml; }
    void SetMl(const Matrix& m) { m_ml = m; }
    Matrix GetMg() const;

    // Caches made by the generator or by deformers; cache objects know the object that made them.
    BaseObject* GetCache() const { return m_cache.get(); }
    BaseObject* GetDeformCache() const { return m_deformCache.get(); }
    void SetCache(std::unique_ptr<BaseObject> cache);
    void SetDeformCache(std::unique_ptr<BaseObject> cache);
    BaseObject* GetCacheParent() const { return m_cacheParent; }

    // Tags, in order.
    BaseTag* GetFirstTag() const { return m_tags.empty() ? nullptr : m_tags.front().get(); }
    BaseTag* GetTag(Int32 type, Int32 nr = 0) const;
    BaseTag* InsertTag(std::unique_ptr<BaseTag> tag);
    /// Takes the tag out; the caller owns it, unless a delete step of the document's open undo group
    /// recorded it: then that step keeps it (null is returned) to bring it back on undo.
    std::unique_ptr<BaseTag> RemoveTag(BaseTag* tag);
    const std::vector<std::unique_ptr<BaseTag>>& Tags() const { return m_tags; }

    Int32 GetInfo() const { return m_info; }
    void SetInfo(Int32 info) { m_info = info; }
    bool GetDeformMode() const { return m_enabled; }
    void SetDeformMode(bool on) { m_enabled = on; }

    // Animation tracks.
    std::vector<AnimationTrack>& Tracks() { return m_tracks; }
    const AnimationTrack* FindTrack(Int32 param) const;
    bool HasTracks() const { return !m_tracks.empty(); }

    /// Bounding box in the object's own coordinates: centre and half size.
    virtual Vector GetMp() const;
    virtual Vector GetRad() const;
    bool IsInstanceOf(Int32 type) const { return GetType() == type; }

    void SetDocument(BaseDocument* doc) override;

  private:
    friend class BaseDocument;
    void Bounds(const Matrix& m, Vector& lo, Vector& hi, bool& any) const;
    static void Adopt(BaseObject& child, BaseObject* up, std::vector<std::unique_ptr<BaseObject>>* list);
    void MarkCache(BaseObject* generator);

    Matrix m_ml;
    BaseObject* m_up = nullptr;
    std::vector<std::unique_ptr<BaseObject>>* m_list = nullptr;  // the list that holds this object
    std::vector<std::unique_ptr<BaseObject>> m_children;
    std::unique_ptr<BaseObject> m_cache, m_deformCache;
    BaseObject* m_cacheParent = nullptr;
    BaseObject* m_matrixParent = nullptr;
    std::vector<std::unique_ptr<BaseTag>> m_tags;
    std::vector<AnimationTrack> m_tracks;
    Int32 m_info = 0;
    bool m_enabled = true;
};

class PolygonObject : public BaseObject {
  public:
    PolygonObject() : BaseObject(Opolygon) {}
    Int32 GetPointCount() const { return Int32(m_points.size()); }
    Int32 GetPolygonCount() const { return Int32(m_polygons.size()); }
    const Vector* GetPointR() const { return m_points.data(); }
    const CPolygon* GetPolygonR() const { return m_polygons.data(); }
    std::vector<Vector>& Points() { return m_points; }
    std::vector<CPolygon>& Polygons() { return m_polygons; }
    /// UVW of each polygon (empty: the object has no UVW tag).
    std::vector<UVWStruct>& Uvw() { return m_uvw; }
    const std::vector<UVWStruct>& Uvw() const { return m_uvw; }
    Vector GetMp() const override;
    Vector GetRad() const override;

  private:
    std::vector<Vector> m_points;
    std::vector<CPolygon> m_polygons;
    std::vector<UVWStruct> m_uvw;
};

class BaseTag : public BaseList2D {
  public:
    explicit BaseTag(Int32 type) : BaseList2D(type) {}
    BaseObject* GetObject() const { return m_object; }
    /// Allocates a tag of the type through the host (plug-in tags get their node data).
    static std::unique_ptr<BaseTag> Alloc(Int32 type);

  private:
    friend class BaseObject;
    BaseObject* m_object = nullptr;
};

class RenderData;

class BaseVideoPost : public BaseList2D {
  public:
    explicit BaseVideoPost(Int32 type) : BaseList2D(type) {}
    /// The render setting that holds the video post, or null.
    RenderData* GetRenderData() const { return m_owner; }
    static std::unique_ptr<BaseVideoPost> Alloc(Int32 type);

  private:
    friend class RenderData;
    RenderData* m_owner = nullptr;
};

/// A multipass entry of a render setting; its parameter 1000 is the pass type.
class MultipassObject : public BaseList2D {
  public:
    MultipassObject() : BaseList2D(Tmultipass) {}
};

// Render-setting parameters.
inline constexpr Int32 RDATA_SAVEIMAGE = 5076;
inline constexpr Int32 RDATA_MULTIPASS_SAVEONEFILE = 5201;
inline constexpr Int32 RDATA_MULTIPASS_ENABLE = 5202;
inline constexpr Int32 RDATA_MULTIPASS_SAVEFORMAT = 5203;
inline constexpr Int32 RDATA_MULTIPASS_SAVEDEPTH = 5207;
inline constexpr Int32 RDATA_XRES = 1000;
inline constexpr Int32 RDATA_YRES = 1001;
inline constexpr Int32 MULTIPASSOBJECT_TYPE = 1000;

class RenderData : public BaseList2D {
  public:
    RenderData() : BaseList2D(Trenderdata) {}
    std::vector<std::unique_ptr<BaseVideoPost>>& VideoPosts() { return m_videoPosts; }
    std::vector<std::unique_ptr<MultipassObject>>& Multipasses() { return m_multipasses; }
    std::vector<std::unique_ptr<RenderData>>& Children() { return m_children; }
    RenderData* GetUp() const { return m_up; }
    BaseVideoPost* GetFirstVideoPost() const;
    BaseVideoPost* FindVideoPost(Int32 type) const;
    /// Inserts a video post at the front; takes ownership.
    BaseVideoPost* InsertVideoPost(std::unique_ptr<BaseVideoPost> vp);
    MultipassObject* InsertMultipass(std::unique_ptr<MultipassObject> mp);
    RenderData* InsertChild(std::unique_ptr<RenderData> child);
    /// A copy of the settings, video posts and multipass entries, without children; null when the host
    /// cannot make one.
    std::unique_ptr<RenderData> CopyWithoutChildren() const;
    void SetDocument(BaseDocument* doc) override;

  private:
    std::vector<std::unique_ptr<BaseVideoPost>> m_videoPosts;
    std::vector<std::unique_ptr<MultipassObject>> m_multipasses;
    std::vector<std::unique_ptr<RenderData>> m_children;
    RenderData* m_up = nullptr;
};

class BaseSceneHook : public BaseList2D {
  public:
    explicit BaseSceneHook(Int32 type) : BaseList2D(type) {}
};

/// One recorded undo step. Change and bits steps keep the node's container and bits as they were; a
/// delete step of a tag keeps the tag once it is taken out, its object and its place among the tags.
struct UndoRecord {
    Int32 type = 0;
    BaseList2D* node = nullptr;
    Int32 group = 0;
    bool keepsState = false;
    BaseContainer data;
    Int32 bits = 0;
    std::set<Int32> nbits;
    std::unique_ptr<BaseTag> deletedTag;
    BaseObject* holder = nullptr;
    size_t place = 0;
};

/// A time as a fraction whose numerator and denominator are whole numbers (held as doubles), so that a
/// frame's time is exact at any rate.
class BaseTime {
  public:
    BaseTime() = default;
    /// Seconds, as a fraction over 1.
    explicit BaseTime(Float seconds) : m_numerator(seconds) {}
    BaseTime(Float numerator, Float denominator) : m_numerator(numerator), m_denominator(denominator) {}
    Float Get() const { return m_numerator / m_denominator; }
    Float GetNumerator() const { return m_numerator; }
    Float GetDenominator() const { return m_denominator; }
    /// The frame at `fps`: the numerator times the rate, rounded down, divided by the denominator,
    /// rounded down, truncated.
    Int32 GetFrame(Int32 fps) const {
        return Int32(std::floor(m_numerator * fps) / std::floor(m_denominator));
    }
    bool operator==(const BaseTime& o) const { return Get() == o.Get(); }

  private:
    Float m_numerator = 0;
    Float m_denominator = 1;
};

/// A link to a node: it resolves to the node while the node is in the document, and to null once it
/// has gone (even when a new node took its address).
class BaseLink {
  public:
    void SetLink(BaseList2D* node);
    /// The linked object when it is among the document's objects, else null.
    BaseObject* GetObjectLink(const BaseDocument* doc) const;

  private:
    BaseList2D* m_node = nullptr;
    Int64 m_marker = 0;
};

class BaseDocument : public BaseList2D {
  public:
    BaseDocument() : BaseList2D(Tdocument) {}
    ~BaseDocument() override;

    BaseObject* GetFirstObject() const { return m_objects.empty() ? nullptr : m_objects.front().get(); }
    BaseObject* InsertObject(std::unique_ptr<BaseObject> op, BaseObject* parent = nullptr);
    /// Finds an object by name anywhere in the hierarchy.
    BaseObject* SearchObject(const String& name) const;

    RenderData* GetActiveRenderData() const { return m_activeRenderData; }
    void SetActiveRenderData(RenderData* rd) { m_activeRenderData = rd; }
    RenderData* InsertRenderData(std::unique_ptr<RenderData> rd);
    std::vector<std::unique_ptr<RenderData>>& RenderDatas() { return m_renderDatas; }

    BaseSceneHook* FindSceneHook(Int32 type) const;
    BaseSceneHook* InsertSceneHook(std::unique_ptr<BaseSceneHook> hook);
    /// Takes the hook of the type out; the caller owns it (null when there is none).
    std::unique_ptr<BaseSceneHook> RemoveSceneHook(Int32 type);

    // Times, frames at the document's rate.
    const BaseTime& GetTime() const { return m_time; }
    void SetTime(const BaseTime& t) { m_time = t; }
    Int32 GetFps() const { return m_fps; }
    void SetFps(Int32 fps) { m_fps = fps; }
    const BaseTime& GetMinTime() const { return m_minTime; }
    const BaseTime& GetMaxTime() const { return m_maxTime; }
    void SetTimeRange(const BaseTime& lo, const BaseTime& hi) {
        m_minTime = lo;
        m_maxTime = hi;
    }

    /// Sends a message to every node of the document: objects, their tags, render settings with their
    /// video posts, scene hooks.
    void MultiMessage(Int32 type, void* data);

    // Undo: groups of recorded steps.
    bool StartUndo();
    bool EndUndo();
    bool AddUndo(Int32 type, BaseList2D* node);
    /// Undoes the last group, newest step first: change and bits steps get their node's state back, a
    /// new tag, video post, multipass entry or render setting is taken out and freed, a deleted tag
    /// comes back to its place. False when there is nothing to undo.
    bool DoUndo();
    /// Hands a tag just taken out to the open group's delete step that recorded it; false when none did.
    bool KeepDeleted(std::unique_ptr<BaseTag>& tag);
    const std::vector<UndoRecord>& UndoRecords() const { return m_undo; }
    Int32 UndoGroupCount() const { return m_undoGroups; }

  private:
    std::vector<std::unique_ptr<BaseObject>> m_objects;
    std::vector<std::unique_ptr<RenderData>> m_renderDatas;
    std::vector<std::unique_ptr<BaseSceneHook>> m_hooks;
    RenderData* m_activeRenderData = nullptr;
    BaseTime m_time, m_minTime, m_maxTime;
    Int32 m_fps = 30;
    void UndoNew(BaseList2D* node);
    void UndoDelete(UndoRecord& record);
    bool UnlinkFromRenderData(RenderData& rd, BaseList2D* node);

    std::vector<UndoRecord> m_undo;
    Int32 m_undoDepth = 0;
    Int32 m_undoGroups = 0;
};

/// Visits every object of a hierarchy level and below, depth first.
template <typename F>
void ForEachObject(BaseObject* op, F&& f) {
    for (; op; op = op->GetNext()) {
        f(op);
        ForEachObject(op->GetDown(), f);
    }
}

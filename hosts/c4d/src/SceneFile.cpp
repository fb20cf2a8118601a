/*
 * Reads a JSON scene into a new host document: the image size, threads and camera, the frame rate
 * and range, the pass exporter's buffers and video post, then the object tree with its transforms,
 * keys, meshes and pass tags. Every field is checked as it is read, and any error is thrown as a
 * SceneError that names the field's path in the file. The order in ReadScene matters: the frame
 * rate comes before anything keyed by frame, the buffers before the tags that name them, and all
 * objects before the instance links are checked. Last, the document is evaluated at the first
 * frame, the optional prepare command runs, and box-mapped tags get their update button pressed.
 */
#include "c4dhost/SceneFile.h"

#include <cmath>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string_view>

#include "c4dhost/Animation.h"
#include "c4dhost/Primitives.h"
#include "foundation/OX_InputFile.h"
#include "hostjson/JsonFields.h"

namespace c4dhost {

namespace {

using hostjson::FieldError;
using hostjson::Indexed;
using hostjson::IntegerIn;
using hostjson::Join;
using hostjson::Json;
using hostjson::JsonType;
using hostjson::Member;
using hostjson::NumberIn;
using hostjson::OnlyKeys;
using hostjson::Required;
using hostjson::RequireKind;

// The exporter's node types and parameters, as scene files of the real host store them.
constexpr Int32 kPassTag = 1036642;
constexpr Int32 kVideoPost = 1036641;
constexpr Int32 kBufferHook = 1037021;
constexpr Int32 kHookBufferList = 1002;
constexpr Int32 kHookAddButton = 1003;
constexpr Int32 kTagColorId = 1000;
constexpr Int32 kTagUpdateButton = 1006;
constexpr Int32 kTagMapping = 1009;
constexpr Int32 kTagIdMode = 1019;
// A tag stores one on/off flag per buffer at these bases plus the buffer's id, so buffer 3 is
// member flag 10003 and matte flag 20003.
constexpr Int32 kMemberBase = 10000;
constexpr Int32 kMatteBase = 20000;
constexpr Int32 kVpRenderImage = 1000;
constexpr Int32 kVpTraceTransparency = 1001;
constexpr Int32 kVpUvPass = 1002;
constexpr Int32 kVpIdPass = 1003;
constexpr Int32 kVpReferenceScale = 1031;
constexpr Int32 kPrepareCommand = 1036947;
// Turns degrees into radians; every angle in the file is given in degrees.
constexpr Float kDegrees = 3.14159265358979323846 / 180;
// The largest width or height the file may ask for.
constexpr int kMaxSide = 16384;

constexpr char kNeitherOnNorOff[] = " is neither on nor off: give true or false";

// An absent key gives def with no range check; a present key must be a number in [low, high], and
// errors name it as field joined with key.
double OptionalNumber(const Json& object, std::string_view key, const std::string& field, double def,
                      double low, double high) {
    const Json* m = Member(object, key);
    return m ? NumberIn(*m, Join(field, key), low, high) : def;
}

// A count of whole things (frames per second, threads, segments): a fraction would be cut off unseen.
Int32 OptionalCount(const Json& object, std::string_view key, const std::string& field, Int32 def, Int32 low,
                    Int32 high, const std::string& things) {
    const Json* m = Member(object, key);
    if (!m) return def;
    const double v = NumberIn(*m, Join(field, key), low, high);
    // The range is checked first and wholeness second: 2.5 threads lies within 1 to 64 but is
    // refused here.
    if (v != std::floor(v))
        throw SceneError(Join(field, key), hostjson::NumberText(v) + " is not a whole number of " + things);
    return Int32(v);
}

// An on/off switch: true or false (1 or 0); a fraction would be taken as on unseen.
bool OptionalBool(const Json& object, std::string_view key, const std::string& field, bool def) {
    const Json* m = Member(object, key);
    if (!m) return def;
    // 0.5 passes the range check and is refused by the next line.
    const double v = NumberIn(*m, Join(field, key), 0, 1);
    if (v != 0 && v != 1) throw SceneError(Join(field, key), hostjson::NumberText(v) + kNeitherOnNorOff);
    return v != 0;
}

std::string Text(const Json& item, const std::string& field) {
    RequireKind(item, JsonType::String, field);
    return std::string(item.String());
}

// The bound, in either sign, on every coordinate, size and radius the file gives.
constexpr double kBig = 1e9;

Vector Vec3(const Json& item, const std::string& field) {
    RequireKind(item, JsonType::Array, field);
    if (item.Count() != 3) throw SceneError(field, "must hold 3 numbers");
    return {NumberIn(*item[0], Indexed(field, 0), -kBig, kBig),
            NumberIn(*item[1], Indexed(field, 1), -kBig, kBig),
            NumberIn(*item[2], Indexed(field, 2), -kBig, kBig)};
}

Vector OptionalVec3(const Json& object, std::string_view key, const std::string& field, const Vector& def) {
    const Json* m = Member(object, key);
    return m ? Vec3(*m, Join(field, key)) : def;
}

// Returns the position of the matched name in the list, so the list's order decides the stored
// value: projection "parallel" is 1. When nothing matches, the error lists every name, comma
// separated.
int Choice(const Json& item, const std::string& field, std::initializer_list<std::string_view> names) {
    const std::string text = Text(item, field);
    int index = 0;
    std::string list;
    for (std::string_view n : names) {
        if (n == text) return index;
        list += (index++ ? ", " : "") + std::string(n);
    }
    throw SceneError(field, "must be one of " + list);
}

// An instance as read, and where it stands in the file.
struct InstanceLink {
    // The field path is kept so that a link found bad after all objects are read still names the
    // instance's place in the file.
    std::string field;
    const BaseObject* op;
};

// Everything one object needs while it is built.
struct Builder {
    // One Builder serves the whole scene. Tags and instances from every object gather here and are
    // handled only after all objects exist, since a link may name an object read later.
    C4dHost& host;
    BaseDocument* doc;
    std::vector<BaseTag*> tagsToUpdate;
    std::vector<InstanceLink> instances;
};

// Only a buffer already in the scene hook's list can be named: buffer 0, or one read from
// "buffers". Any other name stops the scene.
Int32 BufferIdByName(const Builder& b, const std::string& name, const std::string& field) {
    BaseSceneHook* hook = b.doc->FindSceneHook(kBufferHook);
    const GeData* list = hook ? hook->GetData().GetDataPointer(kHookBufferList) : nullptr;
    if (list && list->GetListView())
        for (const ListViewEntry& e : list->GetListView()->entries)
            if (e.name == name) return e.id;
    throw SceneError(field, "no buffer named \"" + name + "\"");
}

void ReadTag(Builder& b, BaseObject* op, const Json& item, const std::string& field) {
    RequireKind(item, JsonType::Object, field);
    OnlyKeys(item, field, {"mapping", "id_mode", "color_id", "buffers", "matte"});
    std::unique_ptr<BaseTag> made(static_cast<BaseTag*>(b.host.AllocNode(kPassTag)));
    // A node with no plug-in data means the exporter has not registered this tag type.
    if (!made->GetNodeData()) throw SceneError(field, "the pass exporter is not loaded");
    BaseTag* tag = op->InsertTag(std::move(made));
    BaseContainer* data = tag->GetDataInstance();
    // Mapping names store their index, 0 to 3. id_mode names are stored one higher, so "manual" is
    // 1 and "per-object" is 3.
    if (const Json* m = Member(item, "mapping"))
        data->SetInt32(kTagMapping, Choice(*m, Join(field, "mapping"),
                                           {"box", "box-per-polygon-object", "position", "uvw"}));
    if (const Json* m = Member(item, "id_mode"))
        data->SetInt32(kTagIdMode,
                       1 + Choice(*m, Join(field, "id_mode"), {"manual", "automatic", "per-object"}));
    // The colour id is set through SetParameter, not written straight into the container, and must
    // fit in 24 bits.
    if (const Json* m = Member(item, "color_id"))
        tag->SetParameter(kTagColorId, GeData(Int32(IntegerIn(*m, Join(field, "color_id"), 0, 0xffffff))));
    if (const Json* m = Member(item, "buffers")) {
        RequireKind(*m, JsonType::Array, Join(field, "buffers"));
        // A buffer list replaces the tag's default membership: buffer 0's flag is cleared first
        // and only the named buffers are set, buffer 0 again if it is named.
        data->SetBool(kMemberBase, false);
        for (int i = 0; i < m->Count(); ++i) {
            const std::string f = Indexed(Join(field, "buffers"), i);
            data->SetBool(kMemberBase + BufferIdByName(b, Text(*(*m)[i], f), f), true);
        }
    }
    if (const Json* m = Member(item, "matte")) {
        // Matte flags are only ever set, so an empty list changes nothing.
        RequireKind(*m, JsonType::Array, Join(field, "matte"));
        for (int i = 0; i < m->Count(); ++i) {
            const std::string f = Indexed(Join(field, "matte"), i);
            data->SetBool(kMatteBase + BufferIdByName(b, Text(*(*m)[i], f), f), true);
        }
    }
    // The mapping is read back from the container, so a box mapping the tag holds without the file
    // naming it also queues the update.
    const Int32 mapping = data->GetInt32(kTagMapping);
    if (mapping == 0 || mapping == 1) b.tagsToUpdate.push_back(tag);
}

// Turns keys into animation tracks. A key's time is its frame over the rate, so frame 50 at 25 fps
// is 2.0 seconds. Each key may set the position, the rotation in degrees, a sphere's radius, or
// any mix of them. A track is added only when some key fills it.
void ReadKeys(BaseObject* op, const Json& item, const std::string& field, Int32 fps) {
    RequireKind(item, JsonType::Array, field);
    AnimationTrack pos{ID_BASEOBJECT_REL_POSITION}, rot{ID_BASEOBJECT_REL_ROTATION},
        radius{PRIM_SPHERE_RADIUS};
    Float lastTime = -1;
    for (int i = 0; i < item.Count(); ++i) {
        const std::string f = Indexed(field, i);
        const Json& key = *item[i];
        RequireKind(key, JsonType::Object, f);
        OnlyKeys(key, f, {"frame", "position", "rotation", "radius"});
        const Float time =
            Float(IntegerIn(Required(key, "frame", f), Join(f, "frame"), -kMaxFrame, kMaxFrame)) / fps;
        // Times must rise strictly, so two keys on one frame are refused.
        if (time <= lastTime) throw SceneError(Join(f, "frame"), "keys must be in increasing frame order");
        lastTime = time;
        if (const Json* p = Member(key, "position"))
            pos.keys.push_back({time, Vec3(*p, Join(f, "position"))});
        if (const Json* r = Member(key, "rotation"))
            rot.keys.push_back({time, Vec3(*r, Join(f, "rotation")) * kDegrees});
        if (const Json* r = Member(key, "radius")) {
            if (op->GetType() != Osphere) throw SceneError(Join(f, "radius"), "only a sphere has a radius");
            // The radius is carried in the vector's x; y and z stay zero.
            radius.keys.push_back({time, Vector(NumberIn(*r, Join(f, "radius"), 1e-6, kBig), 0, 0)});
        }
    }
    if (!pos.keys.empty()) op->Tracks().push_back(pos);
    if (!rot.keys.empty()) op->Tracks().push_back(rot);
    if (!radius.keys.empty()) op->Tracks().push_back(radius);
}

// Points are read first so that each polygon's indices can be checked against them. A triangle is
// stored with its last index repeated, so [0, 1, 2] becomes {0, 1, 2, 2}.
std::unique_ptr<PolygonObject> ReadMesh(const Json& item, const std::string& field) {
    auto mesh = std::make_unique<PolygonObject>();
    const Json& points = Required(item, "points", field);
    RequireKind(points, JsonType::Array, Join(field, "points"));
    for (int i = 0; i < points.Count(); ++i)
        mesh->Points().push_back(Vec3(*points[i], Indexed(Join(field, "points"), i)));
    const Json& polys = Required(item, "polygons", field);
    RequireKind(polys, JsonType::Array, Join(field, "polygons"));
    // Indices must lie between 0 and last. With no points the bound would be 0, but any polygon is
    // refused first by the no-points check below.
    const int last = std::max(mesh->GetPointCount() - 1, 0);
    for (int i = 0; i < polys.Count(); ++i) {
        const std::string f = Indexed(Join(field, "polygons"), i);
        const Json& p = *polys[i];
        RequireKind(p, JsonType::Array, f);
        if (p.Count() != 3 && p.Count() != 4) throw SceneError(f, "must hold 3 or 4 point indices");
        if (mesh->GetPointCount() == 0) throw SceneError(f, "the mesh has no points");
        Int32 c[4];
        for (int k = 0; k < p.Count(); ++k) c[k] = IntegerIn(*p[k], Indexed(f, k), 0, last);
        mesh->Polygons().push_back({c[0], c[1], c[2], p.Count() == 4 ? c[3] : c[2]});
    }
    if (const Json* uvw = Member(item, "uvw")) {
        RequireKind(*uvw, JsonType::Array, Join(field, "uvw"));
        // UVW is all or nothing: one entry per polygon, in polygon order.
        if (uvw->Count() != polys.Count())
            throw SceneError(Join(field, "uvw"), "must hold one entry per polygon");
        for (int i = 0; i < uvw->Count(); ++i) {
            const std::string f = Indexed(Join(field, "uvw"), i);
            RequireKind(*(*uvw)[i], JsonType::Array, f);
            const Json& corners = *(*uvw)[i];
            const CPolygon& poly = mesh->Polygons()[size_t(i)];
            // Only a polygon written with three indices takes three coordinates; a quad written as
            // [0, 1, 2, 2] still needs four, even though IsTriangle holds for it.
            const int need = poly.IsTriangle() && polys[i]->Count() == 3 ? 3 : 4;
            if (corners.Count() != need) throw SceneError(f, "must hold one coordinate per corner");
            Vector v[4];
            for (int k = 0; k < need; ++k) v[k] = Vec3(*corners[k], Indexed(f, k));
            // A triangle's fourth coordinate copies its third, just as its fourth index copies its
            // third.
            if (need == 3) v[3] = v[2];
            mesh->Uvw().push_back({v[0], v[1], v[2], v[3]});
        }
    }
    return mesh;
}

// Each point key holds a whole new set of positions, exactly as many as the mesh has, at a time of
// frame over rate. The finished list is handed to the host in one call.
void ReadPointKeys(Builder& b, BaseObject* op, const Json& item, const std::string& field) {
    if (op->GetType() != Opolygon) throw SceneError(field, "only a mesh has point keys");
    auto* mesh = static_cast<PolygonObject*>(op);
    RequireKind(item, JsonType::Array, field);
    std::vector<PointKey> keys;
    for (int i = 0; i < item.Count(); ++i) {
        const std::string f = Indexed(field, i);
        const Json& key = *item[i];
        RequireKind(key, JsonType::Object, f);
        OnlyKeys(key, f, {"frame", "points"});
        PointKey k;
        k.time = Float(IntegerIn(Required(key, "frame", f), Join(f, "frame"), -kMaxFrame, kMaxFrame)) /
                 b.doc->GetFps();
        if (!keys.empty() && k.time <= keys.back().time)
            throw SceneError(Join(f, "frame"), "keys must be in increasing frame order");
        const Json& points = Required(key, "points", f);
        RequireKind(points, JsonType::Array, Join(f, "points"));
        if (points.Count() != mesh->GetPointCount())
            throw SceneError(Join(f, "points"), "must hold as many points as the mesh");
        for (int p = 0; p < points.Count(); ++p)
            k.points.push_back(Vec3(*points[p], Indexed(Join(f, "points"), p)));
        keys.push_back(std::move(k));
    }
    b.host.SetPointKeys(mesh, std::move(keys));
}

// Every key any object type may have; a key that belongs to another type, such as width on a
// sphere, passes this check.
constexpr std::string_view kObjectKeys[] = {"name",        "type",     "width",    "height",   "size",
                                            "radius",      "segments", "points",   "polygons", "uvw",
                                            "position",    "rotation", "scale",    "keys",     "point_keys",
                                            "transparent", "tag",      "children", "link",     "perfect"};

void ReadObject(Builder& b, const Json& item, const std::string& field, BaseObject* parent);

// The type's position in the name list picks its node type from kTypes. A mesh, at position 3, is
// built by ReadMesh instead, so its slot in kTypes is unused.
std::unique_ptr<BaseObject> MakeObject(const Json& item, const std::string& field) {
    const int type = Choice(Required(item, "type", field), Join(field, "type"),
                            {"plane", "cube", "sphere", "mesh", "null", "instance"});
    if (type == 3) return ReadMesh(item, field);
    static constexpr Int32 kTypes[] = {Oplane, Ocube, Osphere, 0, Onull, Oinstance};
    auto op = std::make_unique<BaseObject>(kTypes[type]);
    BaseContainer* d = op->GetDataInstance();
    if (type == 5)
        d->SetString(INSTANCEOBJECT_LINK, Text(Required(item, "link", field), Join(field, "link")));
    // Plane width and height are stored on every type, not only on planes.
    d->SetFloat(PRIM_PLANE_WIDTH, OptionalNumber(item, "width", field, 400, 1e-6, kBig));
    d->SetFloat(PRIM_PLANE_HEIGHT, OptionalNumber(item, "height", field, 400, 1e-6, kBig));
    if (type == 1) {
        const Json* size = Member(item, "size");
        // The size is either one number for all three sides or a list of three.
        d->SetVector(PRIM_CUBE_SIZE, !size ? Vector(200, 200, 200)
                                     : size->Type() == JsonType::Number
                                         ? Vector(NumberIn(*size, Join(field, "size"), 1e-6, kBig))
                                         : Vec3(*size, Join(field, "size")));
    }
    if (type == 2) {
        d->SetFloat(PRIM_SPHERE_RADIUS, OptionalNumber(item, "radius", field, 100, 1e-6, kBig));
        // Segments must be a whole count from 4 to 256.
        d->SetInt32(PRIM_SPHERE_SEGMENTS, OptionalCount(item, "segments", field, 24, 4, 256, "segments"));
        d->SetBool(PRIM_SPHERE_PERFECT, OptionalBool(item, "perfect", field, false));
    } else if (Member(item, "perfect")) {
        throw SceneError(Join(field, "perfect"), "only a sphere renders perfect");
    }
    // The cache is built from the values just stored, so it has the sizes the file gave; keys read
    // later do not change it.
    if (std::unique_ptr<PolygonObject> cache = BuildPrimitive(*op)) op->SetCache(std::move(cache));
    return op;
}

// Builds one object and its subtree, depth first. The object goes into the document before its
// keys, point keys, tag and children are read, because those steps work on the inserted object and
// the children need it as their parent.
void ReadObject(Builder& b, const Json& item, const std::string& field, BaseObject* parent) {
    RequireKind(item, JsonType::Object, field);
    OnlyKeys(item, field, kObjectKeys);
    std::unique_ptr<BaseObject> made = MakeObject(item, field);
    if (const Json* n = Member(item, "name")) made->SetName(Text(*n, Join(field, "name")));
    BaseContainer* d = made->GetDataInstance();
    d->SetVector(ID_BASEOBJECT_REL_POSITION, OptionalVec3(item, "position", field, Vector()));
    // Rotation is given in degrees and stored in radians.
    d->SetVector(ID_BASEOBJECT_REL_ROTATION, OptionalVec3(item, "rotation", field, Vector()) * kDegrees);
    d->SetVector(ID_BASEOBJECT_REL_SCALE, OptionalVec3(item, "scale", field, Vector(1, 1, 1)));
    d->SetBool(kHostTransparent, OptionalBool(item, "transparent", field, false));
    BaseObject* op = b.doc->InsertObject(std::move(made), parent);
    // Instances are only recorded here; they are checked after every object is in the document.
    if (op->GetType() == Oinstance) b.instances.push_back({field, op});
    if (const Json* keys = Member(item, "keys")) ReadKeys(op, *keys, Join(field, "keys"), b.doc->GetFps());
    if (const Json* keys = Member(item, "point_keys")) ReadPointKeys(b, op, *keys, Join(field, "point_keys"));
    if (const Json* tag = Member(item, "tag")) ReadTag(b, op, *tag, Join(field, "tag"));
    if (const Json* children = Member(item, "children")) {
        RequireKind(*children, JsonType::Array, Join(field, "children"));
        for (int i = 0; i < children->Count(); ++i)
            ReadObject(b, *(*children)[i], Indexed(Join(field, "children"), i), op);
    }
}

// The camera defaults to a perspective view from 1000 units back on -z, with no rotation, a 60
// degree field of view and a view width of 400. The rotation's three axes become the matrix axes,
// with the position as its offset.
CameraSetup ReadCamera(const Json& item, const std::string& field) {
    RequireKind(item, JsonType::Object, field);
    OnlyKeys(item, field, {"projection", "position", "rotation", "fov", "view_width"});
    CameraSetup cam;
    if (const Json* p = Member(item, "projection"))
        cam.projection = Choice(*p, Join(field, "projection"), {"perspective", "parallel"});
    const Matrix r = HPBToMatrix(OptionalVec3(item, "rotation", field, Vector()) * kDegrees);
    cam.mg = Matrix(OptionalVec3(item, "position", field, Vector(0, 0, -1000)), r.v1, r.v2, r.v3);
    cam.fov = OptionalNumber(item, "fov", field, 60, 1, 179) * kDegrees;
    cam.viewWidth = OptionalNumber(item, "view_width", field, 400, 1e-6, kBig);
    return cam;
}

// A hook with no buffer list counts as having no buffers.
size_t BufferCount(const BaseSceneHook* hook) {
    const GeData* list = hook->GetData().GetDataPointer(kHookBufferList);
    return list && list->GetListView() ? list->GetListView()->entries.size() : 0;
}

// Whether the list already holds a buffer of this name: buffer 0 (always there, named by the exporter,
// "Default"), which the file may name once, or one the file listed before, which is an error.
bool AlreadyListed(const BaseSceneHook* hook, const std::string& name, const std::set<std::string>& listed,
                   const std::string& field) {
    const GeData list = hook->GetData().GetData(kHookBufferList);
    if (list.GetListView())
        for (const ListViewEntry& e : list.GetListView()->entries)
            if (e.name == name) {
                // A match to any buffer other than 0, or a second naming of buffer 0, is a
                // duplicate.
                if (e.id != 0 || listed.count(name))
                    throw SceneError(field, "buffer \"" + name + "\" is listed twice");
                return true;
            }
    return false;
}

// Each buffer is added through the scene hook's own add button, so that its name follows the hook's rule
// as a name typed by the user does; a name the hook refuses stops the scene with the hook's message.
void ReadBuffers(Builder& b, const Json& item, const std::string& field) {
    RequireKind(item, JsonType::Array, field);
    BaseSceneHook* hook = b.doc->FindSceneHook(kBufferHook);
    if (!hook || !hook->GetNodeData()) throw SceneError(field, "the pass exporter is not loaded");
    std::set<std::string> listed;
    for (int i = 0; i < item.Count(); ++i) {
        const std::string name = Text(*item[i], Indexed(field, i));
        // The check runs before the name joins listed, so it sees only the names that came before
        // it.
        const bool present = AlreadyListed(hook, name, listed, Indexed(field, i));
        listed.insert(name);
        if (present) continue;
        // These counts, taken before the press, show afterwards whether the add worked and whether
        // the hook said why it did not.
        const size_t before = BufferCount(hook);
        const size_t messages = b.host.Messages().size();
        b.host.QueueRename(name);
        DescriptionCommand add{kHookAddButton};
        hook->Message(MSG_DESCRIPTION_COMMAND, &add);
        // The add must grow the list by exactly one. The hook's newest message is quoted only if
        // it arrived during this press.
        if (BufferCount(hook) != before + 1) {
            const bool told = b.host.Messages().size() > messages;
            throw SceneError(Indexed(field, i),
                             "\"" + name + "\" is refused" + (told ? ": " + b.host.Messages().back() : ""));
        }
    }
}

// The exporter's video post is inserted whenever the render data lacks it, even when the file has
// no "video_post", and it is sent MSG_MENUPREPARE once, on insertion.
void ReadVideoPost(C4dHost& host, BaseDocument* doc, const Json* item, const std::string& field) {
    RenderData* rd = doc->GetActiveRenderData();
    if (!rd->FindVideoPost(kVideoPost)) {
        std::unique_ptr<BaseVideoPost> vp(static_cast<BaseVideoPost*>(host.AllocNode(kVideoPost)));
        if (!vp->GetNodeData()) throw SceneError(field, "the pass exporter is not loaded");
        rd->InsertVideoPost(std::move(vp))->Message(MSG_MENUPREPARE);
    }
    // With no settings given, the video post keeps the values it already holds.
    if (!item) return;
    RequireKind(*item, JsonType::Object, field);
    OnlyKeys(*item, field,
             {"uv_pass", "id_pass", "trace_transparency", "reference_scale", "prepare", "render_image"});
    BaseContainer* d = rd->FindVideoPost(kVideoPost)->GetDataInstance();
    // Each switch defaults to on when absent; the reference scale defaults to 2.0 and may be zero.
    d->SetBool(kVpRenderImage, OptionalBool(*item, "render_image", field, true));
    d->SetBool(kVpUvPass, OptionalBool(*item, "uv_pass", field, true));
    d->SetBool(kVpIdPass, OptionalBool(*item, "id_pass", field, true));
    d->SetBool(kVpTraceTransparency, OptionalBool(*item, "trace_transparency", field, true));
    d->SetFloat(kVpReferenceScale, OptionalNumber(*item, "reference_scale", field, 2.0, 0, kBig));
}

// Without "frames", the range LoadedScene starts with stays as it is.
void ReadFrames(LoadedScene& scene, const Json& root) {
    const Json* frames = Member(root, "frames");
    if (frames) {
        RequireKind(*frames, JsonType::Array, "frames");
        if (frames->Count() != 2) throw SceneError("frames", "must hold the first and the last frame");
        scene.firstFrame = IntegerIn(*(*frames)[0], "frames[0]", 0, kMaxFrame);
        // The last frame's lower bound is the first frame, so [10, 5] is refused at frames[1].
        scene.lastFrame = IntegerIn(*(*frames)[1], "frames[1]", scene.firstFrame, kMaxFrame);
    }
    // Frame times are kept exact (frame over rate), as the host stores them.
    const Int32 fps = scene.doc->GetFps();
    scene.doc->SetTimeRange(BaseTime(scene.firstFrame, fps), BaseTime(scene.lastFrame, fps));
}

// An instance that links to no object, or to itself, directly or through other instances, has nothing to
// copy: it would render as nothing with no word said, so the scene is refused.
void RefuseInstancesWithoutObject(const BaseDocument& doc, const std::vector<InstanceLink>& instances) {
    // For each instance, its own link must name an object, and the chain through further instances
    // is then followed for at most one step more than there are instances. Coming back to the
    // start means a loop through it. A loop that does not pass through the start, such as A to B
    // to C to B with three instances, stops after four steps and is caught by B's own walk.
    for (const InstanceLink& start : instances) {
        const std::string link = start.op->GetData().GetString(INSTANCEOBJECT_LINK);
        if (!doc.SearchObject(link))
            throw SceneError(Join(start.field, "link"), "no object is named \"" + link + "\"");
        const BaseObject* linked = start.op;
        for (std::size_t step = 0; step <= instances.size() && linked && linked->GetType() == Oinstance;
             ++step) {
            linked = doc.SearchObject(linked->GetData().GetString(INSTANCEOBJECT_LINK));
            if (linked == start.op)
                throw SceneError(Join(start.field, "link"), "the instance links to itself");
        }
    }
}

// Fields are read in the order later fields depend on: fps before ReadFrames and any key that
// divides by it, buffers before the objects whose tags name them, and the video post before the
// objects. Sides run from 1 to 16384, and threads from 1 to 64 with 4 by default.
LoadedScene ReadScene(C4dHost& host, const std::string& text) {
    const Json root = hostjson::ParseJson(text);
    RequireKind(root, JsonType::Object, "");
    OnlyKeys(root, "",
             {"width", "height", "fps", "frames", "threads", "camera", "buffers", "video_post", "objects"});
    LoadedScene scene;
    scene.setup.width = IntegerIn(Required(root, "width", ""), "width", 1, kMaxSide);
    scene.setup.height = IntegerIn(Required(root, "height", ""), "height", 1, kMaxSide);
    scene.setup.threads = OptionalCount(root, "threads", "", 4, 1, 64, "threads");
    scene.setup.camera = ReadCamera(Required(root, "camera", ""), "camera");
    scene.doc = host.NewDocument();
    scene.doc->SetFps(OptionalCount(root, "fps", "", 25, 1, 1000, "frames per second"));
    ReadFrames(scene, root);
    Builder builder{host, scene.doc, {}};
    if (const Json* buffers = Member(root, "buffers")) ReadBuffers(builder, *buffers, "buffers");
    const Json* vp = Member(root, "video_post");
    ReadVideoPost(host, scene.doc, vp, "video_post");
    const Json& objects = Required(root, "objects", "");
    RequireKind(objects, JsonType::Array, "objects");
    for (int i = 0; i < objects.Count(); ++i)
        ReadObject(builder, *objects[i], Indexed("objects", i), nullptr);
    RefuseInstancesWithoutObject(*scene.doc, builder.instances);
    // The prepare command and the tag updates run only after the document has been set to the
    // first frame and evaluated.
    scene.doc->SetTime(BaseTime(scene.firstFrame, scene.doc->GetFps()));
    host.ExecutePasses(scene.doc, nullptr, true, false, true, 0);
    // "prepare" is off by default, and its command runs only now, after evaluation.
    if (vp && OptionalBool(*vp, "prepare", "video_post", false)) host.RunCommand(kPrepareCommand);
    for (BaseTag* tag : builder.tagsToUpdate) {
        DescriptionCommand update{kTagUpdateButton};
        tag->Message(MSG_DESCRIPTION_COMMAND, &update);
    }
    return scene;
}

}  // namespace

// The shared field checks name a faulty field by their own error; here it becomes the scene file's.
LoadedScene LoadSceneText(C4dHost& host, const std::string& text) {
    try {
        return ReadScene(host, text);
    } catch (const FieldError& error) {
        // A FieldError keeps its field and problem, while a SceneError thrown directly passes
        // through untouched.
        throw SceneError(error.Field(), error.Problem());
    }
}

// A null document, or one without the exporter's hook, has no buffers.
Int32 SceneBufferCount(const BaseDocument* doc) {
    const BaseSceneHook* hook = doc ? doc->FindSceneHook(kBufferHook) : nullptr;
    return hook ? Int32(BufferCount(hook)) : 0;
}

LoadedScene LoadSceneFile(C4dHost& host, const std::string& path) {
    std::string text, error;
    // The text is read up to kTextInputLimit; a read error gives a message that starts with the
    // path and names no field.
    if (!ReadInputText(path, kTextInputLimit, "scene file", text, error))
        throw SceneError("", path + ": " + error);
    return LoadSceneText(host, text);
}

}  // namespace c4dhost

// The host's project: items (folders, footage, compositions), layers with IDs and indexes, effect
// instances on layers with their parameter streams and keyframes. Handles given to plug-ins are the
// addresses of these objects; effect and stream references are counted objects of their own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ae/AE_GeneralPlug.h"

namespace aehost {

struct Comp;
struct Layer;

/// The object type of camera layers (Layer::objectType).
inline constexpr A_long kCameraLayerObjectType = 2;

/// A keyframe of a stream. Keyframes a test sets up directly hold their value; AEGP_InsertKeyframe
/// makes linear ones.
struct Keyframe {
    A_Time time;
    double value;
    /// An arbitrary-data keyframe's value: a handle owned by the stream, made and freed through the effect.
    PF_Handle arb = nullptr;
    AEGP_KeyframeInterpolationType inInterp = AEGP_KeyInterp_HOLD;
    AEGP_KeyframeInterpolationType outInterp = AEGP_KeyInterp_HOLD;
};

/// -1, 0 or 1 as time a lies before, at or after time b, exactly across time scales.
int CompareTimes(const A_Time& a, const A_Time& b);

/// A time of the layer as a composition time, and back; the result keeps the given time's scale.
A_Time LayerToCompTime(const Layer& layer, const A_Time& layerTime);
A_Time CompToLayerTime(const Layer& layer, const A_Time& compTime);
/// A time of one layer as the same moment of another layer of the composition.
A_Time LayerToLayerTime(const Layer& from, const Layer& to, const A_Time& time);

/// Where a time falls among a stream's keyframes: the keyframe before (or at) it and the one after, and
/// how far between them it lies (0 at or before `left`; `right` is -1 when no interpolation applies).
struct KeyframeSpan {
    int left = -1;
    int right = -1;
    double amount = 0;
};

/// One parameter stream of an effect instance. Index 0 of an effect is its input layer.
struct ParamStream {
    std::string name;
    double value = 0;
    /// The parameter's current value as the effect reads it (type and value fields of the definition);
    /// an arbitrary-data value is a handle owned by the stream, made and freed through the effect.
    PF_ParamDef def{};
    std::vector<Keyframe> keyframes;  ///< in time order
    AEGP_DynStreamFlags flags = 0;    ///< dynamic stream flags (hidden, disabled)

    /// The value at a time in seconds: the static value without keyframes; else the first keyframe's
    /// before all keyframes, the last one's after them, and between two keyframes the earlier one's when
    /// it holds (hold or none out of it), else a linear (Bezier: eased) blend of the two.
    double ValueAt(double seconds) const;
    /// The keyframes around a time (exact across time scales).
    KeyframeSpan SpanAt(const A_Time& time) const;
    /// The keyframe whose value holds at that time by the same rule (the earlier one between two); null
    /// without keyframes.
    const Keyframe* KeyframeAt(double seconds) const;
};

struct EffectInstance {
    AEGP_InstalledEffectKey installedKey = 0;
    std::vector<ParamStream> params;  // params[0] is the input layer
    Layer* layer = nullptr;
    PF_Handle sequenceData = nullptr;
    /// Counts how often the host dropped the instance's cached frames: a parameter value changed in a way
    /// the effect's comparison (or the numbers) tell apart.
    long frameCacheDrops = 0;
};

/// The source of a footage item: a file read through an import module, or a placeholder for a file that
/// is missing. Its address is the import record handle the import module fills.
struct FootageSource {
    std::string path;  // UTF-8
    AEGP_FootageSignature signature = AEGP_FootageSignature_NONE;
    bool placeholder = false;
    A_long moduleIndex = -1;  // the import module that reads it, -1 for none
    void* options = nullptr;  // the module's options handle, owned by the module
    A_short depth = 0;
    A_Time duration{0, 1};
    A_long width = 0;
    A_long height = 0;
};

struct Item {
    A_long id = 0;
    AEGP_ItemType type = AEGP_ItemType_NONE;
    std::string name;
    Item* parent = nullptr;                 // null: in the root folder
    std::unique_ptr<Comp> comp;             // set for compositions
    std::unique_ptr<FootageSource> source;  // set for footage read from a file or standing for one
    A_long width = 0;                       // footage: the size of its image
    A_long height = 0;
    double frameRate = 0;  // footage: the frames a second its image sequence plays at; 0: the host's default
};

struct Layer {
    AEGP_LayerIDVal id = 0;
    std::string name;         // empty until the user renames the layer (the timeline then shows its source's)
    A_long objectType = 0;    // 0: an image layer; others: light, camera, text, vector
    bool adjustment = false;  // an adjustment layer
    Comp* comp = nullptr;
    Item* source = nullptr;  // null for layers without a source (shape, text)
    std::vector<std::unique_ptr<EffectInstance>> effects;
    bool threeD = false;
    /// The composition time at which the layer's own time 0 lies (its start time). Effects on the layer
    /// and its footage see layer time: the composition time less this.
    A_Time startTime{0, 1};
    A_Matrix4 toWorld{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};  // at every time
    bool orthographic = false;  // a camera layer of the orthographic type
    double cameraZoom = 0;      // a camera's distance to its image plane; 0: the composition's default
    // Auxiliary channels by four-character type ("PF AE Channel Suite"): footage whose pixels are the
    // channel's values, read as float.
    std::map<A_long, Item*> auxChannels;
};

struct Comp {
    Item* item = nullptr;
    A_long width = 1920;
    A_long height = 1080;
    double frameRate = 24.0;
    double defaultCameraDistance = 2666.67;
    std::vector<std::unique_ptr<Layer>> layers;  // index 0 is the top layer
};

class Project {
  public:
    Project() = default;
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    Item& AddFolder(const std::string& name, Item* parent = nullptr);
    Item& AddFootage(const std::string& name);
    /// Adds footage with its source, in the folder (null: the root folder).
    Item& AddFootage(const std::string& name, std::unique_ptr<FootageSource> source, Item* parent);
    /// The root folder, parent of the top-level items; not among Items().
    Item& Root() { return m_root; }
    /// The item and, for a folder, everything inside it, deepest first.
    std::vector<Item*> Subtree(Item& item) const;
    /// Deletes the item and its subtree; layers showing a deleted item lose their source.
    void DeleteItem(Item& item);
    Comp& AddComp(const std::string& name);
    /// A new layer at the top of the composition (index 0), with a fresh layer ID.
    Layer& AddLayer(Comp& comp, Item* source);
    /// A new effect at the end of the layer's effect list with paramCount parameters after the input.
    EffectInstance& AddEffect(Layer& layer, AEGP_InstalledEffectKey key, int paramCount);
    /// Moves the layer at index from to index to, as dragging it in the timeline does.
    void MoveLayer(Comp& comp, A_long from, A_long to);
    void RemoveEffect(EffectInstance& effect);

    const std::vector<std::unique_ptr<Item>>& Items() const { return m_items; }
    /// The project's name: its file's name once saved or opened, empty before.
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    bool Contains(const EffectInstance* effect) const;
    static A_long IndexOf(const Layer& layer);
    static A_long IndexOf(const EffectInstance& effect);

  private:
    Item& AddItem(AEGP_ItemType type, const std::string& name);

    std::vector<std::unique_ptr<Item>> m_items;
    std::string m_name;
    Item m_root{0, AEGP_ItemType_FOLDER, "root", nullptr, nullptr, nullptr};
    A_long m_nextItemId = 1;
    AEGP_LayerIDVal m_nextLayerId = 1;
};

}  // namespace aehost

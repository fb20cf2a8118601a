// The host's project: items (folders, footage, compositions), layers with IDs and indexes, effect
// instances on layers with their parameter streams and keyframes. Handles given to plug-ins are the
// addresses of these objects; effect and stream references are counted objects of their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ae/AE_GeneralPlug.h"

namespace aehost {

struct Comp;
struct Layer;

/// A keyframe of a stream. Keyframes a test sets up directly hold their value; AEGP_InsertKeyframe
/// makes linear ones.
struct Keyframe {
    A_Time time;
    double value;
    AEGP_KeyframeInterpolationType inInterp = AEGP_KeyInterp_HOLD;
    AEGP_KeyframeInterpolationType outInterp = AEGP_KeyInterp_HOLD;
    PF_Handle arb = nullptr;  ///< an arbitrary-data stream's value, owned by the stream
};

/// -1, 0 or 1 as time a lies before, at or after time b, exactly across time scales.
int CompareTimes(const A_Time& a, const A_Time& b);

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

struct Item {
    A_long id = 0;
    AEGP_ItemType type = AEGP_ItemType_NONE;
    std::string name;
    std::unique_ptr<Comp> comp;  // set for compositions
};

struct Layer {
    AEGP_LayerIDVal id = 0;
    A_long objectType = 0;    // 0: an image layer; others: light, camera, text, vector
    bool adjustment = false;  // an adjustment layer
    Comp* comp = nullptr;
    Item* source = nullptr;  // null for layers without a source (shape, text)
    std::vector<std::unique_ptr<EffectInstance>> effects;
};

struct Comp {
    Item* item = nullptr;
    A_long width = 1920;
    A_long height = 1080;
    double frameRate = 24.0;
    std::vector<std::unique_ptr<Layer>> layers;  // index 0 is the top layer
};

class Project {
  public:
    Project() = default;
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    Item& AddFolder(const std::string& name);
    Item& AddFootage(const std::string& name);
    Comp& AddComp(const std::string& name);
    /// A new layer at the top of the composition (index 0), with a fresh layer ID.
    Layer& AddLayer(Comp& comp, Item* source);
    /// A new effect at the end of the layer's effect list with paramCount parameters after the input.
    EffectInstance& AddEffect(Layer& layer, AEGP_InstalledEffectKey key, int paramCount);
    /// Moves the layer at index from to index to, as dragging it in the timeline does.
    void MoveLayer(Comp& comp, A_long from, A_long to);
    void RemoveEffect(EffectInstance& effect);

    const std::vector<std::unique_ptr<Item>>& Items() const { return m_items; }
    bool Contains(const EffectInstance* effect) const;
    static A_long IndexOf(const Layer& layer);
    static A_long IndexOf(const EffectInstance& effect);

  private:
    Item& AddItem(AEGP_ItemType type, const std::string& name);

    std::vector<std::unique_ptr<Item>> m_items;
    A_long m_nextItemId = 1;
    AEGP_LayerIDVal m_nextLayerId = 1;
};

}  // namespace aehost

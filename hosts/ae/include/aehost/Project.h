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

struct Keyframe {
    A_Time time;
    double value;
};

/// One parameter stream of an effect instance. Index 0 of an effect is its input layer.
struct ParamStream {
    std::string name;
    double value = 0;
    /// The parameter's current value as the effect reads it (type and value fields of the definition);
    /// an arbitrary-data value is a handle owned by the stream, made and freed through the effect.
    PF_ParamDef def{};
    std::vector<Keyframe> keyframes;

    /// The value at a time in seconds: the static value, or the last keyframe at or before the time
    /// (the first one before all keyframes).
    double ValueAt(double seconds) const;
};

struct EffectInstance {
    AEGP_InstalledEffectKey installedKey = 0;
    std::vector<ParamStream> params;  // params[0] is the input layer
    Layer* layer = nullptr;
    PF_Handle sequenceData = nullptr;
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
    bool Contains(const EffectInstance* effect) const;
    static A_long IndexOf(const Layer& layer);
    static A_long IndexOf(const EffectInstance& effect);

  private:
    Item& AddItem(AEGP_ItemType type, const std::string& name);

    std::vector<std::unique_ptr<Item>> m_items;
    Item m_root{0, AEGP_ItemType_FOLDER, "root", nullptr, nullptr, nullptr};
    A_long m_nextItemId = 1;
    AEGP_LayerIDVal m_nextLayerId = 1;
};

}  // namespace aehost

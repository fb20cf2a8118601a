/*
 * Models a project in memory and answers keyframe and time queries on it. The Project owns its
 * items through unique_ptrs in one list. A comp item owns its Comp, a Comp owns its layers with
 * index 0 on top, and a layer owns its effects. Raw back-pointers (parent, item, comp, layer,
 * source) tie these together, so deleting an owner must clear or drop every pointer into it. A
 * keyframed value comes from the key at or before a time, blended toward the next key. Layer and
 * comp times differ by the layer's start time, rescaled into the scale of the asked time.
 */
#include "aehost/Project.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace aehost {

namespace {
template <class T>
A_long PositionOf(const std::vector<std::unique_ptr<T>>& list, const T* wanted) {
    const auto found =
        std::find_if(list.begin(), list.end(), [wanted](const auto& p) { return p.get() == wanted; });
    return found == list.end() ? -1 : static_cast<A_long>(found - list.begin());
}
}  // namespace

namespace {
double Seconds(const A_Time& time) {
    // A zero scale reads as 0 seconds instead of dividing by zero.
    return time.scale == 0 ? 0 : static_cast<double>(time.value) / time.scale;
}
bool Holds(AEGP_KeyframeInterpolationType out) {
    // Either type holds the left key's value until the next key, with no blending.
    return out == AEGP_KeyInterp_HOLD || out == AEGP_KeyInterp_NONE;
}

// `order(key time)` says whether a keyframe lies before (-1), at (0) or after (1) the wanted time.
template <class Order>
KeyframeSpan SpanOf(const std::vector<Keyframe>& keyframes, double seconds, Order order) {
    // The loop stops at the first key after the time, so the keys must be sorted by time; the
    // parser enforces this. Left ends as the last key at or before the time. A time before every
    // key gives left 0 and no right. A time exactly on a key, after the last key or on a holding
    // key gives only left. Otherwise right is left+1, and amount is the fraction of the gap.
    KeyframeSpan span;
    const int count = static_cast<int>(keyframes.size());
    for (int i = 0; i < count && order(keyframes[static_cast<std::size_t>(i)].time) <= 0; ++i) span.left = i;
    if (count == 0) return span;
    if (span.left < 0) {
        span.left = 0;
        return span;
    }
    const Keyframe& left = keyframes[static_cast<std::size_t>(span.left)];
    if (span.left + 1 >= count || order(left.time) == 0 || Holds(left.outInterp)) return span;
    const Keyframe& right = keyframes[static_cast<std::size_t>(span.left + 1)];
    const double width = Seconds(right.time) - Seconds(left.time);
    // Two keys with the same time give amount 0 rather than a division by zero.
    double amount = width > 0 ? (seconds - Seconds(left.time)) / width : 0;
    // A Bezier side swaps the linear fraction for 3t²−2t³. For t = 0.25 this gives 0.0625 × 2.5 =
    // 0.15625, easing in and out of each key.
    if (left.outInterp == AEGP_KeyInterp_BEZIER || right.inInterp == AEGP_KeyInterp_BEZIER)
        amount = amount * amount * (3 - 2 * amount);
    span.right = span.left + 1;
    span.amount = amount;
    return span;
}

}  // namespace

// a.value x b.scale against b.value x a.scale: a 32-bit value times a 32-bit scale fits 64 bits.
int CompareTimes(const A_Time& a, const A_Time& b) {
    // Example: 1/2 against 15/30 gives 1×30 = 30 and 15×2 = 30, so the result is 0 (equal).
    const std::int64_t left = std::int64_t{a.value} * std::int64_t{b.scale};
    const std::int64_t right = std::int64_t{b.value} * std::int64_t{a.scale};
    return left < right ? -1 : (left > right ? 1 : 0);
}

namespace {
// The layer's start time in the scale of `time`, rounded to its nearest unit.
A_long StartIn(const Layer& layer, const A_Time& time) {
    const A_Time& start = layer.startTime;
    // A zero start, or a zero scale, adds no offset.
    if (start.value == 0 || start.scale == 0) return 0;
    // Example: start {1, 2} (half a second) in scale 30 becomes 1×30/2 = 15 units. LayerToCompTime
    // then maps {10, 30} to {25, 30}.
    return A_long(std::llround(double(start.value) * double(time.scale) / double(start.scale)));
}
}  // namespace

A_Time LayerToCompTime(const Layer& layer, const A_Time& layerTime) {
    return {layerTime.value + StartIn(layer, layerTime), layerTime.scale};
}

A_Time CompToLayerTime(const Layer& layer, const A_Time& compTime) {
    return {compTime.value - StartIn(layer, compTime), compTime.scale};
}

A_Time LayerToLayerTime(const Layer& from, const Layer& to, const A_Time& time) {
    // With the same layer, the time is returned untouched, which skips the rounding of two
    // conversions.
    return &from == &to ? time : CompToLayerTime(to, LayerToCompTime(from, time));
}

KeyframeSpan ParamStream::SpanAt(const A_Time& time) const {
    // Finds the key exactly with rational comparison, while the blend amount is still computed in
    // seconds.
    return SpanOf(keyframes, Seconds(time), [&time](const A_Time& key) { return CompareTimes(key, time); });
}

namespace {
KeyframeSpan SpanAtSeconds(const std::vector<Keyframe>& keyframes, double seconds) {
    // Compares in seconds as doubles, so this can differ from SpanAt for times that do not convert
    // exactly.
    return SpanOf(keyframes, seconds, [seconds](const A_Time& key) {
        const double at = Seconds(key);
        return at < seconds ? -1 : (at > seconds ? 1 : 0);
    });
}
}  // namespace

const Keyframe* ParamStream::KeyframeAt(double seconds) const {
    if (keyframes.empty()) return nullptr;
    // Returns the key at or before the time. Before the first key, it returns the first key.
    return &keyframes[static_cast<std::size_t>(SpanAtSeconds(keyframes, seconds).left)];
}

double ParamStream::ValueAt(double seconds) const {
    // Without keyframes, the stream's static value applies at every time.
    if (keyframes.empty()) return value;
    const KeyframeSpan span = SpanAtSeconds(keyframes, seconds);
    const double left = keyframes[static_cast<std::size_t>(span.left)].value;
    if (span.right < 0) return left;
    return left + (keyframes[static_cast<std::size_t>(span.right)].value - left) * span.amount;
}

Item& Project::AddItem(AEGP_ItemType type, const std::string& name) {
    auto item = std::make_unique<Item>();
    // Ids come from a counter that only grows, so a deleted item's id is never handed out again.
    item->id = m_nextItemId++;
    item->type = type;
    item->name = name;
    m_items.push_back(std::move(item));
    return *m_items.back();
}

Item& Project::AddFolder(const std::string& name, Item* parent) {
    Item& folder = AddItem(AEGP_ItemType_FOLDER, name);
    // Passing the root folder stores a null parent, so top-level items all have parent null.
    folder.parent = parent == &m_root ? nullptr : parent;
    return folder;
}

Item& Project::AddFootage(const std::string& name, std::unique_ptr<FootageSource> source, Item* parent) {
    Item& item = AddItem(AEGP_ItemType_FOOTAGE, name);
    item.parent = parent == &m_root ? nullptr : parent;
    item.source = std::move(source);
    return item;
}

// Recursive and post-order: descendants come first and the item itself is last. Each level rescans
// the whole item list.
std::vector<Item*> Project::Subtree(Item& item) const {
    std::vector<Item*> found;
    for (const auto& child : m_items) {
        if (child->parent != &item) continue;
        const std::vector<Item*> below = Subtree(*child);
        found.insert(found.end(), below.begin(), below.end());
    }
    found.push_back(&item);
    return found;
}

void Project::DeleteItem(Item& item) {
    // Layers whose source is about to be destroyed are cleared first, so they survive without a
    // source. The items are then erased, which destroys the doomed comps together with their
    // layers and effects.
    const std::vector<Item*> doomed = Subtree(item);
    const auto isDoomed = [&](const Item* candidate) {
        return std::find(doomed.begin(), doomed.end(), candidate) != doomed.end();
    };
    for (const auto& owner : m_items) {
        if (!owner->comp) continue;
        for (const auto& layer : owner->comp->layers) {
            if (isDoomed(layer->source)) layer->source = nullptr;
        }
    }
    m_items.erase(
        std::remove_if(m_items.begin(), m_items.end(), [&](const auto& p) { return isDoomed(p.get()); }),
        m_items.end());
}

// This overload sets no parent and no source; the reader attaches both later.
Item& Project::AddFootage(const std::string& name) {
    return AddItem(AEGP_ItemType_FOOTAGE, name);
}

Comp& Project::AddComp(const std::string& name) {
    Item& item = AddItem(AEGP_ItemType_COMP, name);
    item.comp = std::make_unique<Comp>();
    // The back-pointer lets a Comp reach its item; this is how the reader gets the id of a comp
    // item.
    item.comp->item = &item;
    return *item.comp;
}

Layer& Project::AddLayer(Comp& comp, Item* source) {
    auto layer = std::make_unique<Layer>();
    layer->id = m_nextLayerId++;
    layer->comp = &comp;
    layer->source = source;
    // A new layer goes to the front and becomes the top layer, at index 0. Layer ids come from a
    // counter separate from item ids.
    comp.layers.insert(comp.layers.begin(), std::move(layer));
    return *comp.layers.front();
}

EffectInstance& Project::AddEffect(Layer& layer, AEGP_InstalledEffectKey key, int paramCount) {
    auto effect = std::make_unique<EffectInstance>();
    effect->installedKey = key;
    effect->layer = &layer;
    // The extra slot 0 stands for the input layer, which also sits at position 0 of the setup
    // definitions. The effect's parameters fill slots 1 to paramCount.
    effect->params.resize(static_cast<std::size_t>(paramCount) + 1);
    layer.effects.push_back(std::move(effect));
    return *layer.effects.back();
}

void Project::MoveLayer(Comp& comp, A_long from, A_long to) {
    const auto count = static_cast<A_long>(comp.layers.size());
    // Both indexes must be valid. The value of to applies after the removal: for [A, B, C], moving
    // 0 to 2 gives [B, C, A].
    if (from < 0 || from >= count || to < 0 || to >= count) throw std::out_of_range("layer index");
    auto layer = std::move(comp.layers[static_cast<std::size_t>(from)]);
    comp.layers.erase(comp.layers.begin() + from);
    comp.layers.insert(comp.layers.begin() + to, std::move(layer));
}

void Project::RemoveEffect(EffectInstance& effect) {
    auto& effects = effect.layer->effects;
    // Erasing destroys the instance, so the reference passed in must not be used afterwards.
    effects.erase(effects.begin() + IndexOf(effect));
}

// Compares pointers only and never dereferences effect. A possibly stale pointer can therefore be
// tested.
bool Project::Contains(const EffectInstance* effect) const {
    for (const auto& item : m_items) {
        if (!item->comp) continue;
        for (const auto& layer : item->comp->layers) {
            if (PositionOf(layer->effects, effect) >= 0) return true;
        }
    }
    return false;
}

A_long Project::IndexOf(const Layer& layer) {
    // Gives the position in the layer's own comp, where 0 is the top layer.
    return PositionOf(layer.comp->layers, &layer);
}

A_long Project::IndexOf(const EffectInstance& effect) {
    return PositionOf(effect.layer->effects, &effect);
}

}  // namespace aehost

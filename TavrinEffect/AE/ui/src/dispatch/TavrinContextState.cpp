/*
 * Keeps each window context's own objects in fixed slots of its plugin_state array. Slot 0 holds
 * the composition port for comp and layer windows, slot 1 holds the effect-window port set for
 * every other window type, and slot 3 holds a key-repeat record for every context.
 * OpenContextState builds them, CloseContextState deletes them, and the accessors read them back,
 * checking the window type first so that a slot is only cast to the type stored in it.
 */
#include "ui/TavrinContextState.h"

namespace {

constexpr int kSlotCompPort = 0;
constexpr int kSlotEffectPorts = 1;
constexpr int kSlotKeyRepeat = 3;

// Slot 0 of a composition or layer window context. The port is shared so that a dispatch in progress
// keeps it alive when its context closes during the event.
struct CompPortHolder {
    std::shared_ptr<TavrinCompPort> port;
};

// The cast is unchecked, so a caller must name the type that MakeSlot stored in that slot.
template <class T>
T* SlotOf(PF_Context& context, int slot) {
    return static_cast<T*>(context.plugin_state[slot]);
}

template <class T>
void FreeSlot(PF_Context& context, int slot) {
    delete SlotOf<T>(context, slot);
    context.plugin_state[slot] = nullptr;
}

template <class T, class... Args>
void MakeSlot(PF_Context& context, int slot, Args&&... args) {
    // Freeing first means a second open replaces the object instead of leaking it; the slot must
    // be null or already hold a T.
    FreeSlot<T>(context, slot);
    context.plugin_state[slot] = new T{std::forward<Args>(args)...};
}

}  // namespace

bool IsCompOrLayerWindow(PF_WindowType type) {
    return type == PF_Window_COMP || type == PF_Window_LAYER;
}

void OpenContextState(PF_Context& context, const SPBasicSuite* basicSuite, const CompBrushMaker& compBrush) {
    if (IsCompOrLayerWindow(context.w_type)) {
        MakeSlot<CompPortHolder>(context, kSlotCompPort,
                                 std::make_shared<TavrinCompPort>(basicSuite, compBrush));
    } else {
        MakeSlot<EffectWindowPorts>(context, kSlotEffectPorts, basicSuite);
    }
    MakeSlot<KeyRepeatRecord>(context, kSlotKeyRepeat);
}

void CloseContextState(PF_Context& context) {
    if (IsCompOrLayerWindow(context.w_type)) {
        FreeSlot<CompPortHolder>(context, kSlotCompPort);
    } else {
        FreeSlot<EffectWindowPorts>(context, kSlotEffectPorts);
    }
    FreeSlot<KeyRepeatRecord>(context, kSlotKeyRepeat);
}

std::shared_ptr<TavrinCompPort> CompPortOf(PF_Context& context) {
    if (!IsCompOrLayerWindow(context.w_type)) return nullptr;
    const auto* holder = SlotOf<CompPortHolder>(context, kSlotCompPort);
    return holder != nullptr ? holder->port : nullptr;
}

std::shared_ptr<TavrinPort> EffectPortOf(PF_Context& context, std::int32_t position) {
    // Lookup needs PF_Window_EFFECT exactly, while open and close treat any type other than comp
    // or layer as the port-set case.
    if (context.w_type != PF_Window_EFFECT) return nullptr;
    const auto* ports = SlotOf<EffectWindowPorts>(context, kSlotEffectPorts);
    return ports != nullptr ? ports->PortForParam(position) : nullptr;
}

KeyRepeatRecord* KeyRepeatOf(PF_Context& context) {
    return SlotOf<KeyRepeatRecord>(context, kSlotKeyRepeat);
}

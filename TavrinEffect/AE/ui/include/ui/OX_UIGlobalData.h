#pragma once

#include <mutex>

class OXBaseUIElement;
class UITreeEventData;
struct SPBasicSuite;
struct TavrinPortData;
class TavrinToolHost;

/// The global data of one element tree, owned by the tree's port. Every node holds a pointer to it.
struct OX_UIGlobalData {
    /// The data of the event being handled; elements take this pointer at construction and pass it on
    /// to the nodes linked under them. Not owned.
    UITreeEventData* eventData = nullptr;
    /// The element that received the last mouse-down (or, while drawing, the one under the pointer).
    OXBaseUIElement* targetElement = nullptr;
    /// The root element of the tree; the port owns it.
    OXBaseUIElement* rootElement = nullptr;
    /// The port's per-event record (host call, session block, effect), filled around each event.
    TavrinPortData* portData = nullptr;
    const SPBasicSuite* basicSuite = nullptr;
    /// What the tool buttons ask of the effect (parameters, keyframes, the open stroke); set by the port
    /// with its port data. Not owned; null: the buttons change nothing.
    TavrinToolHost* toolHost = nullptr;
    /// The port's tree lock, held around each event (see OXLD_UIPort::TreeLock); null without a port.
    std::mutex* treeLock = nullptr;
};

/// The root element of a global data record, or null.
inline OXBaseUIElement* GetMainUiContainer(const OX_UIGlobalData* globalData) {
    return globalData != nullptr ? globalData->rootElement : nullptr;
}

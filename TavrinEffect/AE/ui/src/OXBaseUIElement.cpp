/*
 * Implements the shared behaviour of UI tree elements: geometry, hit testing, drawing, activation
 * and the element's serialized block. Most operations recurse through ForEachElement, so moving,
 * drawing, resizing or deactivating one element affects its whole subtree. Each element holds the
 * event data used for drawing, taken from its parent and then its host when linked. On destruction
 * an element clears itself from the global target and root slots. Serialization appends a fixed
 * block after the base class data, and both size functions must stay in step with that block.
 */
#include "ui/OXBaseUIElement.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Padding after the one-byte visibility flag; writer and reader must use the same count or every
// following field shifts.
constexpr std::size_t kElementReservedBytes = 3;

// Stored rectangles come from outside; moving one must not overflow.
std::int32_t SaturatingAdd(std::int32_t value, std::int32_t delta) {
    // Widening to 64 bits makes the sum exact before clamping; e.g. INT32_MAX + 1 gives
    // 2147483648, which is clamped back to 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(value) + delta;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Gives null for tree nodes that are not UI elements, so the callers below skip them.
OXBaseUIElement* AsElement(BasicDataFacilities* node) {
    return dynamic_cast<OXBaseUIElement*>(node);
}

}  // namespace

OXBaseUIElement::OXBaseUIElement(OX_UIGlobalData* globalData)
    : BasicDataFacilities(globalData), m_eventData(globalData != nullptr ? globalData->eventData : nullptr) {}

// Clearing the global slots that name this element keeps global data from holding a pointer to a
// destroyed element.
OXBaseUIElement::~OXBaseUIElement() {
    OX_UIGlobalData* globalData = GlobalData();
    if (globalData == nullptr) return;
    if (globalData->targetElement == this) globalData->targetElement = nullptr;
    if (globalData->rootElement == this) globalData->rootElement = nullptr;
}

// Host is applied after parent, so when both are elements the host's event data wins; the base
// class step runs only after this element's event data is set.
void OXBaseUIElement::ForwardLinkChild() {
    if (OXBaseUIElement* parent = AsElement(ParentNode())) {
        m_eventData = parent->m_eventData;
    }
    if (OXBaseUIElement* host = AsElement(Host())) {
        m_eventData = host->m_eventData;
    }
    BasicDataFacilities::ForwardLinkChild();
}

// Each edge saturates separately, so near the limits the rectangle can collapse; e.g. left
// 2147483640, right 2147483647, dx 10 gives both edges 2147483647. Children move by the same
// delta.
void OXBaseUIElement::MoveBy(std::int32_t dx, std::int32_t dy) {
    m_rect.left = SaturatingAdd(m_rect.left, dx);
    m_rect.right = SaturatingAdd(m_rect.right, dx);
    m_rect.top = SaturatingAdd(m_rect.top, dy);
    m_rect.bottom = SaturatingAdd(m_rect.bottom, dy);
    ForEachElement(true, [dx, dy](OXBaseUIElement& element) { element.MoveBy(dx, dy); });
}

void OXBaseUIElement::MoveTo(std::int32_t x, std::int32_t y) {
    // The difference is taken in 64 bits and clamped; e.g. moving from left -2000000000 to x
    // 2000000000 gives a delta of INT32_MAX instead of wrapping.
    const auto delta = [](std::int32_t to, std::int32_t from) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(to) - from,
                                                                  std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    MoveBy(delta(x, m_rect.left), delta(y, m_rect.top));
}

// Computed in double so extreme coordinates cannot overflow; a rectangle of zero width or height
// gives 0, which DetectHit treats as unsized.
double OXBaseUIElement::GetSurface() const {
    return (static_cast<double>(m_rect.bottom) - m_rect.top) *
           (static_cast<double>(m_rect.right) - m_rect.left);
}

bool OXBaseUIElement::ContainsPoint(std::int32_t x, std::int32_t y) const {
    // Edges are inclusive, so a point on the right or bottom edge counts as inside.
    return m_rect.left <= x && x <= m_rect.right && m_rect.top <= y && y <= m_rect.bottom;
}

// Returns the smallest nonzero-area visible element under the point, this element included only if
// hit-testable; children are searched only when m_searchChildren is set.
OXBaseUIElement* OXBaseUIElement::DetectHit(std::int32_t x, std::int32_t y) {
    if (!m_visible) {
        return nullptr;
    }
    OXBaseUIElement* best = nullptr;
    double bestArea = 0;
    if (m_hitTestable && ContainsPoint(x, y)) {
        best = this;
        bestArea = GetSurface();
    }
    if (!m_searchChildren) {
        return best;
    }
    ForEachElement(true, [&](OXBaseUIElement& element) {
        OXBaseUIElement* hit = element.DetectHit(x, y);
        if (hit == nullptr) {
            return;
        }
        // A sized hit replaces the best only with a smaller nonzero area; e.g. a 100×50 parent
        // (5000) loses to a 10×10 child (100), while a zero-area child never displaces a sized
        // one.
        if (bestArea == 0) {
            // Nothing sized is hit yet: a later hit (drawn on top) replaces an earlier one.
            best = hit;
        } else if (const double area = hit->GetSurface(); area != 0 && area < bestArea) {
            best = hit;
            bestArea = area;
        }
    });
    return best;
}

void OXBaseUIElement::Activate() {
    if (!m_active) {
        ForEachElement(false, [](OXBaseUIElement& element) { element.Activate(); });
        // The flag is set only after every child is activated, so if a child throws this element
        // stays inactive and a later call tries again.
        m_active = 1;
    }
}

void OXBaseUIElement::Deactivate() {
    if (!m_active) {
        return;
    }
    // Clearing the flag before visiting children makes a repeated or reentrant call return at
    // once.
    m_active = 0;
    // Every element lets go of what it holds even when one has an error for the host, given after all.
    std::exception_ptr first;
    ForEachElement(false, [&first](OXBaseUIElement& element) {
        try {
            element.Deactivate();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    });
    // Only the first child error is rethrown; any later ones are dropped.
    if (first) std::rethrow_exception(first);
}

void OXBaseUIElement::Draw() {
    if (!m_visible) {
        return;
    }
    // The platform bitmap is drawn before the image, and children after both, so later-drawn
    // content appears on top.
    if (m_eventData != nullptr && m_platformBitmap != nullptr) {
        m_eventData->DrawPlatformBitmap(*m_platformBitmap, m_rect);
    }
    if (m_eventData != nullptr && m_image != nullptr) {
        m_eventData->DrawImage(*m_image, m_rect);
    }
    ForEachElement(true, [](OXBaseUIElement& element) {
        if (element.IsVisible()) {
            element.Draw();
        }
    });
}

void OXBaseUIElement::WindowResize() {
    ForEachElement(true, [](OXBaseUIElement& element) { element.WindowResize(); });
}

void OXBaseUIElement::Idle() {
    ForEachElement(false, [](OXBaseUIElement& element) { element.Idle(); });
}

bool OXBaseUIElement::IsTargetElement() const {
    return GlobalData() != nullptr && GlobalData()->targetElement == this;
}

// Base class data is copied first, then every element field, including the active flag and the
// rectangle.
void OXBaseUIElement::CopyClassData(const OXBaseUIElement& source) {
    BasicDataFacilities::CopyClassData(source);
    m_eventData = source.m_eventData;
    m_platformBitmap = source.m_platformBitmap;
    m_image = source.m_image;
    m_rect = source.m_rect;
    m_visible = source.m_visible;
    m_active = source.m_active;
    m_hitTestable = source.m_hitTestable;
    m_searchChildren = source.m_searchChildren;
    m_draggable = source.m_draggable;
    m_option = source.m_option;
}

// Serialization -----------------------------------------------------------------------------------------

void OXBaseUIElement::WriteElementData(OXLD_SerialWriter& writer) const {
    // Field order is top, left, bottom, right; Deserialize reads in the same order.
    writer.WriteI32(m_rect.top);
    writer.WriteI32(m_rect.left);
    writer.WriteI32(m_rect.bottom);
    writer.WriteI32(m_rect.right);
    writer.WriteU8(m_visible);
    writer.WriteZeros(kElementReservedBytes);
}

// kElementDataSize must equal what WriteElementData writes: four 32-bit ints, one flag byte and 3
// reserved bytes, 20 bytes in all; WriteElementTree throws when sizes and writes disagree.
std::size_t OXBaseUIElement::SerializeGetSize() const {
    return BasicDataFacilities::SerializeGetSize() + kElementDataSize;
}

std::size_t OXBaseUIElement::SerializeGetSizeDistributed() const {
    return BasicDataFacilities::SerializeGetSizeDistributed() + kElementDataSize;
}

void OXBaseUIElement::Serialize(OXLD_SerialWriter& writer) const {
    BasicDataFacilities::Serialize(writer);
    WriteElementData(writer);
}

void OXBaseUIElement::SerializeDistributed(OXLD_SerialWriter& writer) const {
    BasicDataFacilities::SerializeDistributed(writer);
    WriteElementData(writer);
}

void OXBaseUIElement::Deserialize(OXLD_SerialReader& reader) {
    BasicDataFacilities::Deserialize(reader);
    // The rectangle is read into a local and assigned only after the reserved bytes are skipped,
    // so if a read or skip throws, m_rect keeps its old value.
    OX_Rect rect;
    rect.top = reader.ReadI32();
    rect.left = reader.ReadI32();
    rect.bottom = reader.ReadI32();
    rect.right = reader.ReadI32();
    m_visible = reader.ReadU8();
    reader.Skip(kElementReservedBytes);
    m_rect = rect;
}

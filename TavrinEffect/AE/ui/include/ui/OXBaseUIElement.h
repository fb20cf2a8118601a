#pragma once

#include <cstdint>
#include <string_view>

#include "ui/BasicDataFacilities.h"
#include "ui/UITreeEventData.h"
#include "ui/UITypes.h"

/// The generic element of a user-interface tree: a rectangle in window pixels with visibility, activity,
/// hit testing, drawing and the mouse and idle calls, all of which pass to children (and, where said,
/// guests) that are elements. Its block appends 20 bytes to the node's: top, left, bottom, right (i32
/// each), the visible byte and 3 zero bytes. Not thread-safe.
class OXBaseUIElement : public BasicDataFacilities {
  public:
    static constexpr std::string_view kClassName = "OXBaseUIElement";
    /// Bytes an element appends to its node block.
    static constexpr std::size_t kElementDataSize = 20;

    /// Rectangle (0, 0, 50, 50), visible, inactive, hit-testable, searching its children, draggable; takes
    /// the global data's event-data pointer.
    explicit OXBaseUIElement(OX_UIGlobalData* globalData);
    /// An element that holds the mouse capture (or is the root) is forgotten by its global data, so that
    /// a tree rebuilt during an event never hands the next event a freed element.
    ~OXBaseUIElement() override;

    std::string_view GetSelfName() const override { return kClassName; }
    std::size_t SerializeGetSize() const override;
    void Serialize(OXLD_SerialWriter& writer) const override;
    void Deserialize(OXLD_SerialReader& reader) override;
    std::size_t SerializeGetSizeDistributed() const override;
    void SerializeDistributed(OXLD_SerialWriter& writer) const override;
    /// Takes the event-data pointer of the parent and, as a guest, of the host; then passes on the call.
    void ForwardLinkChild() override;

    /// Moves the rectangle and all children and guests (coordinates saturate at the 32-bit range).
    virtual void MoveBy(std::int32_t dx, std::int32_t dy);
    /// The element hit by the point, or null: the smallest hit element under a hit element; where this
    /// element is not hit, the last hit child or guest in order.
    virtual OXBaseUIElement* DetectHit(std::int32_t x, std::int32_t y);
    /// On a change of state only: children first, then this element's mark. Guests are not touched.
    virtual void Activate();
    virtual void Deactivate();
    /// Draws the bitmap and image into the rectangle, then the visible children and guests in order.
    virtual void Draw();
    virtual void MouseDown() {}
    virtual void MouseDrag() {}
    virtual void MouseUp() {}
    virtual void MouseWheel() {}
    virtual void MouseRightClick() {}
    virtual void MouseMove() {}
    virtual void SetCursor() {}
    /// Passes the call to all children and guests.
    virtual void WindowResize();
    /// Passes the call to all children (not to guests).
    virtual void Idle();
    virtual const char* myStatusMsg() { return "test msg"; }
    virtual void NonEventCall(void* data) {}
    virtual UITreeEventData* GetEventDataUIp() const { return m_eventData; }

    /// `MoveBy` to put the top-left corner at (x, y).
    void MoveTo(std::int32_t x, std::int32_t y);
    /// (bottom - top) * (right - left), exact for window-sized rectangles.
    double GetSurface() const;
    /// Inclusive on all edges.
    bool ContainsPoint(std::int32_t x, std::int32_t y) const;

    const OX_Rect& Rect() const { return m_rect; }
    void SetRect(const OX_Rect& rect) { m_rect = rect; }
    void SetEventDataUIp(UITreeEventData* eventData) { m_eventData = eventData; }
    bool IsVisible() const { return m_visible != 0; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsActive() const { return m_active != 0; }
    bool IsHitTestable() const { return m_hitTestable != 0; }
    void SetHitTestable(bool hitTestable) { m_hitTestable = hitTestable; }
    bool SearchesChildren() const { return m_searchChildren != 0; }
    void SetSearchChildren(bool search) { m_searchChildren = search; }
    bool IsDraggable() const { return m_draggable != 0; }
    void SetDraggable(bool draggable) { m_draggable = draggable; }
    /// The class-specific option byte (the scroll bar's auto-hide, a button's highlight).
    std::uint8_t Option() const { return m_option; }
    void SetOption(std::uint8_t option) { m_option = option; }
    /// Pictures drawn into the rectangle; not owned, null for none.
    void SetPlatformBitmap(OXLD_PlatformBitmap* bitmap) { m_platformBitmap = bitmap; }
    void SetImage(OXLD_GraphicPortBitmap* image) { m_image = image; }

    /// Copy mode of the factory: the node's data (see `BasicDataFacilities::CopyClassData`) and all of
    /// the element's own.
    void CopyClassData(const OXBaseUIElement& source);

  protected:
    /// Calls `call` with each child that is an element, then (when `withGuests`) each such guest.
    template <class F>
    void ForEachElement(bool withGuests, F&& call) const {
        for (std::int32_t i = 0; i < ChildCount(); ++i) {
            if (auto* element = dynamic_cast<OXBaseUIElement*>(Child(i))) {
                call(*element);
            }
        }
        for (std::int32_t i = 0; withGuests && i < GuestCount(); ++i) {
            if (auto* element = dynamic_cast<OXBaseUIElement*>(Guest(i))) {
                call(*element);
            }
        }
    }
    /// Whether the global data names this element as the target.
    bool IsTargetElement() const;

  private:
    void WriteElementData(OXLD_SerialWriter& writer) const;

    UITreeEventData* m_eventData;
    OXLD_PlatformBitmap* m_platformBitmap = nullptr;
    OXLD_GraphicPortBitmap* m_image = nullptr;
    OX_Rect m_rect{0, 0, 50, 50};
    std::uint8_t m_visible = 1;
    std::uint8_t m_active = 0;
    std::uint8_t m_hitTestable = 1;
    std::uint8_t m_searchChildren = 1;
    std::uint8_t m_draggable = 1;
    std::uint8_t m_option = 0;
};

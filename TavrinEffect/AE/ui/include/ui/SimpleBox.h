#pragma once

#include <string_view>

#include "ui/OXBaseUIElement.h"

/// An element drawn as a framed rectangle that takes the mouse and can be dragged.
class SimpleBox : public OXBaseUIElement {
  public:
    static constexpr std::string_view kClassName = "SimpleBox";
    /// Frame colours: normal, and while the box is the global data's target element.
    static constexpr OX_RGBA kFrameColour{0.9f, 0.5f, 0.15f, 1.0f};
    static constexpr OX_RGBA kTargetFrameColour{0.1f, 0.9f, 0.2f, 1.0f};

    explicit SimpleBox(OX_UIGlobalData* globalData);

    std::string_view GetSelfName() const override { return kClassName; }
    /// Frames the rectangle (1 pixel), then draws as every element does.
    void Draw() override;
    /// Take the event (result 1).
    void MouseDown() override;
    void MouseUp() override;
    /// When draggable, moves by the pointer's move since the previous event and takes the event.
    void MouseDrag() override;

  protected:
    /// The frame colour for the box's state.
    const OX_RGBA& FrameColour() const;
    /// Marks the event handled.
    void TakeEvent();
};

// The floating toolbox of the composition window: a box that snaps to a window corner and holds four
// groups of buttons (tools, clearing, view toggles, glimmet operations).
#pragma once

#include <string_view>

#include "TavrinToolButtons.h"

/// A box attached to a corner of the drawing area: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
class SnappingBox : public SimpleBox {
  public:
    static constexpr std::string_view kClassName = "SnappingBox";
    explicit SnappingBox(OX_UIGlobalData* globalData) : SimpleBox(globalData) {}
    std::string_view GetSelfName() const override { return kClassName; }
    /// Snaps to the corner of the quarter of the drawing area in which the pointer is released.
    void MouseUp() override;
    /// Moves to the remembered corner of the new area.
    void WindowResize() override;
    int32_t Corner() const { return m_corner; }
    /// The corner of the quarter of the area that holds the point.
    static int32_t CornerOf(const OX_Rect& area, OX_WindowPoint point);

  protected:
    void MoveToCorner(const OX_Rect& area);

  private:
    int32_t m_corner = 0;
};

/// A box that cannot be dragged and draws only its children.
class UnmovableInvisibleBox : public SimpleBox {
  public:
    static constexpr std::string_view kClassName = "UnmovableInvisibleBox";
    explicit UnmovableInvisibleBox(OX_UIGlobalData* globalData) : SimpleBox(globalData) {
        SetDraggable(false);
    }
    std::string_view GetSelfName() const override { return kClassName; }
    void Draw() override { OXBaseUIElement::Draw(); }
};

/// What one toolbox button is.
struct ToolboxButtonRow {
    enum Kind { kDrawTool, kOperation, kOnionSkin, kFastDraw } kind;
    int32_t icon;
    int32_t drawMode;  ///< draw tools
    int32_t drawOperation;
    TavrinToolOperation operation;  ///< operation buttons
};

/// A group of toolbox buttons stacked 31 pixels apart on a dark ground.
class TavrinCompToolGroup : public UnmovableInvisibleBox {
  public:
    static constexpr std::string_view kClassName = "TavrinCompToolGroup";
    static constexpr int32_t kWidth = 45;
    static constexpr int32_t kButtonX = 7;
    static constexpr int32_t kFirstButtonY = 9;
    static constexpr int32_t kButtonStep = 31;
    static constexpr int32_t kBelowLastButton = 39;
    static constexpr int32_t kButtonSize = 30;
    static constexpr OX_RGBA kBackground{0.196f, 0.196f, 0.196f, 0.4f};

    /// group: 1 to 4; placed with its top-left corner at (left, top).
    TavrinCompToolGroup(OX_UIGlobalData* globalData, int group, int32_t left, int32_t top);
    std::string_view GetSelfName() const override { return kClassName; }
    void Draw() override;
};

class TavrinCompToolbox : public SnappingBox {
  public:
    static constexpr std::string_view kClassName = "TavrinCompToolbox";
    static constexpr int32_t kWidth = 45;
    static constexpr int32_t kTitleHeight = 15;
    static constexpr int32_t kFirstGroupY = 17;
    static constexpr OX_RGBA kSnapPreview{0.5f, 0.6f, 0.5f, 0.5f};
    static constexpr OX_RGBA kTitleTarget{0.5f, 0.9f, 0.5f, 0.5f};
    static constexpr OX_RGBA kTitle{0.0f, 0.0f, 0.0f, 0.5f};
    static constexpr OX_RGBA kTitleLines{1.0f, 1.0f, 1.0f, 0.5f};

    explicit TavrinCompToolbox(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return kClassName; }
    void Draw() override;
};

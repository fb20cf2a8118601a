// The tool buttons: draw-tool buttons that pick "Draw Mode" and "Draw Operation" in one click, buttons
// that cycle one parameter, and operation buttons of the composition-window toolbox. Each asks the effect
// through the global data's tool host; without one a button only takes its events.
#pragma once

#include <cstdint>
#include <string_view>

#include "GlimmetMessages.h"
#include "TavrinToolHost.h"
#include "ui/SimpleBox.h"

/// A button with an icon (one of the 22 tool icons) and two values the subclass gives meaning to. Not
/// draggable. With the highlight option set it is filled lightly while it holds the mouse.
class TavrinBaseButton : public SimpleBox {
  public:
    static constexpr std::string_view kClassName = "TavrinBaseButton";
    static constexpr OX_RGBA kHighlightColour{1.0f, 1.0f, 1.0f, 0.2f};
    static constexpr OX_RGBA kSelectedFrameColour{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float kSelectedFrameWidth = 2.0f;

    TavrinBaseButton(OX_UIGlobalData* globalData, int32_t icon, int32_t value1 = 0, int32_t value2 = 0,
                     bool highlight = false);

    std::string_view GetSelfName() const override { return kClassName; }
    /// Draws its icon (taking the icon's size at the first call that has it) and the highlight.
    void Draw() override;

    int32_t Icon() const { return m_icon; }
    int32_t Value1() const { return m_value1; }
    int32_t Value2() const { return m_value2; }

  protected:
    TavrinToolHost* Host() const;
    /// Ends a stroke in progress in the composition window.
    void ToolChangePreOp() const;
    /// Takes the event and asks for a redraw.
    void FinishClick();
    /// Frames the button in red (2 pixels).
    void FrameSelected();

  private:
    int32_t m_icon;
    int32_t m_value1;
    int32_t m_value2;
    bool m_iconSized = false;
};

/// Picks a draw mode (value 1) and a draw operation (value 2); framed red while they are the current ones.
class DrawToolButton : public TavrinBaseButton {
  public:
    static constexpr std::string_view kClassName = "DrawToolButton";
    DrawToolButton(OX_UIGlobalData* globalData, int32_t icon, int32_t drawMode, int32_t drawOperation,
                   bool highlight = false)
        : TavrinBaseButton(globalData, icon, drawMode, drawOperation, highlight) {}

    std::string_view GetSelfName() const override { return kClassName; }
    void MouseDown() override;
    void Draw() override;
    bool IsSelected() const;
};

/// The composition window's draw-tool buttons: highlighted while pressed.
class DrawToolButtonCompWindow : public DrawToolButton {
  public:
    static constexpr std::string_view kClassName = "DrawToolButtonCompWindow";
    DrawToolButtonCompWindow(OX_UIGlobalData* globalData, int32_t icon, int32_t drawMode,
                             int32_t drawOperation)
        : DrawToolButton(globalData, icon, drawMode, drawOperation, true) {}
    std::string_view GetSelfName() const override { return kClassName; }
};

/// Glues the whole current frame into glimmet paint (Glue with Draw).
class GlueAllButton : public DrawToolButton {
  public:
    static constexpr std::string_view kClassName = "GlueAllButton";
    using DrawToolButton::DrawToolButton;
    std::string_view GetSelfName() const override { return kClassName; }
    void MouseDown() override;
};

/// Cycles one parameter through count values from base: base + (int(v - base + 1) mod count); framed red
/// while the parameter has the highlighted value.
class ParamToggleButton : public TavrinBaseButton {
  public:
    static constexpr std::string_view kClassName = "ParamToggleButton";
    ParamToggleButton(OX_UIGlobalData* globalData, int32_t icon, int32_t paramIndex, int32_t count,
                      int32_t base, int32_t highlighted, bool highlight = false);

    std::string_view GetSelfName() const override { return kClassName; }
    void MouseDown() override;
    void Draw() override;

  protected:
    /// Writes the next value and returns it.
    int32_t Toggle();

  private:
    int32_t m_paramIndex;
    int32_t m_count;
    int32_t m_base;
    int32_t m_highlighted;
};

/// Toggles the onion skin ("Enable"); switching it on first selects "Fast Preview".
class OnionSkinStateButton : public ParamToggleButton {
  public:
    static constexpr std::string_view kClassName = "OnionSkinStateButton";
    explicit OnionSkinStateButton(OX_UIGlobalData* globalData, int32_t icon);
    std::string_view GetSelfName() const override { return kClassName; }
    void MouseDown() override;
};

/// Toggles "Paint Mode" between Fast Preview and Full Render; Full Render disables "Stroke Merge Time"
/// and the onion skin. While a stroke waits to be merged, a bar over the button empties with the merge
/// time.
class FastDrawStateButton : public ParamToggleButton {
  public:
    static constexpr std::string_view kClassName = "FastDrawStateButton";
    static constexpr OX_RGBA kProgressColour{1.0f, 1.0f, 1.0f, 0.5f};
    explicit FastDrawStateButton(OX_UIGlobalData* globalData, int32_t icon);
    std::string_view GetSelfName() const override { return kClassName; }
    void MouseDown() override;
    void Draw() override;
    /// The part of the bar still shown: 1 while the button is held, else 1 - elapsed / merge time,
    /// never below 0.
    double ProgressFraction() const;
};

/// What an operation button of the toolbox does.
enum class TavrinToolOperation : int32_t {
    kClearFrame,
    kDeletePaint,
    kForceRefresh,
    kGrabAll,
    kGlimmetLayer,
    kDeleteGlimmet,
};

/// The texts an operation shows when its layers are missing.
inline constexpr const char* kGrabAllNeedsPassMessage = tavrin::kGlimmetNeedsPassMessage;
inline constexpr const char* kGlimmetLayerNeedsLayersMessage = tavrin::kGlimmetLiveLayerMessage;

/// An operation button of the toolbox: highlighted while pressed, ends a stroke in progress, then runs
/// its operation.
class TavrinOperationButton : public TavrinBaseButton {
  public:
    static constexpr std::string_view kClassName = "TavrinOperationButton";
    TavrinOperationButton(OX_UIGlobalData* globalData, int32_t icon, TavrinToolOperation operation)
        : TavrinBaseButton(globalData, icon, static_cast<int32_t>(operation), 0, true),
          m_operation(operation) {}
    std::string_view GetSelfName() const override { return kClassName; }
    void MouseDown() override;
    TavrinToolOperation Operation() const { return m_operation; }

  private:
    TavrinToolOperation m_operation;
};

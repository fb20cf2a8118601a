// The framework's vertical scroll bar: an up button, a down button and a slider in a track. Its owner gives
// the content's size in view units (SetSliderRatio) and reads back the phase, 0 at the top to 1 at the
// bottom; the bar knows nothing of what it scrolls.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/SimpleBox.h"

class OX_VerticalScrollBar;

/// A part of the bar: drawn grey and framed; reaches its bar through its parent.
class OX_ScrollBarPart : public SimpleBox {
  public:
    static constexpr OX_RGBA kFill{0.5f, 0.5f, 0.5f, 1.0f};
    static constexpr OX_RGBA kFrame{0.3f, 0.3f, 0.3f, 1.0f};

    explicit OX_ScrollBarPart(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return "OX_ScrollBarPart"; }
    void Draw() override;

  protected:
    OX_VerticalScrollBar* Bar() const;
};

class OX_VerticalScrollBarButtonUp final : public OX_ScrollBarPart {
  public:
    using OX_ScrollBarPart::OX_ScrollBarPart;
    std::string_view GetSelfName() const override { return "OX_VerticalScrollBarButtonUp"; }
    void MouseDown() override;
};

class OX_VerticalScrollBarButtonDown final : public OX_ScrollBarPart {
  public:
    using OX_ScrollBarPart::OX_ScrollBarPart;
    std::string_view GetSelfName() const override { return "OX_VerticalScrollBarButtonDown"; }
    void MouseDown() override;
};

class OX_VerticalScrollBarSlider final : public OX_ScrollBarPart {
  public:
    explicit OX_VerticalScrollBarSlider(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return "OX_VerticalScrollBarSlider"; }
    void MouseDrag() override;
};

class OX_VerticalScrollBar : public OX_ScrollBarPart {
  public:
    static constexpr std::int32_t kButtonSize = 20;
    static constexpr OX_RGBA kBarFill{0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr OX_RGBA kBarFrame{0.1f, 0.1f, 0.1f, 1.0f};
    /// The option byte's auto-hide flag: the bar hides itself while everything fits.
    static constexpr std::uint8_t kAutoHide = 1;

    /// 10 x 100 at the origin, auto-hiding, not draggable; its three parts are its children.
    explicit OX_VerticalScrollBar(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return "OX_VerticalScrollBar"; }

    /// The bar's size from its top-left corner; places the buttons and the slider.
    virtual void SetScrollBarSize(std::int32_t width, std::int32_t height);
    /// x = content size / view size: up to 1 everything fits (ratio 1, phase 0, hidden with auto-hide),
    /// above it the ratio is 1 / x.
    virtual void SetSliderRatio(float x);
    /// The phase clamped to 0 .. 1.
    virtual void SetSliderPhase(float phase);
    /// Places the slider in the track for the ratio and the phase.
    virtual void SetSliderPosition();
    /// One view up or down.
    virtual void ClickUp();
    virtual void ClickDown();
    /// Moves the slider by the pointer's vertical move since the previous event, within the track.
    virtual void DragSlider();
    void Draw() override;

    float Phase() const { return m_phase; }
    float Ratio() const { return m_ratio; }
    std::int32_t TrackLength() const { return m_trackLength; }
    std::int32_t SliderLength() const { return m_sliderLength; }
    OXBaseUIElement& UpButton() const { return *m_up; }
    OXBaseUIElement& DownButton() const { return *m_down; }
    OXBaseUIElement& Slider() const { return *m_slider; }

  private:
    std::int32_t m_buttonSize = kButtonSize;
    std::int32_t m_trackLength = 0;
    std::int32_t m_sliderLength = 0;
    float m_phase = 0.0f;
    float m_ratio = 1.0f;
    OXBaseUIElement* m_up = nullptr;
    OXBaseUIElement* m_down = nullptr;
    OXBaseUIElement* m_slider = nullptr;
};

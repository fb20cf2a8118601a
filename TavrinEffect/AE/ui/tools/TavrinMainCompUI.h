// The root of the composition window's element tree: the brush element, which covers the window and
// paints, and the toolbox above it. The root also judges, for the pointer sampler, whether a press is
// the start of a stroke.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "TavrinCompToolbox.h"
#include "ui/DataContainer.h"

/// What the root needs of the brush element: its stroke state and the calls that end a stroke, stop its
/// threads and build its cursor. The brush element derives from it.
class TavrinCompBrushElement : public OXBaseUIElement {
  public:
    using OXBaseUIElement::OXBaseUIElement;

    /// Marks the brush hit when the base hit test finds it.
    OXBaseUIElement* DetectHit(std::int32_t x, std::int32_t y) override;

    virtual void BrushStrokeEnd() = 0;
    /// Stops the rasterization thread and the pointer sampler's grab thread, when there are any.
    virtual void StopStrokeThreads() = 0;
    virtual void CreateBrushCursor() = 0;
    /// Seconds since the last mouse-up of the brush.
    virtual double SecondsSinceLastMouseUp() const = 0;
    /// A stroke is open: drawing, or waiting to be merged with the next press or ended.
    virtual bool StrokeOpen() const = 0;

    void ClearHit() { m_hit = false; }
    bool WasHit() const { return m_hit; }

    std::mutex& Mutex() { return m_mutex; }
    /// Alpha, Flow or Opacity is 0: the brush cannot paint.
    bool zeroBrush = false;
    /// The mouse button is down in a stroke.
    bool mouseDownInStroke = false;
    /// The mouse button is down (guarded by Mutex()).
    bool buttonDown = false;

  private:
    bool m_hit = false;
    std::mutex m_mutex;
};

class TavrinMainCompUIWrapper : public DataContainer {
  public:
    using DataContainer::DataContainer;
    /// 1: a stroke click, -1: undecided, 0: no stroke.
    virtual int CheckClickLegitimacy(float x, float y) = 0;
};

class TavrinMainCompUI : public TavrinMainCompUIWrapper {
  public:
    static constexpr std::string_view kClassName = "TavrinMainCompUI";
    /// A press this soon after the brush's last mouse-up is a stroke click even before the button shows.
    static constexpr double kClickWindowSeconds = 0.75;
    static constexpr int kArrowCursor = 1;

    /// Adds the brush element, then the toolbox above it.
    TavrinMainCompUI(OX_UIGlobalData* globalData, std::unique_ptr<TavrinCompBrushElement> brush);
    ~TavrinMainCompUI() override;

    std::string_view GetSelfName() const override { return kClassName; }
    /// With the space bar or the middle button held, ends the brush's stroke and reports no hit (the
    /// host pans); otherwise the base hit test.
    OXBaseUIElement* DetectHit(std::int32_t x, std::int32_t y) override;
    void Draw() override;
    void SetCursor() override;
    int CheckClickLegitimacy(float x, float y) override;

    TavrinCompBrushElement& Brush() const { return *m_brush; }
    TavrinCompToolbox& Toolbox() const { return *m_toolbox; }
    bool CursorSet() const { return m_cursorSet; }

  private:
    bool ToolboxUnderPointer() const;
    bool BrushUnderPointer() const;

    TavrinCompBrushElement* m_brush;
    TavrinCompToolbox* m_toolbox;
    bool m_cursorSet = false;
};

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/OXBaseUIElement.h"
#include "ui/OX_UIGlobalData.h"

// Event data that records what the tree draws and answers the pointer points it was given.
class RecordingEventData : public UITreeEventData {
  public:
    struct Call {
        std::string what;
        OX_Rect rect;
        OX_RGBA colour;
    };

    OX_WindowPoint WindowPoint() const override { return m_point; }
    OX_WindowPoint PreviousWindowPoint() const override { return m_previousPoint; }
    void SetEventResult(int result) override { m_result = result; }
    void FrameRect(const OX_Rect& rect, float, const OX_RGBA& colour) override {
        m_calls.push_back({"rect", rect, colour});
    }
    void FrameEllipse(const OX_Rect& rect, const OX_RGBA& colour) override {
        m_calls.push_back({"ellipse", rect, colour});
    }
    void DrawPlatformBitmap(const OXLD_PlatformBitmap&, const OX_Rect& rect) override {
        m_calls.push_back({"bitmap", rect, {}});
    }
    void DrawImage(const OXLD_GraphicPortBitmap&, const OX_Rect& rect) override {
        m_calls.push_back({"image", rect, {}});
    }

    OX_WindowPoint m_point{};
    OX_WindowPoint m_previousPoint{};
    int m_result = 0;
    std::vector<Call> m_calls;
};

// One tree's global data with recording event data.
struct TreeFixture {
    TreeFixture() { globalData.eventData = &eventData; }

    RecordingEventData eventData;
    OX_UIGlobalData globalData;
};

inline OX_Rect MakeRect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
    return OX_Rect{top, left, bottom, right};
}

// Makes a `T` with the rectangle, adds it as a child of `parent` and returns it.
template <class T>
T& AddChildAt(BasicDataFacilities& parent, const OX_Rect& rect) {
    auto child = std::make_unique<T>(parent.GlobalData());
    T& ref = *child;
    ref.SetRect(rect);
    parent.AddChild(std::move(child));
    return ref;
}

inline bool operator==(const OX_Rect& a, const OX_Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

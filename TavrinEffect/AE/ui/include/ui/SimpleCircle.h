#pragma once

#include <string_view>

#include "ui/SimpleBox.h"

/// A box drawn and hit-tested as the ellipse inscribed in its rectangle.
class SimpleCircle : public SimpleBox {
  public:
    static constexpr std::string_view kClassName = "SimpleCircle";

    explicit SimpleCircle(OX_UIGlobalData* globalData);

    std::string_view GetSelfName() const override { return kClassName; }
    /// As every element, except that the circle itself is hit only inside its ellipse.
    OXBaseUIElement* DetectHit(std::int32_t x, std::int32_t y) override;
    /// Frames the ellipse, then draws as every element does.
    void Draw() override;

    /// Whether the point lies in the ellipse inscribed in the rectangle, edge included.
    bool EllipseContains(std::int32_t x, std::int32_t y) const;
};

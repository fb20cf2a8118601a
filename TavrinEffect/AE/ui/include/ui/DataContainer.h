#pragma once

#include <string_view>

#include "ui/OXBaseUIElement.h"

/// An element that only holds children: not hit-testable itself, searches its children, and writes and
/// reads its children and friends.
class DataContainer : public OXBaseUIElement {
  public:
    static constexpr std::string_view kClassName = "DataContainer";

    explicit DataContainer(OX_UIGlobalData* globalData);

    std::string_view GetSelfName() const override { return kClassName; }
};

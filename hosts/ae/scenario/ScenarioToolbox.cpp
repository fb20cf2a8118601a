#include "ScenarioToolbox.h"

#include <initializer_list>

namespace aehost {

namespace {

// The layout the effect gives its toolbox, in window pixels: the first group 17 pixels below the top (under
// the title strip), each group's buttons at x 7 from 9 pixels below its top, 31 apart and 30 a side, and
// each group ending 39 pixels below the top of its last button, where the next one starts.
constexpr int kFirstGroupTop = 17;
constexpr int kButtonLeft = 7;
constexpr int kFirstButtonBelowGroupTop = 9;
constexpr int kButtonStep = 31;
constexpr int kButtonSide = 30;
constexpr int kGroupEndBelowLastButton = 39;

const std::initializer_list<const char*> kGroups[] = {
    {"Paint", "Erase", "Matte", "Fill"},
    {"Clear frame", "Delete paint"},
    {"Refresh", "Onion skin", "Fast draw"},
    {"Glimmet all", "Glimmet layer", "Glimmet erase", "Delete glimmet"},
};

bool Inside(int value, int start) {
    return value >= start && value < start + kButtonSide;
}

}  // namespace

const char* ToolboxButtonAt(PF_Point windowPoint) {
    if (!Inside(windowPoint.h, kButtonLeft)) return nullptr;
    int groupTop = kFirstGroupTop;
    for (const auto& group : kGroups) {
        int buttonTop = groupTop + kFirstButtonBelowGroupTop;
        for (const char* name : group) {
            if (Inside(windowPoint.v, buttonTop)) return name;
            buttonTop += kButtonStep;
        }
        groupTop = buttonTop - kButtonStep + kGroupEndBelowLastButton;
    }
    return nullptr;
}

}  // namespace aehost

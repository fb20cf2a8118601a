/*
 * Builds the composition window's floating toolbox out of four constant tables of button rows.
 * Each row is turned into a button by its kind, and the buttons are stacked down a group box. The
 * groups are then stacked down the toolbox, each group's top being the previous group's bottom.
 * The toolbox inherits a remembered corner (0 to 3) from SnappingBox, which sets it from the
 * release point on mouse-up and reapplies it on resize. While the toolbox is dragged, its draw
 * shades the quarter it will snap to, then paints its title strip and applies any pending brush
 * selection from the tool host.
 */
#include "TavrinCompToolbox.h"

#include <memory>
#include <span>

#include "ui/OX_UIGlobalData.h"

namespace {

using Row = ToolboxButtonRow;
using Op = TavrinToolOperation;

// Rows give kind, icon, draw mode, draw operation and operation; draw-tool rows leave the
// operation at its default, and the other kinds leave mode and draw operation at zero.
constexpr Row kGroup1[] = {
    {Row::kDrawTool, 5, 1, 1, {}},   // "tool_paint_comp.png": Frame, Draw
    {Row::kDrawTool, 6, 1, 4, {}},   // "tool_erase_comp.png": Frame, Un-Paint
    {Row::kDrawTool, 7, 1, 2, {}},   // "tool_matte_comp.png": Frame, Erase
    {Row::kDrawTool, 21, 4, 8, {}},  // "fill_comp.png": the fill tool's mode, Fill
};
constexpr Row kGroup2[] = {
    {Row::kOperation, 13, 0, 0, Op::kClearFrame},   // "tool_clear_frame_comp.png"
    {Row::kOperation, 14, 0, 0, Op::kDeletePaint},  // "tool_delete_paint_comp.png"
};
constexpr Row kGroup3[] = {
    {Row::kOperation, 18, 0, 0, Op::kForceRefresh},  // "tool_refresh_comp.png"
    {Row::kOnionSkin, 17, 0, 0, {}},                 // "tool_onion_toggle_comp.png"
    {Row::kFastDraw, 16, 0, 0, {}},                  // "tool_draw_mode_comp.png"
};
constexpr Row kGroup4[] = {
    {Row::kOperation, 8, 0, 0, Op::kGrabAll},         // "tool_glimmet_comp.png"
    {Row::kOperation, 20, 0, 0, Op::kGlimmetLayer},   // "tool_glimmet_video_comp.png"
    {Row::kDrawTool, 9, 2, 4, {}},                    // "tool_glimmet_erase_comp.png": Glue, Un-Paint
    {Row::kOperation, 15, 0, 0, Op::kDeleteGlimmet},  // "tool_delete_glimmet_comp.png"
};
// Indexed by group number minus one, so groups 1 to 4 map to kGroup1 to kGroup4.
constexpr std::span<const Row> kGroups[] = {kGroup1, kGroup2, kGroup3, kGroup4};

// Every Kind needs a case here, because the group constructor calls SetRect on the result without
// checking it; the trailing nullptr is reached only for a value outside the enum.
std::unique_ptr<TavrinBaseButton> MakeButton(OX_UIGlobalData* globalData, const Row& row) {
    switch (row.kind) {
        case Row::kDrawTool:
            return std::make_unique<DrawToolButtonCompWindow>(globalData, row.icon, row.drawMode,
                                                              row.drawOperation);
        case Row::kOperation:
            return std::make_unique<TavrinOperationButton>(globalData, row.icon, row.operation);
        case Row::kOnionSkin:
            return std::make_unique<OnionSkinStateButton>(globalData, row.icon);
        case Row::kFastDraw:
            return std::make_unique<FastDrawStateButton>(globalData, row.icon);
    }
    return nullptr;
}

}  // namespace

// Integer midpoints, so a point exactly on a midline counts as right or bottom. Example: area left
// 0, right 200, top 0, bottom 100 and point (150, 30) give midX 100 and midY 50, so the point is
// top and not left, and the result is 0 + 1 = 1.
int32_t SnappingBox::CornerOf(const OX_Rect& area, OX_WindowPoint point) {
    const bool left = point.x < (area.left + area.right) / 2;
    const bool top = point.y < (area.top + area.bottom) / 2;
    return (top ? 0 : 2) + (left ? 0 : 1);
}

// Keeps the box's current size and aligns the chosen edges with the area. With width 45 and
// area.right 800, corners 1 and 3 put the left edge at 755; a corner outside 0 to 3 sends the box
// to the origin.
void SnappingBox::MoveToCorner(const OX_Rect& area) {
    const int32_t width = Rect().right - Rect().left;
    const int32_t height = Rect().bottom - Rect().top;
    switch (m_corner) {
        case 0:
            MoveTo(area.left, area.top);
            break;
        case 1:
            MoveTo(area.right - width, area.top);
            break;
        case 2:
            MoveTo(area.left, area.bottom - height);
            break;
        case 3:
            MoveTo(area.right - width, area.bottom - height);
            break;
        default:
            MoveTo(0, 0);
            break;
    }
}

// The corner is chosen and the box moved before the base mouse-up runs; without event data,
// neither happens.
void SnappingBox::MouseUp() {
    if (UITreeEventData* eventData = GetEventDataUIp()) {
        const OX_Rect area = eventData->CurrentArea();
        m_corner = CornerOf(area, eventData->WindowPoint());
        MoveToCorner(area);
    }
    SimpleBox::MouseUp();
}

// Only re-places the box in the remembered corner; the base resize handler is not called.
void SnappingBox::WindowResize() {
    if (UITreeEventData* eventData = GetEventDataUIp()) {
        MoveToCorner(eventData->CurrentArea());
    }
}

// group must be 1 to 4, since it indexes kGroups directly. Example for group 1 at top 17: the
// buttons are at y 26, 57, 88 and 119, the loop ends at 150, the last top is 119, and the group's
// bottom is 119 + 39 = 158.
TavrinCompToolGroup::TavrinCompToolGroup(OX_UIGlobalData* globalData, int group, int32_t left, int32_t top)
    : UnmovableInvisibleBox(globalData) {
    const std::span<const Row> rows = kGroups[group - 1];
    int32_t y = top + kFirstButtonY;
    for (const Row& row : rows) {
        std::unique_ptr<TavrinBaseButton> button = MakeButton(globalData, row);
        button->SetRect(OX_Rect{y, left + kButtonX, y + kButtonSize, left + kButtonX + kButtonSize});
        AddChild(std::move(button));
        y += kButtonStep;
    }
    const int32_t lastButtonTop = y - kButtonStep;
    SetRect(OX_Rect{top, left, lastButtonTop + kBelowLastButton, left + kWidth});
}

// Fills the background only when there is event data and the box is visible; children are drawn in
// every case.
void TavrinCompToolGroup::Draw() {
    if (UITreeEventData* eventData = GetEventDataUIp(); eventData != nullptr && IsVisible()) {
        eventData->FillRect(Rect(), kBackground);
    }
    UnmovableInvisibleBox::Draw();
}

// The groups chain downward: group 1 spans 17 to 158, group 2 spans 158 to 237, group 3 spans 237
// to 347 and group 4 spans 347 to 488, so the toolbox is 45 by 488.
TavrinCompToolbox::TavrinCompToolbox(OX_UIGlobalData* globalData) : SnappingBox(globalData) {
    int32_t top = kFirstGroupY;
    for (int group = 1; group <= 4; ++group) {
        auto box = std::make_unique<TavrinCompToolGroup>(globalData, group, 0, top);
        top = box->Rect().bottom;
        AddChild(std::move(box));
    }
    SetRect(OX_Rect{0, 0, top, kWidth});
}

// Order matters: the snap preview goes under the box, and the title strip and its two lines go
// over the top kTitleHeight rows after the box and children.
void TavrinCompToolbox::Draw() {
    UITreeEventData* eventData = GetEventDataUIp();
    if (eventData == nullptr || !IsVisible()) {
        return;
    }
    const bool target = IsTargetElement();
    if (target && eventData->ButtonHeld()) {
        const OX_Rect area = eventData->CurrentArea();
        const int32_t midX = (area.left + area.right) / 2;
        const int32_t midY = (area.top + area.bottom) / 2;
        // Uses the same quarter rule as MouseUp, so the shaded quarter is the corner the release
        // will choose.
        const int32_t corner = CornerOf(area, eventData->WindowPoint());
        // Even corners are on the left, and corners 0 and 1 are on the top.
        const bool left = corner % 2 == 0;
        const bool top = corner < 2;
        eventData->FillRect(OX_Rect{top ? area.top : midY, left ? area.left : midX, top ? midY : area.bottom,
                                    left ? midX : area.right},
                            kSnapPreview);
    }
    SimpleBox::Draw();
    const OX_Rect r = Rect();
    eventData->FillRect(OX_Rect{r.top, r.left, r.top + kTitleHeight - 1, r.right},
                        target ? kTitleTarget : kTitle);
    for (int32_t dy : {5, 10}) {
        eventData->FillRect(OX_Rect{r.top + dy, r.left + 5, r.top + dy, r.right - 5}, kTitleLines);
    }
    // A brush the panel or a new texture brush chose becomes the active brush of this window too.
    std::uint64_t pending = 0;
    // Without global data or a tool host, nothing is taken or applied.
    TavrinToolHost* host = GlobalData() != nullptr ? GlobalData()->toolHost : nullptr;
    if (host != nullptr && host->TakePendingBrushSelection(pending)) host->SetActiveBrushData(pending);
}

/*
 * Three panels of draw-tool buttons, each built from a constant table, where every entry becomes a
 * child GlueAllButton or DrawToolButton owned by the gallery. At each draw the panel takes the
 * top-left of the current custom-UI area, capped at 245x70. It lays the children three to a row
 * using the first child's size, fills the background, draws the children and frames the panel.
 */
#include "TavrinToolGalleries.h"

#include <algorithm>
#include <memory>
#include <span>

namespace {

// Icons are numbers into the 22 tool icons; modes 1 Frame, 2 Glue, 3 Glimmet; operations 1 Draw,
// 2 Erase, 4 Un-Paint, 5 Expand, 6 Contract, 7 Stitch.
constexpr ToolGalleryButton kFrameTools[] = {
    {false, 0, 1, 1},  // "tool_paint_ecw.png"
    {false, 1, 1, 4},  // "tool_erase_ecw.png"
    {false, 2, 1, 2},  // "tool_matte_ecw.png"
};
// The first entry makes a GlueAllButton. It keeps DrawToolButton's Draw, so it is framed while
// mode 2, operation 1 is selected.
constexpr ToolGalleryButton kGlimmetTools[] = {
    {true, 3, 2, 1},   // "tool_glimmet_ecw.png"
    {false, 4, 2, 4},  // "tool_glimmet_erase_ecw.png"
};
constexpr ToolGalleryButton kAdvancedGlimmetTools[] = {
    {false, 11, 3, 5},  // "tool_glimmet_expand_ecw.png"
    {false, 10, 3, 6},  // "tool_glimmet_contract_ecw.png"
    {false, 12, 3, 7},  // "tool_glimmet_stitch_ecw.png"
};

// Each button is made with the gallery's global data and handed to the gallery as a unique_ptr.
void AddButtons(ToolGallery& gallery, std::span<const ToolGalleryButton> buttons) {
    for (const ToolGalleryButton& b : buttons) {
        if (b.glueAll) {
            gallery.AddChild(
                std::make_unique<GlueAllButton>(gallery.GlobalData(), b.icon, b.drawMode, b.drawOperation));
        } else {
            gallery.AddChild(
                std::make_unique<DrawToolButton>(gallery.GlobalData(), b.icon, b.drawMode, b.drawOperation));
        }
    }
}

}  // namespace

ToolGallery::ToolGallery(OX_UIGlobalData* globalData) : SimpleBox(globalData) {
    SetDraggable(false);
}

OX_Rect ToolGallery::PanelRect(const OX_Rect& area) {
    // The panel is capped by the constants and kept one pixel inside the area: area {0,0,100,300}
    // gives {0,0,70,245}; area {0,0,50,200} gives {0,0,49,199}.
    return OX_Rect{area.top, area.left, std::min(area.top + kMaxHeight, area.bottom - 1),
                   std::min(area.left + kMaxWidth, area.right - 1)};
}

void ToolGallery::Draw() {
    UITreeEventData* eventData = GetEventDataUIp();
    // When hidden or outside an event, the layout is left unchanged and nothing is drawn.
    if (eventData == nullptr || !IsVisible()) {
        return;
    }
    const OX_Rect panel = PanelRect(eventData->CurrentArea());
    SetRect(panel);
    // The first child's size is used as the cell for every button; with no children, w and h are
    // 0.
    auto* first = ChildCount() > 0 ? dynamic_cast<OXBaseUIElement*>(Child(0)) : nullptr;
    const int32_t w = first != nullptr ? first->Rect().right - first->Rect().left : 0;
    const int32_t h = first != nullptr ? first->Rect().bottom - first->Rect().top : 0;
    for (int32_t i = 0; i < ChildCount(); ++i) {
        if (auto* button = dynamic_cast<OXBaseUIElement*>(Child(i))) {
            // i%3 is the column and i/3 the row. With 24x24 buttons and a gap of 5, button 4 sits
            // at left+34, top+34.
            button->MoveTo(panel.left + kGap + (i % 3) * (w + kGap), panel.top + kGap + (i / 3) * (h + kGap));
        }
    }
    // The fill goes under the children and the frame goes after them, so the frame lies over their
    // edges.
    eventData->FillRect(panel, kBackground);
    OXBaseUIElement::Draw();
    eventData->FrameRect(panel, 2.0f, kFrame);
}

FrameToolGallery::FrameToolGallery(OX_UIGlobalData* globalData) : ToolGallery(globalData) {
    AddButtons(*this, kFrameTools);
}

GlimmetToolGallery::GlimmetToolGallery(OX_UIGlobalData* globalData) : ToolGallery(globalData) {
    AddButtons(*this, kGlimmetTools);
}

GlimmetAdvancedToolGallery::GlimmetAdvancedToolGallery(OX_UIGlobalData* globalData)
    : ToolGallery(globalData) {
    AddButtons(*this, kAdvancedGlimmetTools);
}

// The tool galleries of the effect controls: panels of draw-tool buttons under the parameters "Paint
// Tools" and "Glimmet Paint Tools", and the advanced glimmet panel that no parameter routes events to.
#pragma once

#include <string_view>

#include "TavrinToolButtons.h"

/// A panel of buttons laid out three a row inside the custom-UI area; not draggable.
class ToolGallery : public SimpleBox {
  public:
    static constexpr std::string_view kClassName = "ToolGallery";
    static constexpr int32_t kMaxWidth = 245;
    static constexpr int32_t kMaxHeight = 70;
    static constexpr int32_t kGap = 5;
    static constexpr OX_RGBA kBackground{0.196f, 0.196f, 0.196f, 1.0f};
    static constexpr OX_RGBA kFrame{0.2f, 0.2f, 0.2f, 1.0f};

    explicit ToolGallery(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return kClassName; }
    /// Takes the area of the event, places the buttons, fills, draws them and frames the panel.
    void Draw() override;
    /// The panel's rectangle in a custom-UI area.
    static OX_Rect PanelRect(const OX_Rect& area);
};

/// One button of a gallery: its class, icon, draw mode and draw operation.
struct ToolGalleryButton {
    bool glueAll;
    int32_t icon;
    int32_t drawMode;
    int32_t drawOperation;
};

class FrameToolGallery : public ToolGallery {
  public:
    static constexpr std::string_view kClassName = "FrameToolGallery";
    explicit FrameToolGallery(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return kClassName; }
};

class GlimmetToolGallery : public ToolGallery {
  public:
    static constexpr std::string_view kClassName = "GlimmetToolGallery";
    explicit GlimmetToolGallery(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return kClassName; }
};

class GlimmetAdvancedToolGallery : public ToolGallery {
  public:
    static constexpr std::string_view kClassName = "GlimmetAdvancedToolGallery";
    explicit GlimmetAdvancedToolGallery(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return kClassName; }
};

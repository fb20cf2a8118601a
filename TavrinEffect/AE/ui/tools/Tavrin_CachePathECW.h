// The one-line widgets of the effect controls: the multiprocessing warning, the update notice and the two
// folders (the instance's data files, the universal brushes). Each fills its custom UI's area, shows one
// line of text read afresh on every draw, and acts on a click through the tool host.
#pragma once

#include <string>
#include <string_view>

#include "ui/SimpleBox.h"

class TavrinToolHost;

/// One line of coloured text on black; the subclasses say what it reads and what a click does.
class TavrinTextWidget : public SimpleBox {
  public:
    static constexpr OX_RGBA kBackground{0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float kTextSize = 12.0f;
    static constexpr int kTextLeft = 12;

    TavrinTextWidget(OX_UIGlobalData* globalData, const OX_RGBA& colour);
    void Draw() override;
    /// The text the widget shows now.
    virtual std::string Text() = 0;

  protected:
    TavrinToolHost* Host() const;

  private:
    OX_RGBA m_colour;
};

/// "Error": shown when the host renders several frames at once; a click explains it.
class MPWarningParam final : public TavrinTextWidget {
  public:
    static constexpr std::string_view kText = "Warning: Paint will not render, click here.";
    static constexpr std::string_view kExplanation =
        "Daubrix does not support \"Render multiple frames simultaneously\" under After "
        "Effects/Preferences/Memory & Processing/.  Paint will not be rendered if it is enabled. Please "
        "disable it to use Daubrix.";
    explicit MPWarningParam(OX_UIGlobalData* globalData);
    std::string Text() override { return std::string(kText); }
    void MouseDown() override;
};

/// "New Version Notification": the update check's label; a click opens the download page.
class ProductUpdateCheckerParam final : public TavrinTextWidget {
  public:
    static constexpr std::string_view kCheckText = "Check for Update";
    explicit ProductUpdateCheckerParam(OX_UIGlobalData* globalData);
    std::string Text() override;
    void MouseDown() override;
};

/// Shown where a folder is not chosen yet.
inline constexpr std::string_view kFolderNotSet = "<not yet set>";

/// "Frame Location": the instance's data-file folder; a click asks for the folder dialog.
class CachePathParam final : public TavrinTextWidget {
  public:
    explicit CachePathParam(OX_UIGlobalData* globalData);
    std::string Text() override;
    void MouseDown() override;
};

/// "Universal Brush Folder": the universal brush folder; a click asks for the folder dialog.
class BrushPathParam final : public TavrinTextWidget {
  public:
    explicit BrushPathParam(OX_UIGlobalData* globalData);
    std::string Text() override;
    void MouseDown() override;
};

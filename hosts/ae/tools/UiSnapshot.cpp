#include "UiSnapshot.h"

#include <filesystem>
#include <stdexcept>

#include "aehost/UiWindows.h"

namespace aehost {

namespace {

struct WindowSpec {
    PF_WindowType type;
    int width;
    int height;
    double grey;  // what the host shows under the effect's drawing
    const char* file;
};

// The composition window shows a grey frame; the effect controls a darker panel.
constexpr WindowSpec kWindows[] = {
    {PF_Window_COMP, 640, 360, 0.5, kCompositionSnapshot},
    {PF_Window_EFFECT, 320, 480, 0.16, kEffectControlsSnapshot},
};

// The custom UIs of the effect controls, each drawn in a window of its own parameter: the one-line
// widgets and the brush gallery (kept low, so that its scroll bar shows).
struct ParamSpec {
    PF_ParamIndex param;
    int width;
    int height;
    const char* file;
};

constexpr ParamSpec kParamWindows[] = {
    {1, 320, 24, "param_error.png"},          {2, 320, 24, "param_new_version_notification.png"},
    {3, 320, 24, "param_frame_location.png"}, {96, 320, 24, "param_universal_brush_folder.png"},
    {64, 220, 80, "param_brushes.png"},       {7, 260, 80, "param_paint_tools.png"},
};

}  // namespace

PF_Err WriteUiSnapshots(AeHost& host, EffectModule& effect, EffectInstance* instance,
                        const std::string& outDir) {
    std::filesystem::create_directories(outDir);
    UiHost ui(host);
    for (const WindowSpec& view : kWindows) {
        UiWindow& window = ui.OpenWindow(view.type, view.width, view.height);
        window.Clear(view.grey, view.grey, view.grey);
        if (PF_Err err = ui.OpenContext(effect, instance, window)) return err;
        const std::string path = (std::filesystem::path(outDir) / view.file).string();
        const bool written = window.WritePng(path);
        // The context closes whether or not the picture could be written.
        if (PF_Err err = ui.CloseContext(effect, instance, window)) return err;
        if (!written) throw std::runtime_error("cannot write " + path);
    }
    for (const ParamSpec& view : kParamWindows) {
        UiWindow& window = ui.OpenWindow(PF_Window_EFFECT, view.width, view.height);
        window.effectParam = view.param;
        window.effectArea = PF_EA_CONTROL;
        window.Clear(0.16, 0.16, 0.16);
        if (PF_Err err = ui.OpenContext(effect, instance, window)) return err;
        const std::string path = (std::filesystem::path(outDir) / view.file).string();
        const bool written = window.WritePng(path);
        if (PF_Err err = ui.CloseContext(effect, instance, window)) return err;
        if (!written) throw std::runtime_error("cannot write " + path);
    }
    return PF_Err_NONE;
}

}  // namespace aehost

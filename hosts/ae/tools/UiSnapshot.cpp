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
    return PF_Err_NONE;
}

}  // namespace aehost

#include "UiSnapshot.h"

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "aehost/FolderProblem.h"
#include "aehost/ShownCursor.h"
#include "aehost/UiWindows.h"

namespace aehost {

namespace {

namespace fs = std::filesystem;

// The composition window shows a grey frame, tall enough for the whole toolbox (its 13 buttons take 520
// pixels). The effect controls are pictured by their custom UIs alone (below): the rest of that panel
// is the host's own drawing, which this host does not draw.
constexpr int kCompWidth = 640;
constexpr int kCompHeight = 540;
constexpr double kCompGrey = 0.5;
// The effect controls' darker panel under each custom UI.
constexpr double kControlsGrey = 0.16;

constexpr const char* kCommandName = "ui-snapshot: ";
constexpr const char* kNameAFolder = ": name a folder for the pictures";

// Where the snapshot rests the pointer in the composition window: away from the toolbox.
constexpr PF_Point kCompPointer{400, 200};

// Lays width x height pixels over the window with the first at `at`; `wordAt(x, y)` gives each as cairo
// holds it: a native-endian premultiplied alpha-first word.
template <class WordAt>
void LayPixels(UiWindow& window, int width, int height, PF_Point at, WordAt wordAt) {
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < width; ++x) row[x] = wordAt(x, y);
    }
    cairo_surface_mark_dirty(picture);
    cairo_set_source_surface(window.Cairo(), picture, at.h, at.v);
    cairo_paint(window.Cairo());
    cairo_surface_destroy(picture);
}

std::uint32_t Word(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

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
    {64, 220, 80, "param_brushes.png"},       {7, 260, 80, kPaintToolsSnapshot},
    {8, 260, 80, kGlimmetPaintToolsSnapshot},
};

// Opens the effect's context on the window, lets `addToPicture` draw over it and writes the picture; the
// context closes whether or not the picture could be written.
template <class AddToPicture>
PF_Err Snapshot(UiHost& ui, EffectModule& effect, EffectInstance* instance, UiWindow& window,
                const std::string& outDir, const char* file, AddToPicture addToPicture) {
    if (PF_Err err = ui.OpenContext(effect, instance, window)) return err;
    if (PF_Err err = addToPicture()) return err;
    const std::string path = (fs::path(outDir) / file).string();
    const std::string notWritten = window.WritePng(path);
    if (PF_Err err = ui.CloseContext(effect, instance, window)) return err;
    if (!notWritten.empty())
        throw std::runtime_error(std::string(kCommandName) + "'" + path + "' " + notWritten);
    return PF_Err_NONE;
}

}  // namespace

// The cursor's bytes are premultiplied alpha-first already.
void DrawShownCursor(UiWindow& window, PF_Point pointer) {
    const CursorPicture cursor = ShownCursor();
    LayPixels(window, cursor.width, cursor.height, {pointer.h - cursor.hotX, pointer.v - cursor.hotY},
              [&](int x, int y) {
                  const std::uint8_t* p = cursor.At(x, y);
                  return Word(p[0], p[1], p[2], p[3]);
              });
}

void DrawPicture(UiWindow& window, const HostImage& picture, PF_Point at) {
    if (picture.type != AEGP_WorldType_8) return;
    LayPixels(window, picture.width, picture.height, at, [&](int x, int y) {
        const unsigned char* p =
            &picture.pixels[(std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 4];
        const auto premultiplied = [&](unsigned char c) { return std::uint32_t((c * p[0] + 127) / 255); };
        return Word(p[0], premultiplied(p[1]), premultiplied(p[2]), premultiplied(p[3]));
    });
}

std::string MakeSnapshotFolder(const std::string& outDir) {
    if (std::string problem = FolderProblem(outDir); !problem.empty())
        return kCommandName + problem + kNameAFolder;
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error)
        return std::string(kCommandName) + "cannot make the folder '" + outDir + "': " + error.message() +
               kNameAFolder;
    return {};
}

PF_Err WriteUiSnapshots(AeHost& host, EffectModule& effect, EffectInstance* instance,
                        const std::string& outDir) {
    if (const std::string problem = MakeSnapshotFolder(outDir); !problem.empty())
        throw std::runtime_error(problem);
    UiHost ui(host);
    UiWindow& comp = ui.OpenWindow(PF_Window_COMP, kCompWidth, kCompHeight);
    comp.Clear(kCompGrey, kCompGrey, kCompGrey);
    const PF_Err err = Snapshot(ui, effect, instance, comp, outDir, kCompositionSnapshot, [&]() -> PF_Err {
        // The pointer rests in the window: the brush shows its cursor.
        if (PF_Err err = ui.DeliverAdjustCursor(effect, instance, comp, kCompPointer)) return err;
        DrawShownCursor(comp, kCompPointer);
        return PF_Err_NONE;
    });
    if (err != PF_Err_NONE) return err;
    for (const ParamSpec& view : kParamWindows) {
        UiWindow& window = ui.OpenWindow(PF_Window_EFFECT, view.width, view.height);
        window.effectParam = view.param;
        window.effectArea = PF_EA_CONTROL;
        window.Clear(kControlsGrey, kControlsGrey, kControlsGrey);
        const PF_Err err =
            Snapshot(ui, effect, instance, window, outDir, view.file, []() -> PF_Err { return PF_Err_NONE; });
        if (err != PF_Err_NONE) return err;
    }
    return PF_Err_NONE;
}

}  // namespace aehost

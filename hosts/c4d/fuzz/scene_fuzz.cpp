// Fuzz target of the 3D host's scene reader: any text is built into a document through the real pass
// exporter (its tags, scene hook and video post) or refused with a SceneError naming the field; no other
// exception, crash or hang. A scene that loads is rendered once, shrunk to a few pixels, so that what the
// reader accepted also reaches the exporter's passes.
//
// Each input gets a host of its own with the exporter loaded from DAUBRIX_PLUGIN_DIR, as a user's render
// does: nothing one input leaves in a host reaches the next.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "c4dhost/FrameRender.h"
#include "c4dhost/RenderCommand.h"
#include "c4dhost/SceneFile.h"

namespace {

// Enough pixels for every render line block and pass to run; more only slows the fuzzing.
constexpr Int32 kRenderSide = 4;

std::string ExporterPath() {
    return std::string(DAUBRIX_PLUGIN_DIR) + "/" + c4dhost::kExporterFile;
}

// An instrumented exporter keeps its coverage counters in its own image, which the fuzzer clears before
// every input: it must stay mapped when each input's host unloads it.
void KeepExporterMapped() {
    static void* const kept = dlopen(ExporterPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!kept) std::abort();
}

void CheckLoaded(const c4dhost::LoadedScene& scene) {
    const bool framesInRange =
        0 <= scene.firstFrame && scene.firstFrame <= scene.lastFrame && scene.lastFrame <= c4dhost::kMaxFrame;
    if (!scene.doc || !framesInRange || scene.setup.width < 1 || scene.setup.height < 1 ||
        scene.setup.threads < 1)
        std::abort();
}

void RenderShrunk(c4dhost::C4dHost& host, const c4dhost::LoadedScene& scene) {
    c4dhost::RenderSetup setup = scene.setup;
    setup.width = std::min(setup.width, kRenderSide);
    setup.height = std::min(setup.height, kRenderSide);
    setup.threads = 1;
    const c4dhost::FrameResult frame = c4dhost::RenderFrame(host, scene.doc, setup, scene.firstFrame);
    // Every buffer the exporter asked for covers the frame the renderer was given.
    for (const c4dhost::PassImage& pass : frame.passes)
        if (pass.width != setup.width || pass.height != setup.height) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeepExporterMapped();
    c4dhost::C4dHost host;
    if (!host.LoadPlugin(ExporterPath()).empty()) std::abort();
    try {
        const c4dhost::LoadedScene scene =
            c4dhost::LoadSceneText(host, std::string(reinterpret_cast<const char*>(data), size));
        CheckLoaded(scene);
        RenderShrunk(host, scene);
    } catch (const c4dhost::SceneError& error) {
        if (std::string_view(error.what()).empty()) std::abort();
    }
    return 0;
}

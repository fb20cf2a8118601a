// One frame of the example scene (a 320 x 180 card) rendered into both passes through the exporter
// loaded in the headless 3D host, on 1 and 4 render threads; pixels per second. And the mapping update
// over many objects and frames.
#include <benchmark/benchmark.h>

#include "c4dhost/FrameRender.h"
#include "c4dhost/RenderCommand.h"
#include "c4dhost/SceneFile.h"

namespace {

// Loads the exporter into the host; false (the benchmark skipped with the error) when it cannot.
bool LoadExporter(c4dhost::C4dHost& host, benchmark::State& state) {
    const std::string error = host.LoadPlugin(std::string(DAUBRIX_PLUGIN_DIR) + "/" + c4dhost::kExporterFile);
    if (!error.empty()) state.SkipWithError(error.c_str());
    return error.empty();
}

void BM_PassFrame(benchmark::State& state) {
    c4dhost::C4dHost host;
    if (!LoadExporter(host, state)) return;
    c4dhost::LoadedScene scene = c4dhost::LoadSceneFile(host, C4D_EXAMPLE_SCENE);
    scene.setup.threads = Int32(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(c4dhost::RenderFrame(host, scene.doc, scene.setup, 6));
    state.SetItemsProcessed(state.iterations() * scene.setup.width * scene.setup.height);
}
BENCHMARK(BM_PassFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mapping update (the command's first step) on a scene of N tagged planes over 25 frames: every frame
// checks which listed objects still exist; objects times frames per second.
void BM_MappingUpdate(benchmark::State& state) {
    c4dhost::C4dHost host;
    if (!LoadExporter(host, state)) return;
    std::string objects;
    for (int64_t i = 0; i < state.range(0); ++i)
        objects += std::string(i ? "," : "") + R"({"type": "plane", "tag": {"id_mode": "automatic"}})";
    // Held, never read: the scene stays loaded while the command walks it.
    [[maybe_unused]] const c4dhost::LoadedScene scene = c4dhost::LoadSceneText(
        host, R"({"width": 8, "height": 8, "frames": [0, 24], "camera": {}, "objects": [)" + objects + "]}");
    constexpr Int32 kPrepareCommand = 1036947;
    for (auto _ : state) benchmark::DoNotOptimize(host.RunCommand(kPrepareCommand));
    state.SetItemsProcessed(state.iterations() * state.range(0) * 25);
}
BENCHMARK(BM_MappingUpdate)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

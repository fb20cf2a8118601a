// One frame of the example scene (a 320 x 180 card) rendered into both passes through the exporter
// loaded in the headless 3D host, on 1 and 4 render threads; pixels per second.
#include <benchmark/benchmark.h>

#include "c4dhost/FrameRender.h"
#include "c4dhost/RenderCommand.h"
#include "c4dhost/SceneFile.h"

namespace {

void BM_PassFrame(benchmark::State& state) {
    c4dhost::C4dHost host;
    if (const std::string error =
            host.LoadPlugin(std::string(DAUBRIX_PLUGIN_DIR) + "/" + c4dhost::kExporterFile);
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    c4dhost::LoadedScene scene = c4dhost::LoadSceneFile(host, C4D_EXAMPLE_SCENE);
    scene.setup.threads = Int32(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(c4dhost::RenderFrame(host, scene.doc, scene.setup, 6));
    state.SetItemsProcessed(state.iterations() * scene.setup.width * scene.setup.height);
}
BENCHMARK(BM_PassFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

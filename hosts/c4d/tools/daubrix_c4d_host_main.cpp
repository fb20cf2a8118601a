// daubrix-c4d-host: the headless 3D host. `render` loads the pass exporter from the plug-in folder
// beside this program and renders a scene file's passes.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "c4dhost/RenderCommand.h"

namespace {

constexpr char kUsage[] = "usage: daubrix-c4d-host render SCENE.json --out DIR [--frames A-B]";

std::string PluginPath(const char* argv0) {
    if (const char* env = std::getenv("DAUBRIX_C4D_PLUGIN")) return env;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    return (self.parent_path().parent_path() / "plugins" / c4dhost::kExporterFile).string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "render") {
        std::cerr << kUsage << "\n";
        return 2;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    return c4dhost::RunRenderCommand(args, PluginPath(argv[0]), std::cout, std::cerr);
}

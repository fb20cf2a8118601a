// daubrix-c4d-host: the headless 3D host. `render` loads the pass exporter from the plug-in folder
// beside this program and renders a scene file's passes.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "c4dhost/RenderCommand.h"
#include "hostending/Termination.h"

namespace {

constexpr char kProgramName[] = "daubrix-c4d-host";
constexpr char kCommandName[] = "render";
constexpr int kBadCommandLine = 2;
constexpr char kUsage[] =
    "usage: daubrix-c4d-host render SCENE.json --out DIR [--frames A-B]\n"
    "       daubrix-c4d-host --help";
constexpr char kHelp[] =
    "Loads the pass exporter and renders the scene's UV pass (<buffer>_uv_####.exr), ID pass\n"
    "(<buffer>_id_####.png) and image (image_####.png) of every frame into DIR. Exit status: 0 when every\n"
    "file was written, 1 for a faulty scene or a render or file that failed, 2 for a bad command line or\n"
    "an output folder that another run holds. SIGTERM and SIGINT end it once the file it writes is whole.\n";

std::filesystem::path ProgramPath() {
#ifdef _WIN32
    wchar_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return std::filesystem::path(std::wstring(path, n));
#else
    return std::filesystem::canonical("/proc/self/exe");
#endif
}

// The plug-in folder sits beside the program's folder.
std::string PluginPath() {
    if (const char* env = std::getenv("DAUBRIX_C4D_PLUGIN")) return env;
    return (ProgramPath().parent_path().parent_path() / "plugins" / c4dhost::kExporterFile).string();
}

}  // namespace

int main(int argc, char** argv) {
    hostending::EndCleanlyOnTermination();
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << kUsage << "\n" << kHelp;
        return 0;
    }
    if (argc < 2 || std::string(argv[1]) != kCommandName) {
        // Says what it did not take before the usage, as the other tools do.
        if (argc >= 2) {
            const std::string first = argv[1];
            std::cerr << kProgramName << ": unknown " << (first.starts_with("-") ? "option" : "command")
                      << " '" << first << "'\n";
        }
        std::cerr << kUsage << "\n";
        return kBadCommandLine;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    return c4dhost::RunRenderCommand(args, PluginPath(), std::cout, std::cerr);
}

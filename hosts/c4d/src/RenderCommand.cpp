#include "c4dhost/RenderCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <new>

#include "c4dhost/MachineMemory.h"
#include "c4dhost/PassFiles.h"
#include "c4dhost/SceneFile.h"
#include "hostending/Termination.h"
#include "hostfolders/HeldFolder.h"

namespace c4dhost {

namespace {

constexpr char kUsage[] = "usage: daubrix-c4d-host render SCENE.json --out DIR [--frames A-B]";
constexpr char kOutputFolder[] = "output folder";
constexpr char kOtherOutFolder[] = "another --out folder";
constexpr int kBadCommandLine = 2;

struct Options {
    std::string scene;
    std::string out;
    bool framesGiven = false;
    Int32 first = 0, last = 0;
};

bool ParseFrames(const std::string& text, Options& o) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= text.size()) return false;
    if (text.find_first_not_of("0123456789-") != std::string::npos ||
        text.find('-', dash + 1) != std::string::npos)
        return false;
    try {
        o.first = std::stoi(text.substr(0, dash));
        o.last = std::stoi(text.substr(dash + 1));
    } catch (const std::exception&) {
        return false;
    }
    o.framesGiven = true;
    return o.first <= o.last && o.last <= kMaxFrame;
}

// The options, or an error message.
std::string ParseOptions(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--out" && hasValue)
            o.out = args[++i];
        else if (a == "--frames" && hasValue) {
            if (!ParseFrames(args[++i], o))
                return "--frames: must be A-B with A <= B <= " + std::to_string(kMaxFrame);
        } else if (!a.empty() && a[0] != '-' && o.scene.empty())
            o.scene = a;
        else
            return std::string("unexpected argument: ") + a;
    }
    if (o.scene.empty()) return std::string("render: the scene file is missing\n") + kUsage;
    if (o.out.empty())
        return std::string("render: --out DIR is missing: the folder to write the passes into\n") + kUsage;
    return "";
}

bool WriteImage(const PassImage& image, const std::string& name, const std::string& dir, std::ostream& out,
                std::ostream& err) {
    const std::string path = Utf8Text(Utf8Path(dir) / Utf8Path(name));
    // A signal that ends the render waits for the file to be whole, so none is left half written beside it.
    const hostending::DeferTermination whole;
    if (const std::string error = WritePassFile(path, image); !error.empty()) {
        err << "render: " << error << "\n";
        return false;
    }
    out << path << "\n";
    return true;
}

// The passes, then the normal image unless a video post skipped the host's render of it.
bool WriteFrame(const FrameResult& frame, Int32 number, const std::string& dir, std::ostream& out,
                std::ostream& err) {
    for (const PassImage& pass : frame.passes) {
        const std::string name = PassFileName(pass.name, number);
        if (!name.empty() && !WriteImage(pass, name, dir, out, err)) return false;
    }
    return frame.imageSkipped || WriteImage(frame.image, ImageFileName(number), dir, out, err);
}

// A size in the unit that shows it: "512 bytes", "48.0 KiB", "5.2 MiB", "6.0 GiB".
std::string MemorySize(Int64 bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double size = double(bytes) / 1024;
    size_t unit = 0;
    for (; size >= 1024 && unit + 1 < std::size(kUnits); ++unit) size /= 1024;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, kUnits[unit]);
    return text;
}

// "1 buffer", "2 buffers".
std::string Counted(Int32 count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

Int64 MemoryNeed(const LoadedScene& scene) {
    return RenderMemoryNeed(scene.setup, std::max(SceneBufferCount(scene.doc), 1)).Total();
}

// A render that cannot fit in the memory left (with its passes, the writing of its files and its
// threads) stops before it starts and says what it needs.
std::string MemoryProblem(const LoadedScene& scene) {
    const Int32 buffers = std::max(SceneBufferCount(scene.doc), 1);
    const Int64 need = MemoryNeed(scene);
    const Int64 available = AvailableMemory(scene.setup.threads);
    if (available < 0 || need <= available) return "";
    const Int64 threadsTake = AvailableMemory() - available;
    return "render: a " + std::to_string(scene.setup.width) + " x " + std::to_string(scene.setup.height) +
           " render of " + Counted(buffers, "buffer") + " needs " + MemorySize(need) + " of memory; only " +
           MemorySize(available) + " are available" +
           (threadsTake > 0
                ? " beside the " + MemorySize(threadsTake) + " of address space that its " +
                      Counted(scene.setup.threads, "thread") + (scene.setup.threads == 1 ? " takes" : " take")
                : "");
}

// Renders and writes the frames; false after a message.
bool RenderFrames(C4dHost& host, const LoadedScene& scene, const Options& o, std::ostream& out,
                  std::ostream& err) {
    for (Int32 f = o.first; f <= o.last; ++f) {
        const FrameResult frame = RenderFrame(host, scene.doc, scene.setup, f);
        if (frame.result != RENDERRESULT_OK) {
            err << "render: frame " << f << " failed\n";
            for (const std::string& line : host.Console()) err << line << "\n";
            return false;
        }
        if (!WriteFrame(frame, f, o.out, out, err)) return false;
    }
    return true;
}

// Makes the output folder where missing and holds it for the render: two renders into one folder would
// leave one scene's passes beside the other's. Returns 0 when held, else the exit code after a message.
int HoldOutputFolder(const std::string& folder, hostfolders::MadeFolder& held, std::ostream& err) {
    try {
        held = hostfolders::MakeAndHoldFolder(Utf8Path(folder), kOutputFolder);
    } catch (const std::runtime_error& error) {
        err << "render: " << error.what() << "\n";
        return 1;
    }
    if (held.hold) return 0;
    err << "render: " << hostfolders::FolderInUseMessage(kOutputFolder, folder, kOtherOutFolder) << "\n";
    return kBadCommandLine;
}

// Loads the exporter and the scene and renders it; `rendering` is set once the first frame starts, before
// which the output folder holds nothing of this render.
int LoadAndRender(Options& o, const std::string& pluginPath, std::ostream& out, std::ostream& err,
                  const std::function<void(C4dHost&)>& prepareHost, bool& rendering) {
    C4dHost host;
    if (const std::string error = host.LoadPlugin(pluginPath); !error.empty()) {
        err << "render: " << error << "\n";
        return 1;
    }
    if (prepareHost) prepareHost(host);
    LoadedScene scene;
    try {
        scene = LoadSceneFile(host, o.scene);
    } catch (const SceneError& e) {
        err << e.what() << "\n";
        return 1;
    }
    if (!o.framesGiven) {
        o.first = scene.firstFrame;
        o.last = scene.lastFrame;
    }
    if (const std::string problem = MemoryProblem(scene); !problem.empty()) {
        err << problem << "\n";
        return 1;
    }
    rendering = true;
    try {
        return RenderFrames(host, scene, o, out, err) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        err << "render: out of memory: a " << scene.setup.width << " x " << scene.setup.height
            << " render needs about " << MemorySize(MemoryNeed(scene)) << "\n";
        return 1;
    }
}

}  // namespace

int RunRenderCommand(const std::vector<std::string>& args, const std::string& pluginPath, std::ostream& out,
                     std::ostream& err, const std::function<void(C4dHost&)>& prepareHost) {
    Options o;
    if (const std::string problem = ParseOptions(args, o); !problem.empty()) {
        err << problem << "\n";
        return kBadCommandLine;
    }
    hostfolders::MadeFolder held;
    if (const int status = HoldOutputFolder(o.out, held, err); status != 0) return status;
    bool rendering = false;
    const int status = LoadAndRender(o, pluginPath, out, err, prepareHost, rendering);
    // A render that never started leaves no folder of its own behind.
    if (!rendering) hostfolders::TakeBackFolder(std::move(held));
    return status;
}

}  // namespace c4dhost

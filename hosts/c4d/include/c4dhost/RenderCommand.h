// `daubrix-c4d-host render SCENE.json --out DIR [--frames A-B]`: loads the pass exporter, builds the
// scene and writes each frame's pass images into DIR.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace c4dhost {

/// The pass exporter's two builds (one source, built for the host's two releases); a host loads the newer
/// unless told otherwise.
#ifdef _WIN32
inline constexpr char kExporterFile[] = "c4d-glimmet-pass-exporter-r15.dll";
inline constexpr char kOlderExporterFile[] = "c4d-glimmet-pass-exporter-r14.dll";
#else
inline constexpr char kExporterFile[] = "c4d-glimmet-pass-exporter-r15.so";
inline constexpr char kOlderExporterFile[] = "c4d-glimmet-pass-exporter-r14.so";
#endif

class C4dHost;

/// Runs the command with its arguments (after "render"); returns the exit code. Messages go to `err`,
/// the files written to `out`. `prepareHost`, when given, sees the host once the exporter is loaded (a
/// test sets the host's faults there).
int RunRenderCommand(const std::vector<std::string>& args, const std::string& pluginPath, std::ostream& out,
                     std::ostream& err, const std::function<void(C4dHost&)>& prepareHost = {});

}  // namespace c4dhost

// `daubrix-c4d-host render SCENE.json --out DIR [--frames A-B]`: loads the pass exporter, builds the
// scene and writes each frame's pass images into DIR.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace c4dhost {

/// Runs the command with its arguments (after "render"); returns the exit code. Messages go to `err`,
/// the files written to `out`.
int RunRenderCommand(const std::vector<std::string>& args, const std::string& pluginPath, std::ostream& out,
                     std::ostream& err);

}  // namespace c4dhost

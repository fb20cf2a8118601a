// Scene files of the headless 3D host (JSON): the render size and frames, a camera, the named buffers,
// the video post's switches and the objects with their pass tags and keyframes. README.md describes the
// format. A faulty file stops with an error that names the field.
#pragma once

#include <stdexcept>
#include <string>

#include "c4dhost/C4dHost.h"
#include "c4dhost/FrameRender.h"

namespace c4dhost {

/// A scene file error: `what()` reads "scene: field: problem".
class SceneError : public std::runtime_error {
  public:
    SceneError(const std::string& field, const std::string& problem)
        : std::runtime_error("scene: " + (field.empty() ? std::string() : field + ": ") + problem) {}
};

/// The last frame that a scene or the render command's frame range may name; the first is 0.
inline constexpr Int32 kMaxFrame = 1000000;

struct LoadedScene {
    BaseDocument* doc = nullptr;
    RenderSetup setup;
    Int32 firstFrame = 0;
    Int32 lastFrame = 0;
};

/// Builds a new document of `host` from scene text (the exporter must be loaded, for the tags, the
/// video post and the buffer list). Throws SceneError.
LoadedScene LoadSceneText(C4dHost& host, const std::string& text);
/// Reads the file and builds it. Throws SceneError (also for a file that cannot be read).
LoadedScene LoadSceneFile(C4dHost& host, const std::string& path);
/// The number of named buffers in the document's buffer list (0 without the exporter's list).
Int32 SceneBufferCount(const BaseDocument* doc);

}  // namespace c4dhost

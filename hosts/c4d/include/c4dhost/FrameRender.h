// One frame's render: the host's render buffers, the volume data of each render thread over the frame's
// ray scene, and the video-post calls in the renderer's order.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "c4d/c4d_render.h"
#include "c4dhost/C4dHost.h"
#include "c4dhost/RayScene.h"

namespace c4dhost {

/// The camera of a render: its global matrix (looking along +z, y up), projection and field of view.
struct CameraSetup {
    Matrix mg;
    Int32 projection = CAMERA_PERSPECTIVE;
    Float fov = 1.0471975511965976;  // horizontal, radians (60 degrees)
    Float viewWidth = 400;           // parallel projection: the width of the view in scene units
};

struct RenderSetup {
    Int32 width = 320;
    Int32 height = 240;
    Int32 threads = 4;
    CameraSetup camera;
    /// Stop the render (as a user break) once this many line blocks were handed out; -1 never.
    Int32 breakAfterBlocks = -1;
    /// How many render threads get initial volume data; -1 all of them.
    Int32 volumeDataThreads = -1;
    /// Hold each render thread at its first pixel until the plug-in has told as many of its threads to
    /// stop as volume data were handed out: a failed render's workers then show how far they go on.
    bool holdWorkersUntilStopped = false;
};

/// A render buffer as the renderer keeps it: 3 channels, float at depth 32, bytes at depth 8.
struct PassImage {
    std::string name;
    Int32 type = VPBUFFER_POSTEFFECT;
    Int32 depth = 8;
    Int32 width = 0, height = 0;
    std::vector<float> floats;
    std::vector<unsigned char> bytes;
    /// Lines written, counted per line (a worker writes each line twice).
    std::vector<Int32> writes;
};

struct FrameResult {
    Int32 result = RENDERRESULT_OK;
    /// Plug-in threads still running when a video-post call returned (the most seen).
    Int32 threadsLeftRunning = 0;
    std::vector<PassImage> passes;  // the post-effect buffers in allocation order
    /// The normal image (the RGBA buffer's colour, 8 bits): grey shading of what each pixel's ray hits,
    /// black where it hits nothing. Stays black when a video post skipped the render process.
    PassImage image;
    bool imageSkipped = false;
    const PassImage* Find(const std::string& name) const;
};

/// The memory that rendering one frame and writing its files takes at most, in bytes.
struct RenderMemory {
    /// The RGBA buffer and, per buffer of passes, a UV pass of 32-bit floats and an ID pass of bytes (3
    /// channels each), with their line counters; all of them are held until the frame's files are written.
    Int64 buffers = 0;
    /// The render threads' line buffers (a UV and an ID line each). The address space that starting the
    /// threads takes is counted by AvailableMemory.
    Int64 workers = 0;
    /// What the file writers hold beside the pixels, for the largest file of the frame.
    Int64 encoding = 0;
    Int64 Total() const { return buffers + workers + encoding; }
};
RenderMemory RenderMemoryNeed(const RenderSetup& setup, Int32 passBuffers);

/// Evaluates the document at `frame` and renders it through the video posts of its active render setting.
FrameResult RenderFrame(C4dHost& host, BaseDocument* doc, const RenderSetup& setup, Int32 frame);

}  // namespace c4dhost

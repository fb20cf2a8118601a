// The pass render of one buffer: worker threads take blocks of lines, trace every pixel through the
// scene and write the UV pass (reference coordinates) and the ID pass (colour IDs).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "c4d/c4d_plugin.h"

namespace dbk {

/// What all workers of one buffer share.
struct render_info {
    std::mutex lock;
    Int32 nextLine = 0;
    VideoPostStruct* call = nullptr;
    VPBuffer* uvBuffer = nullptr;
    VPBuffer* idBuffer = nullptr;
    Int32 width = 0, height = 0;
    Int32 projection = CAMERA_PERSPECTIVE;
    Int32 buffer = 0;
    bool traceTransparency = true;
    Float referenceScale = 2.0;

    /// First line of the next block of 10, or -1 on a user break or when all lines are handed out.
    Int32 next_line();
};

/// A host thread running one callable with its own BaseThread.
class lambda_thread : public C4DThread {
  public:
    lambda_thread() : m_body([](BaseThread*) {}) {}
    void SetBody(std::function<void(BaseThread*)> body) { m_body = std::move(body); }
    void Main() override { m_body(Get()); }
    const char* GetThreadName() override { return "lambda_thread"; }

  private:
    std::function<void(BaseThread*)> m_body;
};

/// The body of one worker: renders blocks of lines until none are left.
void DoRender(BaseThread* bt, render_info& info, VolumeData* vd);

/// The exporter tag that governs a hit object, or null.
BaseTag* find_dbk_tag(BaseObject* op);

/// Lines per block handed to a worker.
inline constexpr Int32 kLinesPerBlock = 10;
/// Traces per pixel before it is left empty.
inline constexpr Int32 kMaxTraces = 5000;

}  // namespace dbk

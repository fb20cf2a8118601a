/*
 * Renders one frame of a document through its video-post plug-ins. It drives them through the
 * renderer's sequence of calls, using host-side versions of the render, buffer and volume-data
 * interfaces. RenderFrame builds a RayScene for the frame and creates a HostRender, which owns the
 * RGBA image, the pass buffers the plug-ins allocate and the volume data for each thread. It then
 * lets every post allocate buffers and calls each post at every stage of kStages in order. When
 * the inner stage opens, ShadeImage fills the RGBA buffer unless the main volume data was skipped.
 * All volume data share one block counter for break tests and one StopGate that can hold workers.
 * RenderMemoryNeed estimates the bytes such a frame needs.
 */
#include "c4dhost/FrameRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "c4dhost/PassCodecs.h"

namespace c4dhost {

namespace {

// A buffer of three channels per pixel that keeps, for each row, how many SetLine calls reached
// that row. It stores floats at depth 32 and bytes otherwise.
class HostBuffer : public VPBuffer {
  public:
    HostBuffer(std::string name, Int32 type, Int32 depth, Int32 w, Int32 h) {
        m_image.name = std::move(name);
        m_image.type = type;
        m_image.depth = depth;
        m_image.width = w;
        m_image.height = h;
        // Any depth but 32 stores bytes; AllocateBufferFX lets only 8 or 32 through.
        if (depth == 32)
            m_image.floats.assign(size_t(3 * w * h), 0.0f);
        else
            m_image.bytes.assign(size_t(3 * w * h), 0);
        // One write counter per row, counted up by SetLine.
        m_image.writes.assign(size_t(h), 0);
    }
    Int32 GetBw() const override { return m_image.width; }
    Int32 GetBh() const override { return m_image.height; }
    Bool SetLine(Int32 x, Int32 y, Int32 cnt, const void* data, Int32 bitdepth, Bool dithering) override {
        // A line is accepted only when it lies inside the image and has the buffer's own depth.
        // E.g. on a 640-wide buffer, x=600 with cnt=50 is refused because 650 > 640.
        if (y < 0 || y >= m_image.height || x < 0 || cnt < 0 || x + cnt > m_image.width ||
            bitdepth != m_image.depth)
            return false;
        // Offset of pixel (x, y) in the interleaved RGB array; row y starts at 3*width*y.
        const size_t at = size_t(3 * (y * m_image.width + x));
        if (bitdepth == 32)
            std::memcpy(&m_image.floats[at], data, size_t(3 * cnt) * sizeof(float));
        else
            std::memcpy(&m_image.bytes[at], data, size_t(3 * cnt));
        // Only the row counter is guarded; the pixel copy above runs without the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_image.writes[size_t(y)];
        return true;
    }
    PassImage& Image() { return m_image; }

  private:
    PassImage m_image;
    std::mutex m_lock;
};

// Holds render threads until their plug-in told them to stop (RenderSetup::holdWorkersUntilStopped).
struct StopGate {
    C4dHost& host;
    // Stop-request count the host had when the render was set up.
    Int32 stopsBefore = 0;
    // Counted up by GetInitialVolumeData; each volume data handed out adds one stop request to
    // wait for.
    std::atomic<Int32> handedOut{0};
    // Blocks the caller until the host has seen the expected stop requests or 120 seconds pass.
    // E.g. 2 requests before and 3 handed out means waiting for 5.
    void Hold() const {
        // Only a hang reaches the limit.
        host.WaitForThreadStopRequests(stopsBefore + handedOut.load(), std::chrono::seconds(120));
    }
};

// Answers a plug-in's ray and surface queries from the RayScene, one instance per thread. It
// counts progress in a block counter shared by all instances.
class HostVolumeData : public VolumeData {
  public:
    HostVolumeData(const RayScene& scene, const RenderSetup& setup, std::atomic<Int32>& blocks,
                   const StopGate& gate)
        : m_scene(scene), m_setup(setup), m_blocks(blocks), m_gate(gate) {
        // Only the projection is copied into the ray camera; the rays themselves come from GetRay.
        m_camera.projection = setup.camera.projection;
    }
    const RayCamera* GetRayCamera() const override { return &m_camera; }
    void GetRay(Float x, Float y, Ray* ray) const override;
    Bool TraceGeometry(const Ray* ray, Float maxdist, const RayHitID& last,
                       SurfaceIntersection* si) const override {
        return m_scene.Trace(*ray, maxdist, last, si);
    }
    void GetSurfaceData(SurfaceData* cd, Int32, Bool, Bool, Bool, const Ray*,
                        const SurfaceIntersection& si) const override {
        *cd = {};
        // Every surface is white, and a transparent hit is also fully transparent.
        cd->col = Vector(1, 1, 1);
        if (m_scene.IsTransparent(si.hitid)) cd->trans = Vector(1, 1, 1);
    }
    void GetWeights(const RayHitID& hit, const Vector& p, RayPolyWeight* wgt) const override {
        // When the setup asks for it, the first GetWeights call on this instance holds its thread
        // at the gate. exchange lets only one call per instance wait.
        if (m_setup.holdWorkersUntilStopped && !m_held.exchange(true)) m_gate.Hold();
        m_scene.Weights(hit, p, wgt);
    }
    UVWStruct GetPolygonUVW(const RayObject* op, Int32 polygon, Int32 uvwSet) const override {
        // Only UVW set 1 carries data; any other set gets a default-constructed UVWStruct.
        return uvwSet == 1 ? m_scene.Uvw(op, polygon) : UVWStruct{};
    }
    Int32 GetThreadCount() const override { return m_setup.threads; }
    void StatusSetText(const String& text) override {}
    // Each progress report counts as one finished block, whatever its value.
    void StatusSetBar(Float progress) override { ++m_blocks; }
    void SkipRenderProcess() override { m_skipped = true; }
    Bool TestBreak() override {
        // A break is asked for once the shared block count reaches breakAfterBlocks. A negative
        // limit never breaks, and 0 breaks at once.
        return m_setup.breakAfterBlocks >= 0 && m_blocks.load() >= m_setup.breakAfterBlocks;
    }
    bool Skipped() const { return m_skipped; }

  private:
    const RayScene& m_scene;
    const RenderSetup& m_setup;
    std::atomic<Int32>& m_blocks;
    const StopGate& m_gate;
    mutable std::atomic<bool> m_held{false};
    RayCamera m_camera;
    bool m_skipped = false;
};

// Pixel (x, y) looks through the centre of that pixel; y grows downwards.
void HostVolumeData::GetRay(Float x, Float y, Ray* ray) const {
    const CameraSetup& cam = m_setup.camera;
    const Float w = m_setup.width, h = m_setup.height;
    // Maps pixel centres into -1..1 with y flipped: on a 100-wide image, x=0 gives sx=-0.99 and
    // x=99 gives 0.99.
    const Float sx = (x + 0.5) / w * 2 - 1, sy = 1 - (y + 0.5) / h * 2;
    const Vector right = cam.mg.v1.GetNormalized(), up = cam.mg.v2.GetNormalized(),
                 ahead = cam.mg.v3.GetNormalized();
    if (cam.projection == CAMERA_PARALLEL) {
        const Float half = cam.viewWidth / 2;
        // Parallel rays start on a plane viewWidth wide and viewWidth*h/w high, so pixels stay
        // square.
        ray->p = cam.mg.off + right * (sx * half) + up * (sy * half * h / w);
        ray->v = ahead;
        return;
    }
    // t is the half-width of the view at distance 1 along ahead; the vertical extent is scaled by
    // h/w.
    const Float t = std::tan(cam.fov / 2);
    ray->p = cam.mg.off;
    ray->v = (ahead + right * (sx * t) + up * (sy * t * h / w)).GetNormalized();
}

// The host's own render of the normal image: a light at the camera, so a surface facing the view is
// brightest; both sides of a polygon are lit.
void ShadeImage(const HostVolumeData& vd, VPBuffer& rgba) {
    // One 8-bit RGB line, reused for every row.
    std::vector<unsigned char> line(size_t(3 * rgba.GetBw()));
    for (Int32 y = 0; y < rgba.GetBh(); ++y) {
        for (Int32 x = 0; x < rgba.GetBw(); ++x) {
            Ray ray;
            vd.GetRay(Float(x), Float(y), &ray);
            SurfaceIntersection si;
            unsigned char grey = 0;
            if (vd.TraceGeometry(&ray, std::numeric_limits<Float>::max(), RayHitID{}, &si)) {
                // abs makes a back face as bright as a front face.
                const Float facing = std::abs(si.n.GetNormalized().Dot(ray.v.GetNormalized()));
                // Grey runs from 64 at a grazing hit (255*0.25 rounds up) to 255 head on; a miss
                // stays 0.
                grey = static_cast<unsigned char>(std::lround(255 * (0.25 + 0.75 * facing)));
            }
            std::fill_n(&line[size_t(3 * x)], 3, grey);
        }
        // Depth 8 matches the RGBA buffer, so SetLine accepts the line.
        rgba.SetLine(0, y, rgba.GetBw(), line.data(), 8, false);
    }
}

class HostRender : public Render {
  public:
    HostRender(C4dHost& host, const RayScene& scene, const RenderSetup& setup)
        : m_rgba("RGBA", VPBUFFER_RGBA, 8, setup.width, setup.height),
          m_gate{host, host.ThreadStopRequests()} {
        const Int32 count =
            setup.volumeDataThreads >= 0 ? setup.volumeDataThreads : std::max(setup.threads, 1);
        for (Int32 i = 0; i < count; ++i)
            m_volumes.push_back(std::make_unique<HostVolumeData>(scene, setup, m_blocks, m_gate));
    }
    // A buffer that does not fit in memory is refused, as the renderer refuses it: no exception goes
    // back into the plug-in.
    Int32 AllocateBufferFX(Int32 type, const String& name, Int32 bitdepth, Bool visible) override {
        if (bitdepth != 8 && bitdepth != 32) return -1;
        try {
            m_buffers.push_back(
                std::make_unique<HostBuffer>(name, type, bitdepth, m_rgba.GetBw(), m_rgba.GetBh()));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        // Ids are 1-based: the first buffer is id 1, and -1 stays free to mean refusal.
        return Int32(m_buffers.size());
    }
    VPBuffer* GetBuffer(Int32 type, Int32 id) override {
        // The RGBA buffer is found by type alone, whatever the id.
        if (type == VPBUFFER_RGBA) return &m_rgba;
        // The id must be in range and the stored buffer must have the asked type.
        if (id < 1 || size_t(id) > m_buffers.size() || m_buffers[size_t(id - 1)]->Image().type != type)
            return nullptr;
        return m_buffers[size_t(id - 1)].get();
    }
    VolumeData* GetInitialVolumeData(Int32 thread) override {
        if (thread < 0 || size_t(thread) >= m_volumes.size()) return nullptr;
        // Counted only for a valid thread, so Hold waits for one more stop request per volume data
        // handed out.
        ++m_gate.handedOut;
        return m_volumes[size_t(thread)].get();
    }
    HostVolumeData* Main() { return m_volumes.empty() ? nullptr : m_volumes.front().get(); }
    HostBuffer& Rgba() { return m_rgba; }
    std::vector<PassImage> TakePasses() {
        std::vector<PassImage> out;
        // Moves out each pass image in allocation order; meant to run once, after the stages.
        for (auto& b : m_buffers) out.push_back(std::move(b->Image()));
        return out;
    }

  private:
    HostBuffer m_rgba;
    // Declared before m_volumes, which keep references to it and to m_blocks, so both are built
    // first.
    StopGate m_gate;
    std::atomic<Int32> m_blocks{0};
    std::vector<std::unique_ptr<HostBuffer>> m_buffers;
    std::vector<std::unique_ptr<HostVolumeData>> m_volumes;
};

// One video-post call: which stage, and whether it opens or closes.
struct Stage {
    Int32 vp;
    bool open;
};

// The renderer's calls around one frame; the inner stage is where the host's own render would run.
constexpr Stage kStages[] = {{VIDEOPOSTCALL_FRAMESEQUENCE, true}, {VIDEOPOSTCALL_FRAME, true},
                             {VIDEOPOSTCALL_INNER, true},         {VIDEOPOSTCALL_INNER, false},
                             {VIDEOPOSTCALL_RENDER, true},        {VIDEOPOSTCALL_RENDER, false},
                             {VIDEOPOSTCALL_FRAME, false},        {VIDEOPOSTCALL_FRAMESEQUENCE, false}};

}  // namespace

const PassImage* FrameResult::Find(const std::string& name) const {
    for (const PassImage& p : passes)
        if (p.name == name) return &p;
    return nullptr;
}

// RGBA takes 3 bytes per pixel plus one Int32 per row. Each pass is counted as a float and a byte
// copy of the image with two counters per row, for at least one pass. E.g. 100x50 with 2 passes:
// rgba 15200, pair 75400, buffers 166000.
RenderMemory RenderMemoryNeed(const RenderSetup& setup, Int32 passBuffers) {
    const Int64 pixels = Int64(setup.width) * setup.height;
    const Int64 rgba = 3 * pixels + Int64(sizeof(Int32)) * setup.height;
    const Int64 pair =
        3 * Int64(sizeof(float)) * pixels + 3 * pixels + 2 * Int64(sizeof(Int32)) * setup.height;
    RenderMemory need;
    need.buffers = rgba + std::max<Int64>(passBuffers, 1) * pair;
    // One float line and one byte line per thread, for at least one thread.
    need.workers = Int64(std::max(setup.threads, 1)) * (3 * Int64(sizeof(float)) + 3) * setup.width;
    // The ID passes and the image are PNG files, the UV passes EXR files.
    need.encoding =
        std::max(PngWriteMemory(setup.width, setup.height), ExrWriteMemory(setup.width, setup.height));
    return need;
}

FrameResult RenderFrame(C4dHost& host, BaseDocument* doc, const RenderSetup& setup, Int32 frame) {
    FrameResult out;
    // The frame time is set and the document evaluated before the scene is captured.
    doc->SetTime(BaseTime(frame, doc->GetFps()));
    host.ExecutePasses(doc, nullptr, true, true, true, 0);
    const RayScene scene(doc);
    HostRender render(host, scene, setup);
    RenderData* rd = doc->GetActiveRenderData();
    std::vector<BaseVideoPost*> posts;
    // Only video posts with node data take part; without render data, none run.
    if (rd)
        for (auto& vp : rd->VideoPosts())
            if (vp->GetNodeData()) posts.push_back(vp.get());
    // Every buffer is allocated before any stage runs.
    for (BaseVideoPost* vp : posts)
        static_cast<VideoPostData*>(vp->GetNodeData())->AllocateBuffers(vp, &render, doc);
    for (const Stage& stage : kStages) {
        for (BaseVideoPost* vp : posts) {
            VideoPostStruct vps{stage.vp, stage.open, RENDERFLAGS_EXTERNAL, &render, render.Main(),
                                doc,      nullptr};
            const Int32 result = static_cast<VideoPostData*>(vp->GetNodeData())->Execute(vp, &vps);
            // Keeps the largest count of host threads seen running after any call.
            out.threadsLeftRunning = std::max(out.threadsLeftRunning, host.RunningThreads());
            // The first non-OK result is kept; later ones do not replace it.
            if (result != RENDERRESULT_OK && out.result == RENDERRESULT_OK) out.result = result;
        }
        // The renderer's own pass runs once the inner stage is open, unless a video post skipped it.
        if (stage.vp == VIDEOPOSTCALL_INNER && stage.open) {
            // A skip counts only when it was made on the main volume data, after every post has
            // had the opening inner call.
            out.imageSkipped = render.Main() && render.Main()->Skipped();
            if (render.Main() && !out.imageSkipped) ShadeImage(*render.Main(), render.Rgba());
        }
    }
    // Passes and image are moved out before HostRender is destroyed on return.
    out.passes = render.TakePasses();
    out.image = std::move(render.Rgba().Image());
    return out;
}

}  // namespace c4dhost

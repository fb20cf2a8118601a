// Rendering services of the 3D host that a video post uses: render buffers, the volume data of a render
// thread (camera rays, geometry traces, surface data, polygon weights and UVW) and threads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "c4d/c4d_nodes.h"

class BaseObject;

// Render buffer types.
inline constexpr Int32 VPBUFFER_RGBA = 1;
inline constexpr Int32 VPBUFFER_POSTEFFECT = 111;

// Video-post stages (VideoPostStruct::vp).
inline constexpr Int32 VIDEOPOSTCALL_FRAMESEQUENCE = 1;
inline constexpr Int32 VIDEOPOSTCALL_FRAME = 2;
inline constexpr Int32 VIDEOPOSTCALL_RENDER = 4;
inline constexpr Int32 VIDEOPOSTCALL_INNER = 5;

// Render results.
inline constexpr Int32 RENDERRESULT_OK = 0;
inline constexpr Int32 RENDERRESULT_OUTOFMEMORY = 1;

// Ray-object kinds.
inline constexpr Int32 O_POLYGON = 2;
inline constexpr Int32 O_SPHERE = 3;

// Camera projections.
inline constexpr Int32 CAMERA_PERSPECTIVE = 0;
inline constexpr Int32 CAMERA_PARALLEL = 1;

struct Ray {
    Vector p;  // origin
    Vector v;  // direction, unit length
};

/// One renderable piece of geometry: points in world space and polygons, with the scene object it came
/// from (the polygon object of a cache, or the object itself).
struct RayObject {
    Int32 type = O_POLYGON;
    BaseObject* link = nullptr;
    const Vector* padr = nullptr;
    Int32 pcnt = 0;
    const CPolygon* vadr = nullptr;
    Int32 vcnt = 0;
};

/// Identifies a hit polygon; the empty hit has no object.
struct RayHitID {
    const RayObject* object = nullptr;
    Int32 polygon = -1;
    bool operator==(const RayHitID& o) const { return object == o.object && polygon == o.polygon; }
};

struct SurfaceIntersection {
    RayHitID hitid;
    Float dist = 0;
    Vector p;  // hit point in world space
    Vector n;  // geometric normal
};

/// What the renderer's shading tells about a hit surface.
struct SurfaceData {
    Vector col;
    Vector trans;  // transparency colour; (0, 0, 0) for opaque surfaces
    Vector refl;
};

/// Weights of the four polygon corners at a hit point; they add up to 1.
struct RayPolyWeight {
    Float wa = 0, wb = 0, wc = 0, wd = 0;
};

struct RayCamera {
    Int32 projection = CAMERA_PERSPECTIVE;
    BaseObject* link = nullptr;
};

class BaseThread {
  public:
    virtual ~BaseThread() = default;
    /// True when the work should stop.
    virtual Bool TestBreak() { return false; }
};

/// The renderer's view of one render thread.
class VolumeData : public BaseThread {
  public:
    virtual const RayCamera* GetRayCamera() const = 0;
    /// The ray through the pixel coordinates (x, y); integer coordinates are pixel centres.
    virtual void GetRay(Float x, Float y, Ray* ray) const = 0;
    /// The first hit along the ray within `maxdist`, skipping the polygon `last`; false when none.
    virtual Bool TraceGeometry(const Ray* ray, Float maxdist, const RayHitID& last,
                               SurfaceIntersection* si) const = 0;
    virtual void GetSurfaceData(SurfaceData* cd, Int32 calcIllumination, Bool calcShadow, Bool calcRefl,
                                Bool calcTrans, const Ray* ray, const SurfaceIntersection& si) const = 0;
    virtual void GetWeights(const RayHitID& hit, const Vector& p, RayPolyWeight* wgt) const = 0;
    /// UVW of a polygon of a ray object in the given UVW set (1 is the first); zero without UVW.
    virtual UVWStruct GetPolygonUVW(const RayObject* op, Int32 polygon, Int32 uvwSet) const = 0;
    virtual Int32 GetThreadCount() const = 0;
    virtual void StatusSetText(const String& text) = 0;
    virtual void StatusSetBar(Float progress) = 0;
    virtual void SkipRenderProcess() = 0;
};

class VPBuffer {
  public:
    virtual ~VPBuffer() = default;
    virtual Int32 GetBw() const = 0;
    virtual Int32 GetBh() const = 0;
    /// Writes `cnt` pixels of line y from x: 3 floats per pixel at depth 32, 3 bytes at depth 8.
    virtual Bool SetLine(Int32 x, Int32 y, Int32 cnt, const void* data, Int32 bitdepth, Bool dithering) = 0;
};

class Render {
  public:
    virtual ~Render() = default;
    /// Allocates a post-effect buffer; returns its ID, or a negative number on failure.
    virtual Int32 AllocateBufferFX(Int32 type, const String& name, Int32 bitdepth, Bool visible) = 0;
    virtual VPBuffer* GetBuffer(Int32 type, Int32 id) = 0;
    virtual VolumeData* GetInitialVolumeData(Int32 thread) = 0;
};

// Render flags of a video-post call.
inline constexpr Int32 RENDERFLAGS_EXTERNAL = 1;

struct VideoPostStruct {
    Int32 vp = 0;
    Bool open = false;
    Int32 renderFlags = 0;
    Render* render = nullptr;
    VolumeData* vd = nullptr;
    BaseDocument* doc = nullptr;
    BaseThread* thread = nullptr;
};

/// A thread of the host. Start runs Main on a new thread; Wait joins it; the destructor ends and joins.
class C4DThread : public BaseThread {
  public:
    C4DThread() = default;
    ~C4DThread() override;
    C4DThread(const C4DThread&) = delete;
    C4DThread& operator=(const C4DThread&) = delete;

    Bool Start();
    void End(Bool wait = true);
    void Wait();
    bool IsRunning() const { return m_thread.joinable(); }
    BaseThread* Get() { return this; }
    Bool TestBreak() override { return m_stop; }
    virtual Bool TestDBreak() { return false; }
    virtual void Main() = 0;
    virtual const char* GetThreadName() = 0;

  private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

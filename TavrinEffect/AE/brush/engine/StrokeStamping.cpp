// The stamping pass of the stroke rasterization handler: walks the handed-over samples segment by segment
// along the stroke's curve, spaces the stamps and composites each into the stroke raster.
#include <algorithm>
#include <cmath>

#include "brush/BrushCursorPicture.h"
#include "brush/StrokeRasterizationHandler.h"
#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_Matrix.h"
#include "foundation/OX_Transform2D.h"

namespace {

// Start value of the last stamped end point, far off any raster, so the first segment of a streak
// is not skipped by StampSegment's check for a repeated end point.
constexpr float kFarPosition = -1000000.0f;
// Radii up to these render on the calling thread: waking the pool costs tens of microseconds on an idle
// machine and milliseconds on a loaded one (a pass waits for its slowest worker). The round-tip lane draws a
// stamp of radius 256 in about half a millisecond alone; the generic renderer is some four times slower per
// pixel. Rows are independent: the result is the same bytes either way.
constexpr float kSingleThreadRadius = 32.0f;
constexpr float kSingleThreadRoundTipRadius = 256.0f;

// With one of these angle controls RasterizeRaw stops one sample earlier (n - 3 rather than n - 2)
// and may wait for more samples through MustWaitForSuccessor.
bool IsLookAheadControl(std::int32_t c) {
    return c == kControlVelocity || c == kControlInvertedVelocity || c == kControlDirection ||
           c == kControlInvertedDirection;
}

float Mod360(float a) {
    // std::fmod keeps the sign of a, so negative angles are shifted up: -30 gives 330, 720 gives
    // 0.
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

// The shorter way round from angle a to angle b at phase s.
float AngleAt(float a, float b, float s) {
    a = Mod360(a);
    const float d = Mod360(Mod360(b) - a);
    // The result is not wrapped. From a = 350 to b = 10, d is 20 and s = 0.5 gives 360. From 10 to
    // 350, d is 340, so it turns backwards and gives 0. A difference of exactly 180 turns
    // backwards.
    return d < 180.0f ? a + d * s : a - (360.0f - d) * s;
}

float Lerp(float a, float b, float s) {
    return a + (b - a) * s;
}

StrokeBounds GrownBox(float x0, float y0, float x1, float y1, float grow) {
    // The braces are in the order top, left, bottom, right, as in m_rasterBounds' {0, 0, height,
    // width}. int() truncates toward zero: x from 10 to 20 with grow 7 gives left 3 and right 27.
    return {int(std::min(y0, y1) - grow), int(std::min(x0, x1) - grow), int(std::max(y0, y1) + grow),
            int(std::max(x0, x1) + grow)};
}

bool Clip(StrokeBounds& r, const StrokeBounds& limit) {
    // Edges that only touch still count as overlap. On false r is left as it was, and on true it
    // is cut down to the part inside limit.
    if (r.maxX < limit.minX || r.minX > limit.maxX || r.maxY < limit.minY || r.minY > limit.maxY)
        return false;
    r.minX = std::max(r.minX, limit.minX);
    r.minY = std::max(r.minY, limit.minY);
    r.maxX = std::min(r.maxX, limit.maxX);
    r.maxY = std::min(r.maxY, limit.maxY);
    return true;
}

// Carries the row function through the pool's void* callback.
struct PoolRows {
    const RowRangeFunction* rows;
};

// Each pool task index draws exactly one row, [index, index + 1), and the other arguments are
// ignored.
void RunPoolRow(void* user, int, int index, int) {
    (*static_cast<PoolRows*>(user)->rows)(index, index + 1);
}

// Turns v by the angle whose cosine is c and sine is s. Passing -s turns it back.
OX_PointF Rotate(OX_PointF v, float c, float s) {
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace

RowDriver PoolRowDriver(OX_Multithread& pool) {
    return [&pool](int count, const RowRangeFunction& rows) {
        // user lives on this frame only, so this is correct only if SetTask is done with it when
        // it returns. The pool is captured by reference and must outlive the driver.
        PoolRows user{&rows};
        pool.SetTask(count, RunPoolRow, &user);
    };
}

/// One segment of the walk: from sample a to sample b, along a curve or a straight line.
struct StrokeRasterizationHandler::Segment {
    // a and b point into m_renderData->samples. b is the same sample as a when a has no successor
    // yet.
    const OX_PointerSampleData* a;
    const OX_PointerSampleData* b;
    bool curved = false;
    // Meaningful only when curved is set, and then At follows it instead of the straight line.
    Spline2D curve;
    // Arc length of the curve, or the straight distance from a to b, in raster pixels. WalkSegment
    // spaces the stamps by it.
    float length = 0;
    // How many stamps DrawStamp puts at each spaced position. It is at least the brush's minimum
    // count.
    std::int32_t stampsPerPosition = 1;
    // Keeps a's angle for every stamp of the segment instead of turning toward b's.
    bool holdAngle = false;
    // Repeats the previous stamp's radius, hardness, opacity and angle instead of interpolating.
    bool reuse = false;
    // Box of the segment grown by the radius and clipped to the raster.
    StrokeBounds rect;
    // s runs 0..1 from a to b.
    OX_PointF At(float s) const {
        if (curved) return curve.GetValueAtPhase(s);
        return {Lerp(a->x, b->x, s), Lerp(a->y, b->y, s)};
    }
};

namespace {

OX_Matrix3x3 StampMatrix(const StampRender& r) {
    OX_Matrix3x3 m;
    // Passes the stamp's half width and half height with the position, scale and angle.
    Transform_matrix3x3(r.x, r.y, r.scaleX, r.scaleY, r.angle, r.stamp->Width() * 0.5,
                        r.stamp->Height() * 0.5, 1.0, 1.0, &m);
    return m;
}

// The fast lane; false when nothing was drawn (off the raster, or flattened to nothing).
bool RenderRoundStamp(const StampRender& r, const OX_Matrix3x3& m, const RowDriver* rows) {
    TextureInfo& raster = *r.raster;
    RoundStampJob job;
    // A zero scale on either axis flattens the stamp, so it returns false before any preparation.
    if (r.scaleX == 0.0f || r.scaleY == 0.0f ||
        !PrepareRoundStamp(*r.roundTip, m, r.opacity, raster.Row(0), raster.RowPixels(), raster.Width(),
                           raster.Height(), job))
        return false;
    // The driver hands out rows counted from 0, and job.top moves them to raster rows.
    const RowRangeFunction draw = [&job](int first, int last) {
        DrawRoundStampRows(job, job.top + first, job.top + last);
    };
    // With a driver the rows are spread over the pool, and without one all rows from top to bottom
    // are drawn here in one call.
    if (rows)
        (*rows)(job.bottom - job.top, draw);
    else
        draw(0, job.bottom - job.top);
    return true;
}

}  // namespace

bool RenderStamp(const StampRender& r, const RowDriver* rows) {
    const OX_Matrix3x3 m = StampMatrix(r);
    if (UsesRoundTipLane(r.roundTip, r.radius)) return RenderRoundStamp(r, m, rows);
    // Scale of the stamp texture to the wanted radius: radius 8 on a 64-pixel-wide stamp gives
    // 0.25.
    const float sigma = r.radius / (r.stamp->Width() * 0.5f);
    const OX_GenericImageBuffer source = r.stamp->View();
    OX_GenericImageBuffer destination = r.raster->View();
    Transform2DInfo job;
    job.source = &source;
    job.destination = &destination;
    OXMatrixToAEMatrix3x3(m, job.matrix);
    job.opacity = r.opacity;
    job.mode = kTransform2DComposite;
    job.mipmap = r.mipmap;
    // Only small stamps read the mipmap. Radius 10 on a 128-wide stamp gives sigma 0.156 and reads
    // at that scale. Radius 10 on a 64-wide stamp gives 0.3125, which with radius 4 or more turns
    // the mipmap off (0).
    job.mipmapScale = (r.radius < 4 || sigma < 0.25f) ? sigma : 0.0f;
    // Supersampling grows as the stamp shrinks: 3 below radius 0.5, 2 below radius 2, and 0 from
    // radius 2 up.
    job.supersampling = r.radius < 0.5f ? 3 : (r.radius < 2 ? 2 : 0);
    // The rectangle covers the rotated footprint; a flattened-away stamp (zero scale) draws nothing.
    if (!Transform2DCoverRect(job)) return false;
    return rows ? OX_RenderTransform2D(job, *rows) : OX_RenderTransform2DSingleThread(job);
}

StrokeRasterizationHandler::StrokeRasterizationHandler(int workerCount, TextureMemory textureMemory)
    : m_viewToLayer([](OX_PointF p) { return p; }),
      m_clock([] { return double(OX_GetSystemTimeAsSecondsWithMiliseconds()); }),
      m_pool(true, true, workerCount),
      m_poolRows(PoolRowDriver(m_pool)),
      m_thread(*this) {
    m_textureMemory = textureMemory;
    m_brushInfo = TavrinRenderBrushInfo(textureMemory);
}

StrokeRasterizationHandler::~StrokeRasterizationHandler() {
    // The worker thread was given *this, so it is stopped before the members it may use are
    // destroyed.
    m_thread.Kill();
}

void StrokeRasterizationHandler::SetBrushParameters(const StrokeRasterizeBrushParams& params,
                                                    const TextureInfo* textureBrush) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params = params;
    // The brush info is rebuilt from scratch on every call. The round tip and the mipmap are taken
    // from the new stamp afterwards, so they must follow CreateBrush.
    m_brushInfo = TavrinRenderBrushInfo(m_textureMemory);
    m_brushInfo.CreateBrush(StampRequestFor(params, textureBrush), m_poolRows);
    m_roundTip = m_brushInfo.AsRoundTip();
    m_stampMipmap = std::make_unique<OX_Mipmap>(m_brushInfo.Stamp().View());
}

void StrokeRasterizationHandler::SetBuffers(TextureInfo* raster) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rasterBuffer = raster;
    // A null raster leaves all-zero bounds. The accumulated bounds and dirty flags are reset
    // because they referred to the old raster.
    m_rasterBounds = {0, 0, raster ? raster->Height() : 0, raster ? raster->Width() : 0};
    m_conversionBounds.Reset();
    m_mergeBounds.Reset();
    m_rasterDirty = m_rasterDirtyAlso = m_cloneDirty = false;
}

void StrokeRasterizationHandler::SetBrushKind(std::int32_t kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the clone kind with a raster keeps a clone buffer. Any other call drops it.
    if (kind != kBrushKindClone || !m_rasterBuffer) {
        m_cloneBuffer.reset();
        return;
    }
    // A buffer of the right size is kept with its pixels, and a different size gets a new one.
    if (!m_cloneBuffer || m_cloneBuffer->Width() != m_rasterBuffer->Width() ||
        m_cloneBuffer->Height() != m_rasterBuffer->Height())
        m_cloneBuffer =
            std::make_unique<TextureInfo>(m_textureMemory, m_rasterBuffer->Width(), m_rasterBuffer->Height());
}

void StrokeRasterizationHandler::BeginStroke(TavrinStrokeRenderData* renderData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_renderData = renderData;
    if (m_renderData) m_renderData->open = true;
    // The clone buffer keeps what the last clone stroke painted until a stroke opens: conversions read it
    // whole within the merge bounds.
    if (m_renderData && m_cloneBuffer) m_cloneBuffer->Clear();
    m_uiStroke.Clear();
    // m_active, like the open flag, follows whether render data was given. All idle, eraser and
    // intake state starts fresh for each stroke.
    m_active = renderData != nullptr;
    m_streakEraser = m_eraserChanged = m_penIdle = m_forceIdle = m_waitingForPenData = m_wakeSent = false;
    m_intakeFailure = StrokeIntakeFailure::kNone;
}

void StrokeRasterizationHandler::EndStroke() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock before the last Rasterize and cleared after it, so only that final
        // pass sees it. The lock is released across the call.
        m_forceIdle = true;
    }
    Rasterize();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_renderData) m_renderData->open = false;
    m_active = false;
    m_forceIdle = false;
    m_renderData = nullptr;
}

void StrokeRasterizationHandler::ClearAfterStroke() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Buffers are cleared only when the first change flag says the raster was changed.
    if (m_rasterChanged[0]) {
        if (m_cloneBuffer) m_cloneBuffer->Clear();
        // The raster is skipped when it is the clone buffer, which was just cleared.
        if (m_rasterBuffer && m_rasterBuffer != m_cloneBuffer.get()) m_rasterBuffer->Clear();
    }
    m_rasterChanged[0] = false;
    m_conversionBounds.Reset();
    m_mergeBounds.Reset();
}

void StrokeRasterizationHandler::CloseStroke() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Unlike EndStroke, this only marks the stroke closed and keeps the render data and the active
    // state.
    if (m_renderData) m_renderData->open = false;
}

bool StrokeRasterizationHandler::StrokeOpen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_renderData != nullptr && m_renderData->open;
}

void StrokeRasterizationHandler::SetRandomSeed(std::uint32_t seed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_random.Seed(seed);
}

void StrokeRasterizationHandler::SetViewToLayer(ViewToLayer mapping, OX_PointF viewOffset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_viewToLayer = std::move(mapping);
    m_viewOffset = viewOffset;
}

void StrokeRasterizationHandler::SetupNewStreakVars() {
    // Each streak (button down after button up) starts its spacing from zero, with no previous end
    // point and no stamps counted.
    m_carryDistance = 0;
    m_lastStampPosition = {kFarPosition, kFarPosition};
    m_stampCount = 0;
}

bool StrokeRasterizationHandler::MustWaitForSuccessor(std::int32_t start, std::int32_t last,
                                                      std::int32_t n) const {
    const std::vector<OX_PointerSampleData>& s = m_renderData->samples;
    // Waiting is considered only when start is within two samples of last and the pen is not idle.
    // With n = 5 and last = 2, start 1 qualifies.
    if (start < last - 2 || m_penIdle) return false;
    if (!s[start].buttonDown || (start + 1 < n && !s[start + 1].buttonDown)) return false;
    if (start + 2 < n && !s[start + 2].buttonDown) return false;
    // It waits only if every sample from start to the newest has the button down. A release means
    // no successor will come.
    for (std::int32_t k = start; k < n; ++k)
        if (!s[k].buttonDown) return false;
    return true;
}

void StrokeRasterizationHandler::RasterizeRaw() {
    if (!m_renderData || !m_rasterBuffer || m_brushInfo.Stamp().Empty()) return;
    const std::int32_t n = static_cast<std::int32_t>(m_renderData->samples.size());
    if (n == 0) return;
    const bool lookAhead = IsLookAheadControl(m_params.angleControl);
    // Trailing samples are held back until their successors arrive, unless the pen is idle. With n
    // = 10, last is 8, or 7 with a look-ahead control, and then it is raised to at least start.
    std::int32_t last = m_penIdle ? n - 1 : (n < 2 ? 0 : n - (lookAhead ? 3 : 2));
    const std::int32_t start = std::max(m_renderData->processed, 0);
    last = std::max({last, 0, start});
    // Streak state is reset only on the very first pass of a stroke, not when a pass resumes from
    // sample 0.
    if (start == 0 && !m_renderData->stampingStarted) SetupNewStreakVars();
    if (lookAhead && MustWaitForSuccessor(start, last, n)) return;
    if (!m_penIdle) {
        m_waitingForPenData = false;
        // A false from FilterFrom ends the pass before any stamp, leaving processed unchanged.
        if (!FilterFrom(start, n)) return;
    }
    DynamicsFactors factors;
    for (std::int32_t i = start; i <= last && i < n; ++i) {
        m_renderData->stampingStarted = true;
        // A button-up sample ends the streak, so the next pressed sample starts with fresh
        // spacing.
        if (!m_renderData->samples[i].buttonDown) {
            SetupNewStreakVars();
            continue;
        }
        // Under look-ahead, with fewer than two stamps so far, the last sample waits for more
        // data. processed stays at i so this segment is walked next pass.
        if (m_stampCount < 2 && i == last && lookAhead) {
            // Stopped here: the segments before i are done and must not be walked again.
            m_renderData->processed = i;
            return;
        }
        StampSegment(i, n, lookAhead, factors);
    }
    // The next pass resumes at the last walked sample, never past the newest one.
    m_renderData->processed = std::min(last + 1, n - 1);
}

bool StrokeRasterizationHandler::SegmentRect(const Segment& seg, StrokeBounds& rect) const {
    // The 2 extra pixels lie outside the radius on every side.
    const float grow = m_params.radius + 2;
    rect = GrownBox(seg.a->x, seg.a->y, seg.b->x, seg.b->y, grow);
    if (seg.curved) {
        // A curved segment also takes in its curve points, since the curve can leave the box of
        // its ends.
        rect.Grow(GrownBox(seg.curve.x1, seg.curve.y1, seg.curve.x2, seg.curve.y2, grow));
    }
    return Clip(rect, m_rasterBounds);
}

void StrokeRasterizationHandler::GrowBounds(const StrokeBounds& r) {
    m_renderData->GrowBounds(r);
    m_conversionBounds.Grow(r);
    // Merge bounds grow only while a clone buffer exists.
    if (m_cloneBuffer) m_mergeBounds.Grow(r);
}

void StrokeRasterizationHandler::StampSegment(std::int32_t i, std::int32_t n, bool lookAhead,
                                              DynamicsFactors& f) {
    const std::vector<OX_PointerSampleData>& s = m_renderData->samples;
    const OX_PointerSampleData& a = s[i];
    const OX_PointerSampleData& b = i + 1 < n ? s[i + 1] : a;
    // c is the sample after b, or b itself when there is none. That identity is what sets reuse
    // below.
    const OX_PointerSampleData& c = i + 2 < n ? s[i + 2] : b;
    // A segment ending where the last one ended is skipped, so repeated samples add no stamps.
    if (b.x == m_lastStampPosition.x && b.y == m_lastStampPosition.y) return;
    m_lastStampPosition = {b.x, b.y};
    Segment seg{&a, &b};
    // A sample whose successor has not come is a point: a curve from it to itself through its own
    // tangents would be a loop, stamped or not depending on whether the handler ran before the next
    // sample came.
    seg.curved = m_params.pathSmoothing != 0 && i + 1 < n && b.buttonDown;
    if (seg.curved) {
        const OX_PointF p1 = a.tangentsSet ? a.tangentOut : OX_PointF{a.x, a.y};
        const OX_PointF p2 = b.tangentsSet ? b.tangentIn : OX_PointF{b.x, b.y};
        seg.curve = Spline2D({a.x, a.y}, p1, p2, {b.x, b.y});
        seg.length = seg.curve.GetLength();
    } else {
        seg.length = std::hypot(b.x - a.x, b.y - a.y);
    }
    if (!SegmentRect(seg, seg.rect)) return;
    GrowBounds(seg.rect);
    // Half the raster's diagonal, used to normalize velocity: 1920 by 1080 gives about 1101.
    const float norm = 0.5f * std::hypot(float(m_rasterBounds.maxX), float(m_rasterBounds.maxY));
    // The dynamics of a are drawn before those of b. With a fixed seed, this order keeps strokes
    // repeatable.
    const StampDynamics da = ProcessPointDynamics(m_params, a, b, m_stampCount, norm, f, m_random);
    const StampDynamics db = ProcessPointDynamics(m_params, b, c, m_stampCount, norm, f, m_random);
    // Gives a factor from 1 down to 1 - countJitter/100: with countJitter 50 and a draw of 500,
    // 0.75.
    const float jitter = float(m_random.Next() % 1001) / -1000.0f * m_params.countJitter * 0.01f + 1.0f;
    seg.stampsPerPosition =
        std::max(int(std::floor(jitter * f.count * m_params.count)), m_params.minimumCount);
    const float dx = b.x - a.x, dy = b.y - a.y;
    // Segments shorter than about 1.73 pixels (squared length below 3) keep a's angle, since their
    // direction is unreliable.
    seg.holdAngle = lookAhead && dx * dx + dy * dy < 3;
    // The last segment of the data, after two stamps, repeats the previous stamp's values.
    seg.reuse = lookAhead && &c == &b && m_stampCount >= 2;
    WalkSegment(seg, da, db, f);
}

void StrokeRasterizationHandler::WalkSegment(Segment& seg, const StampDynamics& da, const StampDynamics& db,
                                             const DynamicsFactors& f) {
    // The floor keeps the step positive when spacing or radius is 0, so the loop always ends.
    const float minStep = m_params.radius < 1.5f ? 0.1f : 1.0f;
    const float length = seg.length;
    // m_carryDistance is how far past the end of the previous segment the next stamp was due.
    float t = m_carryDistance;
    for (;;) {
        const float s = length != 0 ? t / length : 0.0f;
        // A stamp at exactly s = 1 is drawn. Example: length 30, carry 5 and step 12.5 give stamps
        // at 5, 17.5 and 30, and a carry of 12.5.
        if (s > 1) break;
        StampDynamics v = m_lastStampValues;
        if (!seg.reuse) {
            v.radius = Lerp(da.radius, db.radius, s);
            v.hardnessRadius = Lerp(da.hardnessRadius, db.hardnessRadius, s);
            v.opacity = Lerp(da.opacity, db.opacity, s);
            v.angle = seg.holdAngle ? da.angle : AngleAt(da.angle, db.angle, s);
        }
        m_lastStampValues = v;
        const OX_PointF p = seg.At(s);
        for (std::int32_t k = 0; k < seg.stampsPerPosition; ++k) DrawStamp(p, v, seg, f);
        t += std::max(v.radius * m_params.spacing * 0.05f, minStep);
        // A zero-length segment gets one position at a, and its whole step is carried on.
        if (length == 0) break;
    }
    // When the carry already exceeds the length, nothing is drawn and the carry shrinks by the
    // length.
    m_carryDistance = t - length;
}

OX_PointF StrokeRasterizationHandler::Scatter(OX_PointF p, OX_PointF a, float q) {
    // The frame's x axis points from a to p. When p equals a, atan2 gives 0 and the axes are the
    // raster's.
    const float phi = std::atan2(p.y - a.y, p.x - a.x);
    const float c = std::cos(phi), s = std::sin(phi);
    OX_PointF uv = Rotate({p.x - a.x, p.y - a.y}, c, -s);
    auto draw = [&](float percent) {
        // Offset within ±percent/100 × radius × q: percent 50, radius 20 and q 1 allow ±10 pixels.
        return (float(m_random.Next() % 1001) / 1000.0f - 0.5f) * (percent * 0.01f * 2) * m_params.radius * q;
    };
    if (m_params.scatterAlong > 0) uv.x += draw(m_params.scatterAlong);
    if (m_params.scatterAcross > 0) uv.y += draw(m_params.scatterAcross);
    const OX_PointF back = Rotate(uv, c, s);
    return {a.x + back.x, a.y + back.y};
}

void StrokeRasterizationHandler::DrawStamp(OX_PointF p, const StampDynamics& v, const Segment& seg,
                                           const DynamicsFactors& f) {
    // Counted before drawing, so stamps that land off the raster still count for dynamics and
    // look-ahead.
    ++m_stampCount;
    if (m_params.scatterAcross > 0 || m_params.scatterAlong > 0) {
        p = Scatter(p, {seg.a->x, seg.a->y}, f.scatter);
        // The scattered spot may leave the segment's box, so the bounds take in a box of the
        // radius around it as well.
        StrokeBounds rect = GrownBox(p.x, p.y, p.x, p.y, m_params.radius + 2);
        rect.Grow(seg.rect);
        if (Clip(rect, m_rasterBounds)) GrowBounds(rect);
    }
    const TextureInfo& stamp = m_brushInfo.Stamp();
    const float sigma = v.radius / (stamp.Width() * 0.5f);
    float sx = sigma, sy = sigma;
    auto roundness = [&] {
        // Draws k in 1..1000, giving 1 - k/1000 × jitter/100. With jitter 100 and k = 1000 the
        // axis flattens to 0.
        return (float(m_random.Next() % 1000 + 1) / -1000.0f * m_params.roundnessJitter * 0.01f + 1) *
               f.roundness * sigma;
    };
    // Random draws happen in a fixed order: height, width, then the flips, so a seed always gives
    // the same stroke.
    if (m_params.roundnessJitter > 0) sy = roundness();
    if (m_params.roundnessBothAxes) sx = roundness();
    if (m_params.flipX) sx = -sx;
    if (m_params.flipY) sy = -sy;
    // Each jittered flip mirrors the axis on an even draw, about half the time.
    if (m_params.flipXJitter && m_random.Next() % 2 == 0) sx = -sx;
    if (m_params.flipYJitter && m_random.Next() % 2 == 0) sy = -sy;
    // The observer sees the values before rendering, whether or not the stamp lands.
    if (m_observer) m_observer({p.x, p.y, v.radius, v.angle, v.opacity, sx, sy});
    const RoundTip* tip = m_roundTip ? &*m_roundTip : nullptr;
    const StampRender job{&stamp,
                          m_stampMipmap.get(),
                          m_rasterBuffer,
                          p.x,
                          p.y,
                          v.radius,
                          v.angle,
                          sx,
                          sy,
                          m_params.alpha * v.opacity,
                          tip};
    const float alone = UsesRoundTipLane(tip, v.radius) ? kSingleThreadRoundTipRadius : kSingleThreadRadius;
    // Stamps up to the lane's radius are drawn on this thread, and larger ones on the pool.
    const bool drawn = RenderStamp(job, v.radius <= alone ? nullptr : &m_poolRows);
    // Only a drawn stamp marks the raster, and the clone buffer when there is one, as dirty.
    if (!drawn) return;
    m_rasterDirty = m_rasterDirtyAlso = true;
    if (m_cloneBuffer) m_cloneDirty = true;
}

// Data contract: PF_PixelFloat pixels (alpha, red, green, blue), straight colour, 0..1. Sample positions are
// the destination pixels' integer coordinates mapped through the inverse matrix.
#include "foundation/OX_Transform2D.h"

#include <algorithm>
#include <cmath>

#include "foundation/OX_Matrix.h"

namespace {

struct SourcePoint {
    double x;
    double y;
    double w;
};

SourcePoint MapRow(const PF_FloatMatrix& m, double x, double y) {
    return {x * m.mat[0][0] + y * m.mat[1][0] + m.mat[2][0], x * m.mat[0][1] + y * m.mat[1][1] + m.mat[2][1],
            x * m.mat[0][2] + y * m.mat[1][2] + m.mat[2][2]};
}

// The source position of destination point (x, y); the weight divides only when it is neither 1 nor 0.
SourcePoint MapToSource(const PF_FloatMatrix& inverse, double x, double y) {
    SourcePoint p = MapRow(inverse, x, y);
    if (p.w != 1.0 && p.w != 0.0) {
        p.x /= p.w;
        p.y /= p.w;
    }
    return p;
}

inline void SampleSource(const OX_GenericImageBuffer& source, double x, double y,
                         const PF_FloatMatrix& inverse, const OX_Mipmap* mipmap, float scale,
                         PF_PixelFloat& out) {
    const SourcePoint p = MapToSource(inverse, x, y);
    if (!(p.x > -1.0 && p.y > -1.0 && p.x < source.Width() && p.y < source.Height())) {
        out.alpha = 0.0f;
        return;
    }
    if (mipmap != nullptr && scale != 0.0f) {
        mipmap->Get(static_cast<float>(p.x), static_cast<float>(p.y), scale, out);
    } else {
        source.GetSubpixel(static_cast<float>(p.x), static_cast<float>(p.y), out);
    }
}

// Samples the job's source at destination position (x, y); false when nothing lands there.
inline bool SampleAt(const Transform2DInfo& job, double x, double y, PF_PixelFloat& out) {
    SampleSource(*job.source, x, y, job.matrix, job.mipmap, job.mipmapScale, out);
    return out.alpha != 0.0f;
}

// n x n samples from the pixel's corner; colour is the mean of the samples that hit, alpha the mean of all.
bool Supersample(const Transform2DInfo& job, int x, int y, PF_PixelFloat& out) {
    const int n = 1 << std::min(job.supersampling, kMaxSupersampling);
    const double step = 1.0 / n;
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int hits = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            PF_PixelFloat s;
            if (!SampleAt(job, x + i * step, y + j * step, s)) continue;
            sum[0] += s.alpha;
            sum[1] += s.red;
            sum[2] += s.green;
            sum[3] += s.blue;
            ++hits;
        }
    }
    if (hits == 0) return false;
    out = {sum[0] / static_cast<float>(n * n), sum[1] / hits, sum[2] / hits, sum[3] / hits};
    return out.alpha != 0.0f;
}

template <class Apply>
void DrawRow(const Transform2DInfo& job, int y, int first, int last, Apply apply) {
    PF_PixelFloat* row = job.destination->GetPixelAddress(0, y);
    const bool supersampled = job.supersampling > 0;
    for (int x = first; x < last; ++x) {
        PF_PixelFloat sample;
        const bool hit = supersampled ? Supersample(job, x, y, sample) : SampleAt(job, x, y, sample);
        if (hit) apply(row[x], sample, sample.alpha * job.opacity);
    }
}

int ClampToInt(double v, int low, int high) {
    if (!(v > low)) return low;
    return v < high ? static_cast<int>(v) : high;
}

struct Bounds {
    double minX, minY, maxX, maxY;
};

// Where the forward matrix takes the source's footprint, which reaches one pixel beyond its edges (where
// samples fade out). False when a corner lies at or behind the projection's horizon: no finite bound.
bool FootprintBounds(const PF_FloatMatrix& forward, int sourceWidth, int sourceHeight, Bounds& out) {
    const double corners[4][2] = {{-1.0, -1.0},
                                  {static_cast<double>(sourceWidth), -1.0},
                                  {-1.0, static_cast<double>(sourceHeight)},
                                  {static_cast<double>(sourceWidth), static_cast<double>(sourceHeight)}};
    out = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& corner : corners) {
        const SourcePoint p = MapRow(forward, corner[0], corner[1]);
        const double x = p.x / p.w;
        const double y = p.y / p.w;
        if (!(p.w > 0.0) || !std::isfinite(x) || !std::isfinite(y)) return false;
        out = {std::min(out.minX, x), std::min(out.minY, y), std::max(out.maxX, x), std::max(out.maxY, y)};
    }
    return true;
}

bool UsesMipmap(const Transform2DInfo& job) {
    return job.mipmap != nullptr && job.mipmapScale != 0.0f;
}

}  // namespace

void Transform2DPixel(const OX_GenericImageBuffer& source, double x, double y, const PF_FloatMatrix& inverse,
                      const OX_Mipmap* mipmap, float scale, PF_PixelFloat& out) {
    SampleSource(source, x, y, inverse, mipmap, scale, out);
}

bool PrepareTransform2D(Transform2DInfo& job) {
    if (job.source == nullptr || job.destination == nullptr) return false;
    // Only float pixels can be read or written here: an 8- or 16-bit world would be misread.
    if (!job.source->IsFloat() || !job.destination->IsFloat()) return false;
    if (UsesMipmap(job) && !job.mipmap->Base().IsFloat()) return false;
    PF_FloatMatrix inverse;
    if (!InverseMatrix3x3(job.matrix, inverse)) return false;
    job.matrix = inverse;
    return true;
}

int Transform2DLine(void* jobPointer, int threadIndex, int line, int lineCount) {
    const Transform2DInfo& job = *static_cast<const Transform2DInfo*>(jobPointer);
    const int y = job.top + line;
    if (y < 0 || y >= job.destination->Height()) return 0;
    const int first = std::max(job.left, 0);
    const int last = std::min(job.right, job.destination->Width());
    switch (job.mode) {
        case kTransform2DComposite:
            DrawRow(job, y, first, last, [](PF_PixelFloat& dest, const PF_PixelFloat& sample, float s) {
                CompositeOverStraight(dest, sample, s);
            });
            break;
        case kTransform2DErase:
            DrawRow(job, y, first, last,
                    [](PF_PixelFloat& dest, const PF_PixelFloat&, float s) { EraseStraight(dest, s); });
            break;
        default:
            break;
    }
    return 0;
}

void Transform2DLineRaw(void* job, int threadIndex, int line, int lineCount) {
    Transform2DLine(job, threadIndex, line, lineCount);
}

bool OX_RenderTransform2D(Transform2DInfo& job, const RowDriver& rows) {
    if (!PrepareTransform2D(job)) return false;
    const int count = job.bottom - job.top;
    rows(count, [&job, count](int first, int last) {
        for (int line = first; line < last; ++line) Transform2DLineRaw(&job, 0, line, count);
    });
    return true;
}

bool OX_RenderTransform2D(Transform2DInfo& job) {
    return OX_RenderTransform2D(job, TemporaryThreadsRowDriver());
}

bool OX_RenderTransform2DSingleThread(Transform2DInfo& job) {
    return OX_RenderTransform2D(job, RunRowsOnCallingThread);
}

bool Transform2DCoverRect(Transform2DInfo& job) {
    if (job.source == nullptr || job.destination == nullptr) return false;
    const int width = job.destination->Width();
    const int height = job.destination->Height();
    Bounds bounds;
    if (!FootprintBounds(job.matrix, job.source->Width(), job.source->Height(), bounds)) {
        bounds = {0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    }
    // One pixel of margin each way: a pixel samples from its corner up to the next pixel.
    job.left = ClampToInt(std::floor(bounds.minX) - 1.0, 0, width);
    job.top = ClampToInt(std::floor(bounds.minY) - 1.0, 0, height);
    job.right = std::max(job.left, ClampToInt(std::ceil(bounds.maxX) + 1.0, 0, width));
    job.bottom = std::max(job.top, ClampToInt(std::ceil(bounds.maxY) + 1.0, 0, height));
    return job.right > job.left && job.bottom > job.top;
}

// Border polygons: around a painted cell whose quad is incomplete, missing neighbours are synthesised by
// interpolating or extrapolating the present ones, and fan triangles close the border of the paint.
#include <algorithm>
#include <cmath>
#include <deque>

#include "glimmet/TavrinMesh.h"

using tavrin::TavrinGlimmetSampleData;

namespace {

bool IsLive(const TavrinGlimmetSampleData& s) {
    return s.strength != 0.0f && s.alpha != 0.0f;
}

float Clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

float* Colour(TavrinGlimmetSampleData& s) {
    return &s.red;
}
const float* Colour(const TavrinGlimmetSampleData& s) {
    return &s.red;
}
float* Position(TavrinGlimmetSampleData& s) {
    return &s.refX;
}
const float* Position(const TavrinGlimmetSampleData& s) {
    return &s.refX;
}

// The two neighbours of each fan triangle, as (column, row) of the 3 x 3 neighbourhood, by mask bit.
struct FanTriangle {
    TAVRIN_POLYGON_BIT_MASK bit;
    int firstColumn, firstRow, secondColumn, secondRow;
};
constexpr FanTriangle kFanTriangles[] = {
    {0x001, 0, 0, 1, 0}, {0x002, 1, 0, 2, 0}, {0x004, 2, 0, 2, 1}, {0x008, 2, 1, 2, 2},
    {0x010, 2, 2, 1, 2}, {0x020, 1, 2, 0, 2}, {0x040, 0, 2, 0, 1}, {0x080, 0, 1, 0, 0},
    {0x100, 1, 0, 2, 1}, {0x200, 2, 1, 1, 2}, {0x400, 1, 2, 0, 1}, {0x800, 0, 1, 1, 0},
};

}  // namespace

float ExtrapolateClamped(float a, float b, float t) {
    return Clamp01(ExtrapolateUnclamped(a, b, t));
}
float ExtrapolateUnclamped(float a, float b, float t) {
    return b + (b - a) * t;
}

bool InterpolateSamples(TavrinGlimmetSampleData& out, const TextureMapPoint& pa, const TextureMapPoint& pb) {
    if (pa.sample == nullptr || pb.sample == nullptr) return false;
    const TavrinGlimmetSampleData& a = *pa.sample;
    const TavrinGlimmetSampleData& b = *pb.sample;
    const bool aLive = IsLive(a), bLive = IsLive(b);
    if (aLive && bLive) {
        for (int i = 0; i < 4; ++i) Colour(out)[i] = (Colour(a)[i] + Colour(b)[i]) * 0.5f;
        out.strength = (a.strength + b.strength) * 0.5f;
    } else if (aLive || bLive) {
        const TavrinGlimmetSampleData& live = aLive ? a : b;
        std::copy(Colour(live), Colour(live) + 4, Colour(out));
        out.strength = live.strength * 0.5f;
    } else {
        out.alpha = 0.0f;
        out.strength = 0.0f;
    }
    for (int i = 0; i < 4; ++i) Position(out)[i] = (Position(a)[i] + Position(b)[i]) * 0.5f;
    out.radius = (a.radius + b.radius) * 0.5f;
    out.radiusSquared = out.radius * out.radius;
    return true;
}

void ExtrapolateSamples(TavrinGlimmetSampleData& out, const TavrinGlimmetSampleData& a,
                        const TavrinGlimmetSampleData& b, float t) {
    const bool aLive = IsLive(a), bLive = IsLive(b);
    if (aLive && bLive) {
        for (int i = 0; i < 4; ++i)
            Colour(out)[i] = Clamp01(Colour(a)[i] + t * (Colour(a)[i] - Colour(b)[i]));
        out.strength = Clamp01(a.strength + t * (a.strength - b.strength));
    } else if (aLive) {
        std::copy(Colour(a), Colour(a) + 4, Colour(out));
        out.strength = Clamp01(a.strength * t + a.strength);
    } else if (bLive) {
        std::copy(Colour(b), Colour(b) + 4, Colour(out));
        out.strength = Clamp01((0.0f - a.strength) * t);
    } else {
        out.alpha = 0.0f;
        out.strength = 0.0f;
    }
    for (int i = 0; i < 4; ++i)
        Position(out)[i] = Clamp01(Position(a)[i] + t * (Position(a)[i] - Position(b)[i]));
    // A radius shrinking towards the border may reach 0 or below: a vertex of no radius cannot be reached
    // and one of negative radius would make distances negative, so it keeps half the radius it grows from.
    const float radius = a.radius + t * (a.radius - b.radius);
    const float floor = 0.5f * std::fabs(a.radius);
    out.radius = radius > floor ? radius : floor;
    out.radiusSquared = out.radius * out.radius;
}

bool ExtrapolateSamples(TavrinGlimmetSampleData& out, const TextureMapPoint& a, const TextureMapPoint& b,
                        float t) {
    if (a.sample == nullptr || b.sample == nullptr) return false;
    ExtrapolateSamples(out, *a.sample, *b.sample, t);
    return true;
}

void TavrinMesh::CreatePolygonsDerelict(int32_t column, int32_t row, std::vector<DX_Polygon>& polygons,
                                        TAVRIN_POLYGON_BIT_MASK mask) {
    const TextureMapPoint centre = Cell(column, row);
    if (centre.sample == nullptr || centre.sample->strength == 0.0f) return;
    TextureMapPoint around[3][3];  // [column][row]
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // A neighbour across a cut of the reference coordinates stays out: it is synthesised near
            // the centre instead, as at the paint's border.
            const TextureMapPoint n = Cell(column + j - 1, row + i - 1);
            if (CellsJoin(centre, n)) around[j][i] = n;
        }
    }
    std::deque<TavrinGlimmetSampleData> synthesised;  // lives for this call; only the vertices stay
    TavrinGlimmetSampleData work = *centre.sample;
    auto filled = [&around](int j, int i) { return around[j][i].sample != nullptr; };
    for (bool progress = true; progress;) {
        progress = false;
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                if ((j == 1 && i == 1) || filled(j, i)) continue;
                bool made = false;
                if (filled(2 - j, 2 - i)) {
                    made = ExtrapolateSamples(work, around[1][1], around[2 - j][2 - i], 1.0f);
                } else if (j == 1) {
                    made = InterpolateSamples(work, around[0][i], around[2][i]);
                } else if (i == 1) {
                    made = InterpolateSamples(work, around[j][0], around[j][2]);
                } else if (filled(j, 1) && filled(j, 2 - i)) {
                    made = ExtrapolateSamples(work, around[j][1], around[j][2 - i], 1.0f);
                } else if (filled(1, i) && filled(2 - j, i)) {
                    made = ExtrapolateSamples(work, around[1][i], around[2 - j][i], 1.0f);
                } else {
                    // The corner lies beyond the midpoint of its two edge neighbours, seen from the centre.
                    TavrinGlimmetSampleData midpoint = *centre.sample;
                    if (InterpolateSamples(midpoint, around[1][i], around[j][1])) {
                        synthesised.push_back(midpoint);
                        const TextureMapPoint m{&synthesised.back(), 0};
                        made = ExtrapolateSamples(work, m, around[1][1], 1.0f);
                    }
                }
                if (!made) continue;
                synthesised.push_back(work);
                around[j][i] = {&synthesised.back(), CreateVertexForSample(work)};
                progress = true;
            }
        }
    }
    for (const FanTriangle& fan : kFanTriangles) {
        if (!(mask & fan.bit)) continue;
        const TextureMapPoint& first = around[fan.firstColumn][fan.firstRow];
        const TextureMapPoint& second = around[fan.secondColumn][fan.secondRow];
        if (first.sample && second.sample)
            polygons.emplace_back(m_vertices.data(), centre.vertex, first.vertex, second.vertex);
    }
}

// The glimmet per-pixel work without lookups: the samples of one pixel composited (stage 1), the gather
// (stage 2), edge smoothing and conversion (stage 3) and the key-out of pass pixels.
#include "GlimmetStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "PixelIO.h"
#include "tests/render/GlimmetStage1RowBuffers.h"

namespace {

using namespace tavrin;

TavrinGlimmetSampleData Sample(int32_t op, float alpha, float strength, float distance, float r = 0.2f,
                               float g = 0.4f, float b = 0.6f) {
    TavrinGlimmetSampleData s;
    s.operation = op, s.alpha = alpha, s.strength = strength, s.distance = distance;
    s.red = r, s.green = g, s.blue = b;
    return s;
}

struct PixelCase {
    const char* name;
    std::vector<TavrinGlimmetSampleData> samples;
    PF_PixelFloat source;
    bool compositeOverInput;
    bool hit;
    PF_PixelFloat expected;  ///< alpha, red, green, blue
};

TEST(GlimmetPixelTest, SamplesCompositeInOrder) {
    const PF_PixelFloat opaque{1, 0.9f, 0.8f, 0.7f}, marker{0.25f, 0.25f, 0.25f, 0.25f};
    const PixelCase cases[] = {
        {"erase A 1, W 0.5 over an opaque base",
         {Sample(2, 1, 1, 0.5f)},
         opaque,
         true,
         true,
         {0.5f, 0.9f, 0.8f, 0.7f}},
        {"each sample composites over the last one's result: two erases of W 0.5",
         {Sample(2, 1, 1, 0.5f), Sample(2, 1, 1, 0.5f)},
         opaque,
         true,
         true,
         {0.25f, 0.9f, 0.8f, 0.7f}},
        {"draw never exceeds the source alpha",
         {Sample(1, 1, 1, 0)},
         {0.4f, 0, 0, 0},
         true,
         true,
         {0.4f, 0.2f, 0.4f, 0.6f}},
        {"restore without composite is an erase: transparent",
         {Sample(3, 1, 1, 0)},
         opaque,
         false,
         true,
         {0, 0, 0, 0}},
        {"first draw without composite",
         {Sample(1, 0.5f, 0.8f, 0.5f)},
         {0.5f, 0, 0, 0},
         false,
         true,
         {0.1f, 0.2f, 0.4f, 0.6f}},
        {"without composite, a second draw composites over the first",
         {Sample(1, 1, 1, 0.5f), Sample(1, 1, 1, 0.5f, 0.8f, 0.6f, 0.4f)},
         opaque,
         false,
         true,
         {0.75f, 0.6f, 0.53333336f, 0.46666667f}},
        {"without composite, an erase after a draw scales the draw",
         {Sample(1, 1, 1, 0.5f), Sample(2, 1, 1, 0.5f)},
         opaque,
         false,
         true,
         {0.25f, 0.2f, 0.4f, 0.6f}},
        {"operation 9 draws like 1", {Sample(9, 1, 1, 0)}, opaque, true, true, {1, 0.2f, 0.4f, 0.6f}},
        {"restore brings the source back over a draw",
         {Sample(1, 1, 1, 0), Sample(4, 1, 1, 0)},
         opaque,
         true,
         true,
         opaque},
        {"no strength: nothing", {Sample(1, 1, 0, 0)}, opaque, true, false, marker},
        {"no alpha: nothing", {Sample(1, 0, 1, 0)}, opaque, true, false, marker},
        {"alpha and weight whose product underflows to 0 still hit: the base as it was",
         {Sample(1, 1e-30f, 1e-30f, 0)},
         opaque,
         true,
         true,
         opaque},
        {"an unknown operation writes nothing and hits nothing",
         {Sample(5, 1, 1, 0)},
         opaque,
         true,
         false,
         marker},
        {"an unknown operation between two leaves the first",
         {Sample(1, 1, 1, 0), Sample(7, 1, 1, 0)},
         opaque,
         true,
         true,
         {1, 0.2f, 0.4f, 0.6f}},
    };
    for (const PixelCase& c : cases) {
        std::vector<const TavrinGlimmetSampleData*> list;
        for (const auto& s : c.samples) list.push_back(&s);
        GlimmetPixelRecord record;
        record.result = marker;
        RenderGlimmetPixel(list, c.source, c.compositeOverInput, record);
        EXPECT_EQ(record.hit != 0, c.hit) << c.name;
        EXPECT_NEAR(record.result.alpha, c.expected.alpha, 1e-6) << c.name;
        EXPECT_NEAR(record.result.red, c.expected.red, 1e-6) << c.name;
        EXPECT_NEAR(record.result.green, c.expected.green, 1e-6) << c.name;
        EXPECT_NEAR(record.result.blue, c.expected.blue, 1e-6) << c.name;
    }
}

// A record kept from an earlier pixel or frame starts over in the composite: the first sample composites over
// the source, not over the result left in the record.
TEST(GlimmetPixelTest, ARecordLeftHitStartsOverFromTheSource) {
    const TavrinGlimmetSampleData erase = Sample(2, 1, 1, 0.5f);
    const TavrinGlimmetSampleData* list[] = {&erase};
    GlimmetPixelRecord record;
    record.hit = 1, record.result = {0.25f, 0.25f, 0.25f, 0.25f};
    RenderGlimmetPixel(list, PF_PixelFloat{1, 0.9f, 0.8f, 0.7f}, true, record);
    EXPECT_EQ(record.hit, 1);
    EXPECT_EQ(record.result.alpha, 0.5f);
    EXPECT_EQ(record.result.red, 0.9f);
    GlimmetPixelRecord untouched;
    untouched.hit = 1;
    RenderGlimmetPixel({}, PF_PixelFloat{1, 0.9f, 0.8f, 0.7f}, true, untouched);
    EXPECT_EQ(untouched.hit, 0) << "no sample: not hit";
}

// Records are kept from render to render: stage 1 starts each one over, so a pixel an earlier frame painted
// is, where no sample is found now, neither hit nor taken by stage 2; so is a pixel not looked up at all (no
// source, or an empty pass pixel).
TEST(GlimmetStage1Test, ARecordLeftByAnEarlierFrameStartsOver) {
    const PF_PixelFloat source[4] = {
        {1, 0.5f, 0.5f, 0.5f}, {1, 0.5f, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {1, 0.5f, 0.5f, 0.5f}};
    const PF_PixelFloat uv[4] = {
        {1, 0.25f, 0.25f, 0.5f}, {1, 0.75f, 0.25f, 0.5f}, {1, 0.5f, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}};
    PF_PixelFloat destination[4];
    GlimmetPixelRecord records[4];
    for (GlimmetPixelRecord& r : records) r.hit = r.stage2Written = 1, r.result = {1, 1, 0, 0};
    GlimmetStage1Row row;
    row.source = source, row.depth = 3, row.destination = destination;
    row.uv[1] = uv, row.records = records, row.width = 4, row.compositeOverInput = false;
    GlimmetStage1RowRender(row, [](const GlimmetQuery&, GlimmetPixelComposite&) {});
    for (const GlimmetPixelRecord& r : records) {
        EXPECT_EQ(r.hit, 0);
        EXPECT_EQ(r.stage2Written, 0);
    }
    EXPECT_EQ(destination[0].alpha, 0.0f) << "nothing painted on transparent";
}

// Each pixel's search radius is the distance to its nearest usable neighbour in the pass (diagonals at half
// the squared distance); unusable neighbours (empty, or NaN or infinite in any channel), those beyond the
// row's ends and those of a missing row above or below do not count, and a pixel without any usable neighbour
// asks with radius 0. With an ID pass only neighbours of the pixel's own object count (an ID pixel of no
// alpha names none).
TEST(GlimmetStage1Test, TheSearchRadiusComesFromTheUsableNeighboursOnly) {
    constexpr int kWidth = 134;  // the pass is read in runs of 64 columns: the neighbours across two joins
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<PF_PixelFloat> uv[3], id[3];
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < kWidth; ++x) {
            uv[r].push_back(
                {1, 0.1f * float(x) + 0.013f * float(r * r), 0.07f * float(r) + 0.002f * float(x * x), 0.5f});
            id[r].push_back({1, float((x + r * r) % 3 == 0), 0.25f, 0});  // two objects
        }
    uv[0][2].alpha = 0, uv[2][4].red = nan, uv[1][3].alpha = 0;  // unusable: empty, not finite, the centre's
    uv[0][5] = {0, 0, 0, 0};
    uv[0][64].alpha = 0, uv[2][63].green = nan, uv[0][127].alpha = 0;
    const float inf = std::numeric_limits<float>::infinity();  // infinities, in every channel
    uv[0][66].alpha = inf, uv[1][67].blue = -inf, uv[2][68].red = inf, uv[1][100].green = inf;
    const auto usable = [](const PF_PixelFloat& p) {
        return p.alpha != 0 && std::isfinite(p.alpha) && std::isfinite(p.red) && std::isfinite(p.green) &&
               std::isfinite(p.blue);
    };
    id[2][1].alpha = 0;
    const std::vector<PF_PixelFloat> source(kWidth, PF_PixelFloat{1, 1, 1, 1});
    const auto sameObject = [&](bool withId, int r, int nx, int x) {
        const PF_PixelFloat &n = id[r][size_t(nx)], &c = id[1][size_t(x)];
        return !withId || (n.alpha != 0 && n.red == c.red && n.green == c.green && n.blue == c.blue);
    };
    for (const int missingRow : {-1, 0, 2})
        for (const bool withId : {false, true}) {
            const bool withRowBelow = missingRow != 2, withRowAbove = missingRow != 0;
            PF_PixelFloat destination[kWidth];
            GlimmetPixelRecord records[kWidth];
            GlimmetStage1Row row;
            row.source = source.data(), row.depth = 3, row.destination = destination, row.records = records;
            row.uv[0] = withRowAbove ? uv[0].data() : nullptr, row.uv[1] = uv[1].data(),
            row.uv[2] = withRowBelow ? uv[2].data() : nullptr;
            if (withId) row.id[0] = id[0].data(), row.id[1] = id[1].data(), row.id[2] = id[2].data();
            row.width = kWidth;
            std::vector<float> radii(kWidth, -1.0f);
            GlimmetStage1RowRender(row, [&](const GlimmetQuery& q, GlimmetPixelComposite&) {
                const int x = int(std::lround((q.u - 0.013f) / 0.1f));
                radii[size_t(x)] = q.radius;
            });
            for (int x = 0; x < kWidth; ++x) {
                double shortest = -1;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        if ((dx == 0 && dy == 0) || nx < 0 || nx >= kWidth || (dy == 1 && !withRowBelow) ||
                            (dy == -1 && !withRowAbove))
                            continue;
                        const PF_PixelFloat& n = uv[dy + 1][size_t(nx)];
                        if (!usable(n) || !sameObject(withId, dy + 1, nx, x)) continue;
                        const PF_PixelFloat& c = uv[1][size_t(x)];
                        const double du = double(n.red) - c.red, dv = double(n.green) - c.green,
                                     dw = double(n.blue) - c.blue;
                        const double d = (du * du + dv * dv + dw * dw) * (dx != 0 && dy != 0 ? 0.5 : 1.0);
                        if (shortest < 0 || d < shortest) shortest = d;
                    }
                const bool asked = usable(uv[1][size_t(x)]);
                const float expected = !asked ? -1.0f : shortest < 0 ? 0.0f : float(std::sqrt(shortest));
                const std::string where =
                    "x " + std::to_string(x) + (withRowBelow ? "" : " without the row below") +
                    (withRowAbove ? "" : " without the row above") + (withId ? " with an ID pass" : "");
                EXPECT_EQ(radii[size_t(x)], expected) << where;
                if (asked) {
                    EXPECT_EQ(GetShortestAdjacentDistance(row, x, withId), shortest < 0 ? 0.0 : shortest)
                        << where;
                }
            }
        }
}

// Scattered UVs, so that each of the eight neighbours is the nearest somewhere: the radius stage 1 asks with
// equals the distance to the nearest usable neighbour measured pixel by pixel, and so does the public
// function, over rows of several lengths (one block, a join, a short last block) and without an ID pass.
// Each query asks at its own pixel's point, naming no object.
TEST(GlimmetStage1Test, EachNeighbourIsTheNearestSomewhereAndCounts) {
    uint32_t state = 12345;
    const auto next = [&] { return float((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    int wins[3][3] = {};  // [1][1]: no usable neighbour
    for (const int width : {1, 2, 63, 64, 65, 130}) {
        std::vector<PF_PixelFloat> uv[3];
        for (auto& r : uv)
            for (int x = 0; x < width; ++x)
                r.push_back({next() < 0.15f ? 0.0f : 1.0f, next(), next(), next() * 0.25f});
        if (width == 1) uv[0][0].alpha = uv[2][0].alpha = 0, uv[1][0].alpha = 1;  // alone: radius 0
        GlimmetStage1RowBuffers buffers(width, PF_PixelFloat{1, 1, 1, 1});
        GlimmetStage1Row& row = buffers.row;
        for (int r = 0; r < 3; ++r) row.uv[r] = uv[r].data();
        std::vector<GlimmetQuery> asked;  // in column order: one query for each usable centre
        GlimmetStage1RowRender(row,
                               [&](const GlimmetQuery& q, GlimmetPixelComposite&) { asked.push_back(q); });
        std::size_t query = 0;
        for (int x = 0; x < width; ++x) {
            const PF_PixelFloat& c = uv[1][std::size_t(x)];
            if (c.alpha == 0) continue;
            double shortest = -1;
            int winner = 4;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) {
                    const int nx = x + dx - 1;
                    if ((dx == 1 && dy == 1) || nx < 0 || nx >= width || uv[dy][std::size_t(nx)].alpha == 0)
                        continue;
                    const PF_PixelFloat& n = uv[dy][std::size_t(nx)];
                    const double du = double(n.red) - c.red, dv = double(n.green) - c.green,
                                 dw = double(n.blue) - c.blue;
                    const double d = (du * du + dv * dv + dw * dw) * (dx != 1 && dy != 1 ? 0.5 : 1.0);
                    if (shortest < 0 || d < shortest) shortest = d, winner = dy * 3 + dx;
                }
            ++wins[winner / 3][winner % 3];
            const std::string where = "width " + std::to_string(width) + " x " + std::to_string(x);
            ASSERT_LT(query, asked.size()) << where;
            const GlimmetQuery& q = asked[query++];
            EXPECT_EQ(q.radius, shortest < 0 ? 0.0f : float(std::sqrt(shortest))) << where;
            EXPECT_EQ(q.u, double(c.red)) << where;
            EXPECT_EQ(q.v, double(c.green)) << where;
            EXPECT_EQ(q.w, double(c.blue)) << where;
            EXPECT_EQ(q.material.flag, 0) << where;
            EXPECT_EQ(q.idAlpha, 0.0f) << where;
            EXPECT_EQ(GetShortestAdjacentDistance(row, x, false), shortest < 0 ? 0.0 : shortest) << where;
        }
        EXPECT_EQ(query, asked.size()) << "width " << width;
    }
    for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) EXPECT_GT(wins[dy][dx], 0) << "neighbour " << dx - 1 << ", " << dy - 1;
}

// Pass rows and their distances kept from one row to the next give each row the queries of a fresh read of
// the pass, in any order of rows, with rows missing above the first and below the last, when a pass of
// another width starts at the same place, and when a narrower window of the same pass follows.
TEST(GlimmetStage1Test, KeptPassRowsGiveTheQueriesOfAFreshRead) {
    constexpr int kHeight = 6;
    uint32_t state = 2024;
    const auto next = [&] { return float((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    std::vector<PF_PixelFloat> pass(std::size_t(kHeight) * 130);
    for (PF_PixelFloat& p : pass) p = {next() < 0.15f ? 0.0f : 1.0f, next(), next(), next() * 0.25f};
    pass[140].green = std::numeric_limits<float>::quiet_NaN();
    // Column 67 of the first row is the nearest neighbour of column 66 where the pass is 130 wide, and lies
    // beyond the row where it is 67 wide.
    pass[66].alpha = 1, pass[67] = pass[66], pass[67].red += 1e-4f;
    // Column 67 of row 2 is the nearest neighbour of column 66 of row 3, and lies beyond a 67-wide window.
    pass[3 * 130 + 66].alpha = 1, pass[2 * 130 + 67] = pass[3 * 130 + 66], pass[2 * 130 + 67].blue += 1e-4f;
    const std::vector<PF_PixelFloat> source(130, PF_PixelFloat{1, 1, 1, 1});
    // The u and radius of each query of row y of the pass read as `width` pixels wide, rows `stride` pixels
    // apart, in order.
    const auto render = [&](int width, int stride, int y, GlimmetPassRows* passRows) {
        std::vector<PF_PixelFloat> destination(source.size());
        std::vector<GlimmetPixelRecord> records(source.size());
        GlimmetStage1Row row;
        row.source = source.data(), row.depth = 3, row.destination = destination.data();
        row.records = records.data(), row.width = width, row.passRows = passRows;
        for (int r = 0; r < 3; ++r) {
            const int py = y - 1 + r;
            row.uv[r] = py >= 0 && py < kHeight ? &pass[std::size_t(py) * std::size_t(stride)] : nullptr;
        }
        std::vector<std::pair<double, float>> queries;
        GlimmetStage1RowRender(
            row, [&](const GlimmetQuery& q, GlimmetPixelComposite&) { queries.emplace_back(q.u, q.radius); });
        return queries;
    };
    // Rows in order, backwards and shuffled; the 130-wide pass ends on its first row, where the 67-wide
    // one starts; the 67-wide window of the 130-wide pass follows rows 1 and 2 of the whole.
    struct Run {
        int width, stride;
        std::vector<int> rows;
    };
    const Run runs[] = {{130, 130, {0, 1, 2, 3, 4, 5}},
                        {130, 130, {3, 5, 1, 4, 2, 2, 3}},
                        {130, 130, {5, 4, 3, 2, 1, 0}},
                        {67, 67, {0, 1, 2, 3, 4, 5}},
                        {67, 67, {4, 0, 5, 5, 2}},
                        {130, 130, {1, 2}},
                        {67, 130, {3, 4}}};
    GlimmetPassRows kept;  // one set for every render, as a thread keeps it
    for (const Run& run : runs)
        for (const int y : run.rows) {
            const std::string where = "width " + std::to_string(run.width) + " of " +
                                      std::to_string(run.stride) + " row " + std::to_string(y);
            EXPECT_EQ(render(run.width, run.stride, y, &kept), render(run.width, run.stride, y, nullptr))
                << where;
        }
}

// Each query names the object of its own pixel's ID pass pixel, and none where that pixel is empty, also
// after a block of pixels that named one.
// The neighbour distances worked out four pixels at once give every query the bits the two-lane build gives:
// rows of every width from 1 pixel on (runs that end inside a group of four), unusable pixels (empty, NaN,
// infinite) among them, rows read fresh, rows whose pass rows and distances above are kept, and kept rows
// that the other build measured.
TEST(GlimmetStage1Test, FourLanesGiveTheQueriesOfTwo) {
    if (!GlimmetLanesRun(GlimmetLanes::kFour)) GTEST_SKIP() << "this CPU (or build) does not run four lanes";
    constexpr int kStride = 140, kHeight = 5;
    uint32_t state = 54;
    const auto next = [&] { return float((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    std::vector<PF_PixelFloat> pass(std::size_t(kHeight) * kStride);
    for (PF_PixelFloat& p : pass) p = {next() < 0.15f ? 0.0f : 1.0f, next(), next(), next() * 0.25f};
    pass[3].blue = std::numeric_limits<float>::quiet_NaN(), pass[kStride + 64].red = HUGE_VALF;
    // Two columns whose nearest neighbours are each other, across the boundary of two groups of four.
    pass[2 * kStride + 7] = pass[2 * kStride + 8], pass[2 * kStride + 8].green += 1e-5f;
    const std::vector<PF_PixelFloat> source(kStride, PF_PixelFloat{1, 1, 1, 1});
    // Every query's point and radius of row y, as bytes.
    const auto render = [&](int width, int y, GlimmetLanes lanes, GlimmetPassRows* passRows) {
        std::vector<PF_PixelFloat> destination(source.size());
        std::vector<GlimmetPixelRecord> records(source.size());
        GlimmetStage1Row row;
        row.source = source.data(), row.depth = 3, row.destination = destination.data();
        row.records = records.data(), row.width = width, row.passRows = passRows, row.lanes = lanes;
        for (int r = 0; r < 3; ++r) {
            const int py = y - 1 + r;
            row.uv[r] = py >= 0 && py < kHeight ? &pass[std::size_t(py) * kStride] : nullptr;
        }
        std::vector<unsigned char> queries;
        GlimmetStage1RowRender(row, [&](const GlimmetQuery& q, GlimmetPixelComposite&) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&q);
            queries.insert(queries.end(), bytes, bytes + offsetof(GlimmetQuery, radius) + sizeof q.radius);
        });
        return queries;
    };
    int compared = 0;
    for (const int width : {1, 2, 3, 4, 5, 6, 7, 63, 64, 65, 66, 67, 129, 131, 140}) {
        GlimmetPassRows keptTwo, keptFour, keptMixed;
        for (int y = 0; y < kHeight; ++y) {
            const std::string where = "width " + std::to_string(width) + " row " + std::to_string(y);
            const std::vector<unsigned char> two = render(width, y, GlimmetLanes::kTwo, nullptr);
            EXPECT_EQ(render(width, y, GlimmetLanes::kFour, nullptr), two) << where;
            EXPECT_EQ(render(width, y, GlimmetLanes::kTwo, &keptTwo), two) << where << ", kept";
            EXPECT_EQ(render(width, y, GlimmetLanes::kFour, &keptFour), two) << where << ", kept";
            const GlimmetLanes mixed = y % 2 == 0 ? GlimmetLanes::kFour : GlimmetLanes::kTwo;
            EXPECT_EQ(render(width, y, mixed, &keptMixed), two) << where << ", kept by the other build";
            compared += int(two.size());
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(GlimmetStage1Test, EachQueryNamesItsOwnPixelsObject) {
    constexpr int kWidth = 150;  // the row is queried in runs of 64 columns
    std::vector<PF_PixelFloat> uv, id;
    for (int x = 0; x < kWidth; ++x) {
        uv.push_back({1, float(x), 0.5f, 0.5f});
        const bool named = x < 64 || x % 3 == 0;
        id.push_back({named ? 0.5f + float(x) / 512 : 0.0f, float(x) / 256, 0.25f, 0.75f});
    }
    GlimmetStage1RowBuffers buffers(kWidth, PF_PixelFloat{1, 1, 1, 1});
    GlimmetStage1Row& row = buffers.row;
    row.uv[1] = uv.data(), row.id[1] = id.data();
    int queries = 0;
    GlimmetStage1RowRender(row, [&](const GlimmetQuery& q, GlimmetPixelComposite&) {
        const PF_PixelFloat& own = id[std::size_t(q.u)];
        const bool named = own.alpha != 0;
        const std::string where = "x " + std::to_string(q.u);
        EXPECT_EQ(q.material.flag, named ? 1 : 0) << where;
        EXPECT_EQ(q.material.red, named ? own.red : 0.0f) << where;
        EXPECT_EQ(q.material.green, named ? own.green : 0.0f) << where;
        EXPECT_EQ(q.material.blue, named ? own.blue : 0.0f) << where;
        EXPECT_EQ(q.idAlpha, named ? own.alpha : 0.0f) << where;
        ++queries;
    });
    EXPECT_EQ(queries, kWidth);
}

// One batch serving a row with an ID pass and then rows without one: the later rows' queries name no object,
// whatever the batch held before.
TEST(GlimmetStage1Test, ABatchNamesNoObjectAfterARowWithAnIDPass) {
    constexpr int kWidth = 70;  // a full batch and a short one
    std::vector<PF_PixelFloat> uv, id;
    for (int x = 0; x < kWidth; ++x)
        uv.push_back({1, float(x), 0.5f, 0.5f}), id.push_back({1, 0.5f, 0.25f, 0.75f});
    GlimmetStage1RowBuffers buffers(kWidth, PF_PixelFloat{1, 1, 1, 1});
    GlimmetStage1Row& row = buffers.row;
    row.uv[1] = uv.data();
    GlimmetStage1Batch batch;
    for (const bool idPass : {true, false, false}) {
        row.id[1] = idPass ? id.data() : nullptr;
        BeginGlimmetStage1Row(row);
        for (int first = 0; first < kWidth; first += GlimmetStage1Batch::kColumns) {
            GlimmetStage1Queries(row, first, batch);
            ASSERT_EQ(batch.count, std::min(GlimmetStage1Batch::kColumns, kWidth - first));
            for (int i = 0; i < batch.count; ++i) {
                const GlimmetQuery& q = batch.queries[i];
                const std::string where = "x " + std::to_string(first + i) + (idPass ? " with" : " without");
                EXPECT_EQ(q.material.flag, idPass ? 1 : 0) << where;
                EXPECT_EQ(q.material.green, idPass ? 0.25f : 0.0f) << where;
                EXPECT_EQ(q.idAlpha, idPass ? 1.0f : 0.0f) << where;
            }
        }
        EndGlimmetStage1Row(row);
    }
}

// A seeded UV pass (about a third of it empty) and stage image (about a fifth of it transparent) of `height`
// rows of `stride` pixels for stage 3, with the generator that filled them for what a test draws next.
struct RandomStage3Images {
    RandomStage3Images(uint32_t seed, int height, int stride)
        : state(seed), pass(std::size_t(height) * std::size_t(stride)), image(pass.size()) {
        for (PF_PixelFloat& p : pass) p = {Next() < 0.3f ? 0.0f : 1.0f, Next(), Next(), Next()};
        for (PF_PixelFloat& p : image) p = {Next() < 0.2f ? 0.0f : Next(), Next(), Next(), Next()};
    }
    /// The next value in [0, 1).
    float Next() { return float((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f; }
    uint32_t state;
    std::vector<PF_PixelFloat> pass, image;
};

// Coverage rows kept from one stage-3 row to the next give each row the output of a fresh read of the pass,
// in any order of rows, for widths around a word of 64 pixels, when a pass of another width starts at the
// same place, and with single- and double-pixel edges.
TEST(GlimmetStage3Test, KeptCoverageRowsGiveTheOutputOfAFreshRead) {
    constexpr int kHeight = 5, kStride = 130;
    RandomStage3Images images(99, kHeight, kStride);
    const std::vector<PF_PixelFloat>& pass = images.pass;
    const std::vector<PF_PixelFloat>& image = images.image;
    std::vector<GlimmetPixelRecord> records(pass.size());
    for (GlimmetPixelRecord& r : records) r.stage2Written = 1;
    const auto render = [&](int width, int y, int32_t aa, GlimmetCoverageRows* kept) {
        GlimmetStage3Row row;
        for (int r = 0; r < 3; ++r) {
            const int py = y - 1 + r;
            const bool inside = py >= 0 && py < kHeight;
            row.rows[r] = inside ? &image[std::size_t(py) * kStride] : nullptr;
            row.edges[r] = inside ? &pass[std::size_t(py) * kStride] : nullptr;
        }
        std::vector<PF_PixelFloat> out(static_cast<std::size_t>(width));
        row.records = &records[std::size_t(y) * kStride], row.background = nullptr, row.output = out.data();
        row.depth = 3, row.width = width, row.interior = y > 0 && y < kHeight - 1;
        row.edgeAntiAliasing = aa, row.coverageRows = kept;
        GlimmetStage3RowRender(row);
        std::vector<float> values;
        for (const PF_PixelFloat& p : out) values.insert(values.end(), {p.alpha, p.red, p.green, p.blue});
        return values;
    };
    struct Run {
        int width;
        std::vector<int> rows;
    };
    const Run runs[] = {{130, {0, 1, 2, 3, 4}}, {130, {3, 1, 2, 2, 4, 3}}, {63, {1, 2, 3}},
                        {64, {3, 2, 1}},        {65, {1, 3, 2, 1}},        {130, {2, 3}}};
    for (const int32_t aa : {2, 3}) {
        GlimmetCoverageRows kept;  // one set for every row, as a thread keeps it
        for (const Run& run : runs)
            for (const int y : run.rows) {
                const std::string where = "width " + std::to_string(run.width) + " row " + std::to_string(y) +
                                          " edges " + std::to_string(aa);
                EXPECT_EQ(render(run.width, y, aa, &kept), render(run.width, y, aa, nullptr)) << where;
                // An interior row keeps the pass row below it for the next row.
                const PF_PixelFloat* below = &pass[std::size_t(y + 1) * kStride];
                const bool keeps =
                    std::any_of(std::begin(kept.rows), std::end(kept.rows),
                                [&](const auto& r) { return r.pass == below && r.width == run.width; });
                EXPECT_EQ(keeps, y > 0 && y < kHeight - 1) << where;
            }
    }
}

TEST(GlimmetStage2Test, HitPixelsTakeTheirResult) {
    GlimmetPixelRecord records[2];
    records[1].hit = 1, records[1].result = {1, 1, 0, 0};
    const PF_PixelFloat first[2] = {{0.5f, 0, 1, 0}, {0.5f, 0, 0, 1}};
    PF_PixelFloat second[2];
    GlimmetStage2Row(records, first, second, 2);
    EXPECT_EQ(second[0].green, 1.0f);
    EXPECT_EQ(records[0].stage2Written, 0);
    EXPECT_EQ(second[1].red, 1.0f);
    EXPECT_EQ(records[1].stage2Written, 1);
}

// A row that takes its results at its end is, byte for byte, what stage 1 and then stage 2 leave: the
// destination holds the result where a sample hit, the source (transparent without composite over the input)
// elsewhere, and the records are marked taken where hit, with or without composite over the input.
TEST(GlimmetStage1Test, TakingTheResultsAtTheRowsEndIsStage1ThenStage2) {
    constexpr int kWidth = 6;
    const PF_PixelFloat source[kWidth] = {{1, 0.5f, 0.5f, 0.5f},    {0.8f, 0.1f, 0.2f, 0.3f},
                                          {0, 0.5f, 0.5f, 0.5f},    {1, 0.9f, 0.8f, 0.7f},
                                          {0.6f, 0.4f, 0.4f, 0.4f}, {1, 0.3f, 0.2f, 0.1f}};
    const PF_PixelFloat uv[kWidth] = {{1, 0.1f, 0.2f, 0.5f}, {1, 0.2f, 0.2f, 0.5f}, {1, 0.3f, 0.2f, 0.5f},
                                      {0, 0.4f, 0.2f, 0.5f}, {1, 0.5f, 0.2f, 0.5f}, {1, 0.6f, 0.2f, 0.5f}};
    // Columns 0, 1 and 4 are painted (4 erased), the others not.
    const auto lookup = [](const GlimmetQuery& query, GlimmetPixelComposite& pixel) {
        const float colour[4] = {0.9f, 0.1f, 0.3f, 0.75f};
        if (query.u < 0.25) pixel.Add(1, colour, 0.8f, 0.25f);
        if (query.u > 0.45 && query.u < 0.55) pixel.Add(2, colour, 1.0f, 0.5f);
    };
    for (const bool over : {true, false}) {
        PF_PixelFloat first[kWidth], second[kWidth], taken[kWidth];
        std::memset(second, 0xCD, sizeof second), std::memset(taken, 0xAB, sizeof taken);
        GlimmetPixelRecord twoStages[kWidth], oneStage[kWidth];
        GlimmetStage1Row row;
        row.source = source, row.depth = 3, row.uv[1] = uv, row.width = kWidth, row.compositeOverInput = over;
        row.destination = first, row.records = twoStages;
        GlimmetStage1RowRender(row, lookup);
        GlimmetStage2Row(twoStages, first, second, kWidth);
        row.destination = taken, row.records = oneStage, row.takeResults = true;
        GlimmetStage1RowRender(row, lookup);
        EXPECT_EQ(std::memcmp(taken, second, sizeof second), 0) << "composite over the input: " << over;
        EXPECT_EQ(std::memcmp(oneStage, twoStages, sizeof twoStages), 0)
            << "composite over the input: " << over;
        EXPECT_EQ(oneStage[0].stage2Written + oneStage[1].stage2Written + oneStage[4].stage2Written, 3);
    }
}

// The row's end writes one result bit a pixel, set exactly where a sample hit it, for widths around a word of
// 64 pixels, with and without composite over the input and taking the results: words over stale bits are
// written whole, no bit past the row's end is set, and the word after the row's words is left alone.
TEST(GlimmetStage1Test, TheRowsEndWritesAResultBitWhereASampleHit) {
    const auto lookup = [](const GlimmetQuery& query, GlimmetPixelComposite& pixel) {
        const float colour[4] = {0.9f, 0.1f, 0.3f, 0.75f};
        const int32_t column = int32_t(query.u * 1000.0 + 0.5);
        // A sample of no weight or of an unknown operation leaves its pixel not hit.
        if (column % 3 != 0) pixel.Add(column % 7 == 1 ? 5 : 1, colour, column % 5 == 2 ? 0.0f : 0.8f, 0.25f);
    };
    constexpr uint64_t kStale = ~uint64_t(0);
    for (const int32_t width : {1, 5, 63, 64, 65, 127, 128, 130})
        for (const bool over : {true, false})
            for (const bool take : {true, false}) {
                GlimmetStage1RowBuffers buffers(width, PF_PixelFloat{1, 0.5f, 0.5f, 0.5f});
                std::vector<PF_PixelFloat> uv;
                for (int32_t x = 0; x < width; ++x)
                    uv.push_back({x % 11 == 4 ? 0.0f : 1.0f, float(x) / 1000.0f, 0.2f, 0.5f});
                std::vector<uint64_t> words(std::size_t(GlimmetResultWords(width)) + 1, kStale);
                GlimmetStage1Row& row = buffers.row;
                row.uv[1] = uv.data(), row.compositeOverInput = over, row.takeResults = take;
                row.results = words.data();
                GlimmetStage1RowRender(row, lookup);
                const std::string where = "width " + std::to_string(width) + " over " + std::to_string(over) +
                                          " take " + std::to_string(take);
                int32_t hits = 0;
                for (int32_t x = 0; x < GlimmetResultWords(width) * kGlimmetResultBitsPerWord; ++x) {
                    const bool bit = ((words[std::size_t(x / 64)] >> (x % 64)) & 1) != 0;
                    const bool hit = x < width && buffers.records[std::size_t(x)].hit != 0;
                    EXPECT_EQ(bit, hit) << where << " x " << x;
                    hits += hit;
                }
                if (width >= 63) {
                    EXPECT_GT(hits, 0) << where << ": some pixels hit";
                    EXPECT_LT(hits, width) << where << ": some not";
                }
                EXPECT_EQ(words.back(), kStale) << where << ": the word after the row";
            }
}

// Stage 3 reading the result bits gives, byte for byte, the output of reading the records' flags (hit, or
// taken by stage 2), at each depth, with and without edge smoothing and composite over the input, for widths
// around a word of 64 pixels; the records it is given then are left unread (their flags contradict the bits).
TEST(GlimmetStage3Test, ResultBitsGiveTheOutputOfTheRecords) {
    constexpr int kHeight = 3, kStride = 131;
    RandomStage3Images images(7, kHeight, kStride);
    const std::vector<PF_PixelFloat>& pass = images.pass;
    const std::vector<PF_PixelFloat>& image = images.image;
    std::vector<GlimmetPixelRecord> records(kStride), contrary(kStride);
    std::vector<uint64_t> words(std::size_t(GlimmetResultWords(kStride)), 0);
    for (int32_t x = 0; x < kStride; ++x) {
        const float r = images.Next();
        GlimmetPixelRecord& record = records[std::size_t(x)];
        record.hit = r<0.3f, record.stage2Written = r> 0.5f;
        const bool result = record.hit || record.stage2Written;
        words[std::size_t(x / 64)] |= uint64_t(result) << (x % 64);
        contrary[std::size_t(x)].hit = contrary[std::size_t(x)].stage2Written = !result;
    }
    std::vector<uint8_t> background(std::size_t(kStride) * sizeof(PF_PixelFloat));
    for (uint8_t& b : background) b = uint8_t(images.Next() * 255.0f);
    const auto render = [&](int32_t width, int32_t depth, int32_t aa, bool over, bool bits) {
        GlimmetStage3Row row;
        for (int r = 0; r < 3; ++r)
            row.rows[r] = &image[std::size_t(r) * kStride], row.edges[r] = &pass[std::size_t(r) * kStride];
        std::vector<uint8_t> out(std::size_t(width) * sizeof(PF_PixelFloat), 0xEE);
        row.records = bits ? contrary.data() : records.data(), row.results = bits ? words.data() : nullptr;
        row.background = background.data(), row.output = out.data(), row.compositeOverInput = over;
        row.depth = depth, row.width = width, row.interior = true, row.edgeAntiAliasing = aa;
        GlimmetStage3RowRender(row);
        return out;
    };
    for (const int32_t width : {1, 3, 63, 64, 65, 128, 131})
        for (const int32_t depth : {1, 2, 3})
            for (const int32_t aa : {1, 2, 3})
                for (const bool over : {true, false})
                    EXPECT_EQ(render(width, depth, aa, over, true), render(width, depth, aa, over, false))
                        << "width " << width << " depth " << depth << " edges " << aa << " over " << over;
}

// A 3 x 3 image around the pixel under test (the centre of row 1), with a record for the centre row.
struct Stage3Fixture {
    PF_PixelFloat image[3][3];
    PF_PixelFloat edges[3][3];
    GlimmetPixelRecord records[3];
    GlimmetStage3Row row;

    Stage3Fixture(PF_PixelFloat fill, PF_PixelFloat edgeFill, int32_t aa, bool idPass) {
        for (auto& r : image)
            for (auto& p : r) p = fill;
        for (auto& r : edges)
            for (auto& p : r) p = edgeFill;
        for (int i = 0; i < 3; ++i) row.rows[i] = image[i], row.edges[i] = edges[i];
        row.edgeIsID = idPass, row.records = records, row.width = 3, row.interior = true;
        row.edgeAntiAliasing = aa;
        records[1].stage2Written = 1;
    }
    PF_PixelFloat RenderFloat() {
        PF_PixelFloat out[3];
        std::memset(out, 0xCD, sizeof out);
        row.depth = 3, row.output = out;
        GlimmetStage3RowRender(row);
        return out[1];
    }
};

TEST(GlimmetStage3Test, EdgeSmoothingTable) {
    const PF_PixelFloat paint{0.8f, 0.5f, 0.25f, 1.0f}, objectA{1, 0.2f, 0.2f, 0.2f},
        objectB{1, 0.6f, 0.2f, 0.2f};
    const float total = (1.0f - 0.8888888888f) + 8 * 0.140625f;
    struct Case {
        const char* name;
        int32_t aa;
        int nx, ny;  // the neighbour in the ID pass that shows another object
        bool smoothed;
    } cases[] = {
        {"off: never smoothed", 1, 2, 1, false},
        {"single pixel: the right neighbour differs", 2, 2, 1, true},
        {"single pixel: the one below differs", 2, 1, 2, true},
        {"single pixel: only the left differs", 2, 0, 1, false},
        {"double pixel: the left differs", 3, 0, 1, true},
        {"double pixel: the one above differs", 3, 1, 0, true},
    };
    for (const Case& c : cases) {
        Stage3Fixture f(paint, objectA, c.aa, true);
        f.edges[c.ny][c.nx] = objectB;
        // Uncovered neighbours: only the centre carries paint.
        for (auto& r : f.image)
            for (auto& p : r) p = {0, 0, 0, 0};
        f.image[1][1] = paint;
        const PF_PixelFloat got = f.RenderFloat();
        const float alpha = c.smoothed ? (1.0f - 0.8888888888f) * paint.alpha / total : paint.alpha;
        EXPECT_NEAR(got.alpha, alpha, 1e-6) << c.name;
        EXPECT_FLOAT_EQ(got.red, paint.red) << c.name;
    }
}

// Only the inner columns of an inner row are smoothed, and each where it lies on an edge: each inner pixel on
// an edge shows what its own 3 x 3 neighbourhood renders to as a row of three, the others and the outermost
// columns show their paint as it is, and a pixel without paint shows the background. The images hold a
// column of other values beyond each end of the row, so that a read past the row's ends shows. Rows of many
// widths are rendered from column 0: coverage edges are found 64 pixels at a time, and the words' ends must
// not show.
struct InnerColumnsCase {
    const char* name;
    bool edgeIsID;
    int32_t columns;
    std::vector<int32_t> widths;
    PF_PixelFloat (*edge)(int32_t row, int32_t column);  ///< the edge image; column c + 1 holds pixel c
};

bool DifferOnEdgeImage(bool edgeIsID, const PF_PixelFloat& a, const PF_PixelFloat& b) {
    if (!edgeIsID) return (a.alpha > 0) != (b.alpha > 0);
    if (a.alpha == 0 && b.alpha == 0) return false;
    return std::memcmp(&a, &b, sizeof a) != 0;
}

TEST(GlimmetStage3Test, OnlyTheInnerColumnsOfAnInnerRowOnAnEdgeAreSmoothed) {
    const InnerColumnsCase cases[] = {
        {"ID pass, another object in every column",
         true,
         7,
         {1, 2, 3, 4, 7},
         [](int32_t, int32_t c) {
             return PF_PixelFloat{1, float(c % 2), 0.5f, 0.5f};
         }},
        {"UV pass, coverage changing here and there and at the ends of 64-pixel words",
         false,
         200,
         {1, 2, 3, 4, 63, 64, 65, 66, 127, 128, 129, 130, 200},
         [](int32_t r, int32_t c) {
             // Column c + 1 holds pixel c. Across the words' ends: pixel 63 lies on an edge only by its right
             // neighbour, pixel 128 only by its left one; NaN and negative alphas cover nothing.
             const int32_t x = c - 1;
             const bool covered = r == 1   ? x != 63 && x != 66 && x != 128 && x != 129 && x % 17 != 5
                                  : r == 0 ? x != 128 && x % 23 != 7
                                           : x != 62 && x != 63 && x != 65 && x != 128 && x % 19 != 3;
             const float alpha = covered      ? 0.75f
                                 : x % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                 : x % 3 == 1 ? -1.0f
                                              : 0.0f;
             return PF_PixelFloat{alpha, 0.3f, 0.3f, 0.0f};
         }},
    };
    for (const InnerColumnsCase& k : cases) {
        const int32_t columns = k.columns;
        std::vector<PF_PixelFloat> image[3], edges[3];
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < columns + 2; ++c) {
                image[r].push_back(
                    {0.2f + 0.07f * float((c * c + 3 * r) % 7), 0.1f * float(c % 10), 0.2f * float(r), 0.5f});
                edges[r].push_back(k.edge(r, c));
            }
        std::vector<GlimmetPixelRecord> records(static_cast<std::size_t>(columns));
        for (GlimmetPixelRecord& record : records) record.stage2Written = 1;
        records[2].stage2Written = 0;  // no paint
        if (columns > 100) records[100].stage2Written = 0;
        std::vector<PF_PixelFloat> background;
        for (int32_t x = 0; x < columns; ++x) background.push_back({1, 0, 0, float(x % 8) / 8});
        // Pixels first to first + width - 1 of the images, rendered as one row.
        const auto render = [&](int32_t first, int32_t width, int32_t aa, PF_PixelFloat* out) {
            GlimmetStage3Row row;
            for (int r = 0; r < 3; ++r)
                row.rows[r] = &image[r][first + 1], row.edges[r] = &edges[r][first + 1];
            row.edgeIsID = k.edgeIsID, row.records = &records[first], row.background = &background[first];
            row.output = out, row.depth = 3, row.width = width, row.interior = true,
            row.edgeAntiAliasing = aa;
            GlimmetStage3RowRender(row);
        };
        const auto differ = [&](int32_t r, int32_t x, int32_t dx, int32_t dy) {
            return DifferOnEdgeImage(k.edgeIsID, edges[r][x + 1], edges[r + dy][x + dx + 1]);
        };
        int32_t smoothed = 0, left = 0;
        for (const int32_t width : k.widths)
            for (const int32_t aa : {2, 3}) {
                std::vector<PF_PixelFloat> out(static_cast<std::size_t>(width));
                render(0, width, aa, out.data());
                for (int32_t x = 0; x < width; ++x) {
                    const std::string where = std::string(k.name) + ": width " + std::to_string(width) +
                                              " mode " + std::to_string(aa) + " x " + std::to_string(x);
                    const bool paint = records[std::size_t(x)].stage2Written != 0;
                    PF_PixelFloat expected = paint ? image[1][x + 1] : background[std::size_t(x)];
                    const bool onEdge = differ(1, x, 0, 1) || differ(1, x, 1, 0) ||
                                        (aa == 3 && (differ(1, x, 0, -1) || differ(1, x, -1, 0)));
                    if (x > 0 && x < width - 1 && paint && onEdge) {
                        PF_PixelFloat around[3];
                        render(x - 1, 3, aa, around);
                        expected = around[1];
                        EXPECT_NE(expected.alpha, image[1][x + 1].alpha) << where << ": smoothed";
                        ++smoothed;
                    } else if (x > 0 && x < width - 1 && paint) {
                        ++left;
                    }
                    EXPECT_EQ(std::memcmp(&out[std::size_t(x)], &expected, sizeof expected), 0) << where;
                }
            }
        EXPECT_GT(smoothed, 0) << k.name;
        if (!k.edgeIsID) {
            EXPECT_GT(left, 0) << k.name << ": inner pixels off every edge";
        }
    }
}

TEST(GlimmetStage3Test, CoverageEdgesOfTheUVPass) {
    const PF_PixelFloat uv{1, 0.3f, 0.3f, 0};
    Stage3Fixture f({0, 0, 0, 0}, uv, 2, false);
    f.edges[1][2].alpha = 0;  // the right neighbour sees no surface
    EXPECT_FLOAT_EQ(f.RenderFloat().alpha, 0.0f) << "an edge pixel in an empty neighbourhood stays empty";
    Stage3Fixture g({0.5f, 1, 1, 1}, uv, 3, false);
    EXPECT_FLOAT_EQ(g.RenderFloat().alpha, 0.5f) << "no coverage edge: the stage-2 pixel";
}

TEST(GlimmetStage3Test, ConversionAndPixelsWithoutPaint) {
    Stage3Fixture f({1, 1, 0.5f, 0}, {1, 1, 1, 1}, 1, true);
    f.records[0].stage2Written = 0;  // x 0 has no glimmet result
    f.records[2].hit = 1;            // x 2, the outermost column, has one
    const PF_Pixel16 background16[3] = {{100, 200, 300, 400}, {}, {}};
    PF_Pixel16 out16[3];
    std::memset(out16, 0xCD, sizeof out16);
    f.row.depth = 2, f.row.output = out16, f.row.background = background16;
    f.row.compositeOverInput = true;
    GlimmetStage3RowRender(f.row);
    EXPECT_EQ(out16[0].blue, 400) << "the background where no glimmet paint lies";
    EXPECT_EQ(out16[1].alpha, 32768);
    EXPECT_EQ(out16[1].green, 16384);
    EXPECT_EQ(out16[2].red, 32768) << "paint on the outermost column is kept";
    f.row.compositeOverInput = false;
    std::memset(out16, 0xCD, sizeof out16);
    GlimmetStage3RowRender(f.row);
    const PF_Pixel16 zero{};
    EXPECT_EQ(std::memcmp(&out16[0], &zero, sizeof zero), 0)
        << "without composite a pixel without paint is wholly transparent";
    PF_Pixel out8[3];
    f.row.depth = 1, f.row.output = out8, f.row.background = nullptr;
    GlimmetStage3RowRender(f.row);
    EXPECT_EQ(out8[1].alpha, 255);
    EXPECT_EQ(out8[1].green, 127);
}

TEST(GlimmetStage3Test, OutermostRowIsKeptUnsmoothed) {
    Stage3Fixture f({1, 0.5f, 0.5f, 0.5f}, {1, 0, 0, 0}, 3, true);
    f.edges[2][1] = {1, 1, 1, 1};
    f.row.interior = false;
    EXPECT_FLOAT_EQ(f.RenderFloat().red, 0.5f);
}

TEST(KeyOutBlackTest, EmptyAndUnusablePassPixels) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    PF_PixelFloat row[5] = {
        {1, 0, 0, 0}, {1, 0, 0, 1e-7f}, {1, nan, 0.5f, 0.5f}, {1, 0.5f, inf, 0.5f}, {nan, 1, 1, 1}};
    KeyOutBlackRow(row, 5);
    EXPECT_EQ(row[0].alpha, 0.0f);
    EXPECT_EQ(row[1].alpha, 1.0f);
    EXPECT_EQ(row[2].alpha, 0.0f);
    EXPECT_EQ(row[3].alpha, 0.0f);
    EXPECT_EQ(row[4].alpha, 0.0f);
    for (const PF_PixelFloat& p : row) EXPECT_EQ(UsablePassPixel(p), &p == &row[1]);
}

// A pass pixel is usable when its alpha is not 0 and every channel is finite, whatever the finite values.
TEST(KeyOutBlackTest, APassPixelIsUsableWhenEveryChannelIsFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    for (int channel = 0; channel < 4; ++channel) {
        for (const float bad : {nan, -nan, inf, -inf}) {
            PF_PixelFloat p{1, 0.5f, 0.5f, 0.5f};
            (&p.alpha)[channel] = bad;
            EXPECT_FALSE(UsablePassPixel(p)) << "channel " << channel << " " << bad;
        }
        for (const float good : {largest, -largest, tiny, -tiny, -0.0f, 1e-30f}) {
            PF_PixelFloat p{1, 0.5f, 0.5f, 0.5f};
            (&p.alpha)[channel] = good;
            EXPECT_EQ(UsablePassPixel(p), channel != 0 || good != 0) << "channel " << channel << " " << good;
        }
    }
}

// A pass image placed by its origin into the float world the stages read: converted from its depth, cut
// where it leaves the world, the rest of the world left cleared.
TEST(PlaceAsFloatTest, PlacesConvertsAndCuts) {
    struct Case {
        const char* name;
        int32_t dx, dy;
        int covered;  ///< destination pixels the source lands on
    };
    const Case cases[] = {{"inside", 1, 1, 4},
                          {"over the left and top edges", -1, -1, 1},
                          {"over the right and bottom edges", 3, 2, 1},
                          {"wholly outside", 4, 0, 0},
                          {"wholly above", 0, -2, 0}};
    const PF_Pixel src8[4] = {{255, 0, 0, 0}, {255, 255, 0, 0}, {128, 0, 255, 0}, {0, 0, 0, 255}};
    const PF_Pixel16 src16[4] = {
        {32768, 0, 0, 0}, {32768, 32768, 0, 0}, {16384, 0, 32768, 0}, {0, 0, 0, 32768}};
    for (const Case& c : cases) {
        for (int32_t depth : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (depth == 1 ? " 8-bit" : " 16-bit"));
            std::vector<PF_PixelFloat> dst(4 * 3, PF_PixelFloat{});
            const void* src = depth == 1 ? static_cast<const void*>(src8) : static_cast<const void*>(src16);
            PlaceAsFloat({const_cast<void*>(src), depth == 1 ? 8 : 16, depth, 2, 2},
                         {dst.data(), 4 * 16, 3, 4, 3}, c.dx, c.dy);
            int covered = 0;
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const int sx = x - c.dx, sy = y - c.dy;
                    const PF_PixelFloat& p = dst[size_t(y) * 4 + x];
                    if (sx < 0 || sy < 0 || sx > 1 || sy > 1) {
                        EXPECT_TRUE(p.alpha == 0 && p.red == 0 && p.green == 0 && p.blue == 0)
                            << x << "," << y;
                        continue;
                    }
                    ++covered;
                    const PF_Pixel& want = src8[sy * 2 + sx];
                    EXPECT_NEAR(p.alpha, want.alpha / 255.0f, 0.003f);
                    EXPECT_NEAR(p.red, want.red / 255.0f, 0.003f);
                    EXPECT_NEAR(p.green, want.green / 255.0f, 0.003f);
                    EXPECT_NEAR(p.blue, want.blue / 255.0f, 0.003f);
                }
            }
            EXPECT_EQ(covered, c.covered);
        }
    }
}

// Two pixels (alpha, red, green, blue) against per-channel thresholds given red, green, blue, alpha.
TEST(CheckRGBADiffForThreshold, EachChannelWithinItsThreshold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        PF_PixelFloat a, b;
        float red, green, blue, alpha;
        bool within;
    };
    const Case cases[] = {
        {"equal pixels, no tolerance", {1, 0.5f, 0.25f, 0}, {1, 0.5f, 0.25f, 0}, 0, 0, 0, 0, true},
        {"red differs", {1, 0.5f, 0.25f, 0}, {1, 0.75f, 0.25f, 0}, 0, 0, 0, 0, false},
        {"a difference equal to the threshold",
         {1, 0.5f, 0.25f, 0},
         {1, 0.75f, 0.25f, 0},
         0.25f,
         0,
         0,
         0,
         true},
        {"alpha beyond its threshold", {1, 0, 0, 0}, {0.5f, 0, 0, 0}, 1, 1, 1, 0.25f, false},
        {"thresholds are red, green, blue, alpha", {0, 0, 0, 0.5f}, {0, 0, 0, 0}, 0, 0, 0.5f, 0, true},
        {"blue against the alpha threshold", {0, 0, 0, 0.5f}, {0, 0, 0, 0}, 0, 0, 0, 0.5f, false},
        {"a difference that is not a number", {1, nan, 0, 0}, {1, 0.5f, 0, 0}, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckRGBADiffForThreshold(c.a, c.b, c.red, c.green, c.blue, c.alpha), c.within) << c.what;
}

}  // namespace

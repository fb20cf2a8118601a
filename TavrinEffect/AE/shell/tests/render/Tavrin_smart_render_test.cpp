// The smart-render pair of the real Daubrix.so in the headless host: which paint a render shows, on which
// layers, when the last render stands in as the stroke preview, what an abort leaves, and that threads
// and row padding never change a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "ParamPositions.h"
#include "SmartRenderFixture.h"
#include "TavrinSuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OX_HostImageBuffer.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_render_context.h"

namespace render_test {
namespace {

using tavrin::TavrinFillSampleData;
using tavrin::TavrinFrameSampleData;

constexpr PF_PixelFloat kPaintColour{1.0f, 0.9f, 0.1f, 0.2f};
constexpr PF_PixelFloat kFillColour{1.0f, 0.3f, 0.8f, 0.4f};
constexpr PF_PixelFloat kTransparent{0, 0, 0, 0};
constexpr A_long kPaintFrame = 3;

TavrinFrameSampleData Paint(int x, int y, const PF_PixelFloat& c = kPaintColour) {
    TavrinFrameSampleData s;
    s.red = c.red, s.green = c.green, s.blue = c.blue, s.alpha = c.alpha;
    s.x = int16_t(x), s.y = int16_t(y);
    s.paintWeight = 1;
    return s;
}

TavrinFillSampleData Fill(int x, int y, const PF_PixelFloat& c = kFillColour) {
    TavrinFillSampleData s;
    s.x = int16_t(x), s.y = int16_t(y);
    s.weight = 1;
    s.red = c.red, s.green = c.green, s.blue = c.blue, s.alpha = c.alpha;
    return s;
}

void ExpectPixel(const PF_PixelFloat& got, const PF_PixelFloat& want, const std::string& where) {
    constexpr float kEightBit = 1.0f / 255 + 1e-4f;
    EXPECT_NEAR(got.alpha, want.alpha, kEightBit) << where;
    if (want.alpha == 0) return;
    EXPECT_NEAR(got.red, want.red, kEightBit) << where;
    EXPECT_NEAR(got.green, want.green, kEightBit) << where;
    EXPECT_NEAR(got.blue, want.blue, kEightBit) << where;
}

class SmartRenderTest : public SmartRenderFixture {
  protected:
    // Paint over the input unless a test says otherwise.
    void SetUp() override {
        SmartRenderFixture::SetUp();
        SetParam(tavrin::kParamPaintOnTransparent, 0);
    }
    // Paint at (3, 2); fill at (5, 4) and under the paint; both keyed at the paint frame.
    void KeyPaintAndFill() {
        KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint({Paint(3, 2)}), kPaintFrame);
        KeyPaint(tavrin::kParamFillKeyframes, AddFill({Fill(5, 4), Fill(3, 2)}), kPaintFrame);
    }
};

// "Render Paint" 1 None, 2 Stroke Only, 3 Stroke & Fill, 4 Fill only, 5 Fill Unmatted; the expectation
// follows the compositing rule: opaque paint hides the fill under it; unpainted pixels show the input when
// paint composites over it (paint not on transparent, or an adjustment layer), else nothing.
TEST_F(SmartRenderTest, RenderFlagMatrix) {
    KeyPaintAndFill();
    for (int renderPaint = 1; renderPaint <= 5; ++renderPaint)
        for (bool onTransparent : {false, true})
            for (bool adjustment : {false, true}) {
                const std::string name = "render paint " + std::to_string(renderPaint) + ", on transparent " +
                                         std::to_string(onTransparent) + ", adjustment " +
                                         std::to_string(adjustment);
                SetParam(tavrin::kParamRenderPaint, renderPaint);
                SetParam(tavrin::kParamPaintOnTransparent, onTransparent);
                m_layer->adjustment = adjustment;
                const Rendered r = Render(kPaintFrame);
                ASSERT_EQ(r.preRender, PF_Err_NONE) << name;
                ASSERT_EQ(r.render, PF_Err_NONE) << name;
                ASSERT_EQ(r.width, kLayerWidth) << name;
                const bool over = !onTransparent || adjustment;
                const bool strokes = renderPaint == 2 || renderPaint == 3;
                const bool fills = renderPaint >= 3;
                const auto base = [&](int x, int y) { return over ? FootagePixel(x, y) : kTransparent; };
                ExpectPixel(r.At(0, 0), base(0, 0), name + " at an unpainted pixel");
                ExpectPixel(r.At(3, 2),
                            strokes ? kPaintColour
                            : fills ? kFillColour
                                    : base(3, 2),
                            name + " at the paint");
                ExpectPixel(r.At(5, 4), fills ? kFillColour : base(5, 4), name + " at the fill");
            }
}

// Lights, cameras, text and shape layers are not painted: the input passes through untouched.
TEST_F(SmartRenderTest, IllegalLayersPassTheInputThrough) {
    KeyPaintAndFill();
    SetParam(tavrin::kParamRenderPaint, 3);
    for (A_long objectType : {1, 2, 3, 4}) {
        m_layer->objectType = objectType;
        const Rendered r = Render(kPaintFrame);
        ASSERT_EQ(r.render, PF_Err_NONE) << objectType;
        for (int y = 0; y < kLayerHeight; ++y)
            for (int x = 0; x < kLayerWidth; ++x)
                ExpectPixel(r.At(x, y), FootagePixel(x, y), "object type " + std::to_string(objectType));
    }
}

// A project opened and rendered before any event of the instance renders with the gallery's selected
// brush (its record made when missing), not brush 0; the brush values reach the parameters only at the
// first event.
TEST_F(SmartRenderTest, ARenderBeforeAnyEventActivatesTheSelectedBrush) {
    constexpr uint64_t kSelected = 0x5EEDull;
    auto withBlock = [&](auto&& use) {
        PF_InData in = m_host.MakeInData(*m_effect, m_instance);
        SequenceDataVars* block = SessionBlockOf(&in);
        ASSERT_NE(block, nullptr);
        use(*block);
    };
    withBlock([&](SequenceDataVars& block) {
        block.gallery.selectedBrushUID = kSelected;
        block.renderData->brushChanged = 0;
    });
    ASSERT_EQ(Render(kPaintFrame).preRender, PF_Err_NONE);
    withBlock([&](SequenceDataVars& block) {
        EXPECT_EQ(block.renderData->activeBrushUID, kSelected);
        EXPECT_EQ(block.renderData->brushChanged, 1);
        ASSERT_EQ(block.gallery.brushParams.count(kSelected), 1u);
        EXPECT_EQ(block.gallery.brushParams.at(kSelected).uid, kSelected);
        EXPECT_EQ(block.brushParamsWritten, 0) << "left for the first event";
    });
}

// The render thread's first-event step and the UI thread's gallery changes share the gallery lock: while
// renders run on their own thread, the UI side removes the selected brush's record and adds and removes
// others, as the gallery's steps do. Under ThreadSanitizer a step that skips the lock is a data race.
TEST_F(SmartRenderTest, TheFirstEventStepOfARenderThreadSharesTheGalleryLock) {
    constexpr uint64_t kSelected = 0x5EEDull;
    constexpr int kRenders = 24;
    PF_InData in = m_host.MakeInData(*m_effect, m_instance);
    SequenceDataVars* block = SessionBlockOf(&in);
    ASSERT_NE(block, nullptr);
    block->gallery.selectedBrushUID = kSelected;
    std::atomic<bool> rendering{true};
    std::thread renderThread([&] {
        for (int i = 0; i < kRenders; ++i) EXPECT_EQ(Render(kPaintFrame).preRender, PF_Err_NONE) << i;
        rendering = false;
    });
    for (uint64_t added = kSelected + 1; rendering; ++added) {
        const auto gallery = LockGallery(*block);
        block->gallery.brushParams.erase(kSelected);
        block->gallery.brushParams.try_emplace(added);
        block->gallery.brushParams.erase(added - 1);
    }
    renderThread.join();
    ASSERT_EQ(Render(kPaintFrame).preRender, PF_Err_NONE);
    EXPECT_EQ(block->gallery.brushParams.count(kSelected), 1u) << "the last render made the record again";
}

// Without a keyframe at or holding the time there is no paint: the input shows.
TEST_F(SmartRenderTest, PaintShowsOnlyWhereItsKeyframeGoverns) {
    KeyPaintAndFill();
    SetParam(tavrin::kParamRenderPaint, 2);
    ExpectPixel(Render(kPaintFrame).At(3, 2), kPaintColour, "at the keyframe");
    ExpectPixel(Render(kPaintFrame - 1).At(3, 2), FootagePixel(3, 2), "before the keyframe");
}

// A host abort during the passes: 517, every checkout and world given back (the fixture's counters),
// and an output that holds the input rather than part of a render. The pass runs as four chunks in
// order; an abort before the second or the last chunk comes after a chunk that drew, and nothing of
// that chunk may stay: only a pass that ended well counts as drawn.
TEST_F(SmartRenderTest, AnAbortReturnsInterruptAndGivesEverythingBack) {
    std::vector<TavrinFrameSampleData> all;
    for (int y = 0; y < kLayerHeight; ++y)
        for (int x = 0; x < kLayerWidth; ++x) all.push_back(Paint(x, y));
    KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint(all), kPaintFrame);
    SetParam(tavrin::kParamRenderPaint, 2);
    m_host.Iterate().SetThreadCount(4);
    m_host.Iterate().SetInOrder(true);  // one poll before each chunk
    for (long poll : {1, 2, 4}) {
        m_host.Abort().FireOnPoll(poll);
        const Rendered r = Render(kPaintFrame);
        m_host.Abort().FireOnPoll(0);
        EXPECT_EQ(r.render, PF_Interrupt_CANCEL) << poll;
        for (int y = 0; y < kLayerHeight; ++y)
            for (int x = 0; x < kLayerWidth; ++x)
                ExpectPixel(r.At(x, y), FootagePixel(x, y), "poll " + std::to_string(poll));
    }
    m_host.Iterate().SetInOrder(false);
    ExpectPixel(Render(kPaintFrame).At(7, 5), kPaintColour, "after the abort");
}

// The instance keeps its fill grid between renders of entities out of row order (those in order are drawn
// in one walk, without a grid). An abort at any point of a render, also half way through the fill pass,
// leaves nothing of that frame's fill in it: the next frame renders as it did before.
TEST_F(SmartRenderTest, AnAbortedRenderLeavesNoFillForTheNextFrame) {
    std::vector<TavrinFrameSampleData> spots, halves;
    std::vector<TavrinFillSampleData> everywhere;
    for (int y = 0; y < kLayerHeight; ++y)
        for (int x = 0; x < kLayerWidth; ++x) {
            everywhere.push_back(Fill(x, y));
            TavrinFrameSampleData half = Paint(x, y);
            half.paintWeight = 0.5f, half.keepWeight = 0.5f;  // a fill under it would show
            halves.push_back(half);
        }
    std::reverse(everywhere.begin(), everywhere.end());  // out of order: frame 3 takes the fill grid
    spots.push_back(Paint(1, 1));
    KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint(spots), kPaintFrame);
    KeyPaint(tavrin::kParamFillKeyframes, AddFill(everywhere), kPaintFrame);
    KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint(halves), kPaintFrame + 1);
    KeyPaint(tavrin::kParamFillKeyframes, AddFill({Fill(0, 0)}), kPaintFrame + 1);
    SetParam(tavrin::kParamRenderPaint, 3);
    const Rendered before = Render(kPaintFrame + 1);
    ASSERT_EQ(before.render, PF_Err_NONE);
    m_host.Iterate().SetThreadCount(4);
    // In order, one poll before each chunk: polls 1-4 fall in the fill grid's setup, 5-8 in the frame-paint
    // pass, 9-12 in the fill pass.
    m_host.Iterate().SetInOrder(true);
    for (long poll : {4, 8, 10, 12}) {
        m_host.Abort().FireOnPoll(poll);
        EXPECT_EQ(Render(kPaintFrame).render, PF_Interrupt_CANCEL) << poll;
        m_host.Abort().FireOnPoll(0);
        const Rendered next = Render(kPaintFrame + 1);
        ASSERT_EQ(next.render, PF_Err_NONE) << poll;
        EXPECT_EQ(next.bytes, before.bytes) << "after an abort at poll " << poll;
    }
    m_host.Iterate().SetInOrder(false);
}

// Paint over a fill draws the same bytes whether its entities are in row order (one walk over both) or
// not (the two passes over the fill grid), on four threads: pixels scattered, and rows of consecutive
// pixels (drawn several at a time: fill alone, paint over fill, paint alone) with a row of neither.
TEST_F(SmartRenderTest, PaintOverAFillDrawsAlikeInAnyOrder) {
    struct Layout {
        const char* name;
        bool (*painted)(int x, int y);
        bool (*filled)(int x, int y);
    };
    const Layout layouts[] = {
        {"scattered", [](int x, int y) { return (x + 2 * y) % 5 != 0; },
         [](int x, int y) { return (x + y) % 4 != 1; }},
        {"rows", [](int x, int y) { return y != 3 && x >= 4 + y % 2 && x < 10 + y % 2; },
         [](int x, int y) { return y != 3 && x < 8; }},
    };
    m_host.Iterate().SetThreadCount(4);
    SetParam(tavrin::kParamRenderPaint, 3);
    A_long frame = kPaintFrame;
    for (const Layout& layout : layouts) {
        std::vector<TavrinFrameSampleData> paint;
        std::vector<TavrinFillSampleData> fill;
        for (int y = 0; y < kLayerHeight; ++y)
            for (int x = 0; x < kLayerWidth; ++x) {
                if (layout.painted(x, y)) {
                    TavrinFrameSampleData s = Paint(x, y, {0.8f, 0.06f * x, 0.5f, 0.08f * y});
                    s.paintWeight = 0.4f, s.keepWeight = 0.4f, s.restoreWeight = 0.1f;
                    paint.push_back(s);
                }
                if (layout.filled(x, y)) fill.push_back(Fill(x, y, {0.6f, 0.9f, 0.04f * x, 0.2f}));
            }
        KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint(paint), frame);
        KeyPaint(tavrin::kParamFillKeyframes, AddFill(fill), frame);
        std::reverse(paint.begin(), paint.end());
        std::rotate(fill.begin(), fill.begin() + 7, fill.end());
        KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint(paint), frame + 1);
        KeyPaint(tavrin::kParamFillKeyframes, AddFill(fill), frame + 1);
        for (AEGP_WorldType depth : {AEGP_WorldType_8, AEGP_WorldType_32}) {
            SCOPED_TRACE(::testing::Message() << layout.name << ", depth " << depth);
            aehost::SmartRenderSession::Settings settings;
            settings.depth = depth;
            const Rendered inOrder = Render(frame, settings), outOfOrder = Render(frame + 1, settings);
            ASSERT_EQ(inOrder.render, PF_Err_NONE);
            ASSERT_EQ(outOfOrder.render, PF_Err_NONE);
            ASSERT_FALSE(inOrder.bytes.empty());
            EXPECT_EQ(inOrder.bytes, outOfOrder.bytes);
            EXPECT_NE(inOrder.bytes, Render(kPaintFrame - 1, settings).bytes) << "the paint shows";
        }
        frame += 2;
    }
}

// A host's output world holds whatever it held before: a render writes every pixel of it, whether the
// one walk starts it from the input itself (rows of paint and fill, unpainted row ends, rows of neither,
// the last row among them) or the two passes do.
TEST_F(SmartRenderTest, ARenderWritesEveryPixelOfAnOutputOfJunk) {
    std::vector<TavrinFrameSampleData> paint;
    std::vector<TavrinFillSampleData> fill;
    for (int y = 0; y < kLayerHeight - 1; ++y)
        for (int x = 0; x < kLayerWidth; ++x) {
            if (y != 2 && x >= 1 + y % 3 && x < 10 - y % 2) {
                TavrinFrameSampleData s = Paint(x, y, {0.8f, 0.06f * x, 0.5f, 0.08f * y});
                s.paintWeight = 0.4f, s.keepWeight = 0.4f;
                paint.push_back(s);
            }
            if (y % 3 != 1 && x < 5) fill.push_back(Fill(x, y, {0.6f, 0.9f, 0.04f * x, 0.2f}));
        }
    m_host.Iterate().SetThreadCount(4);
    SetParam(tavrin::kParamRenderPaint, 3);
    KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint(paint), kPaintFrame);
    KeyPaint(tavrin::kParamFillKeyframes, AddFill(fill), kPaintFrame);
    std::reverse(paint.begin(), paint.end());  // out of order: the two passes
    KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint(paint), kPaintFrame + 1);
    KeyPaint(tavrin::kParamFillKeyframes, AddFill(fill), kPaintFrame + 1);
    for (AEGP_WorldType depth : {AEGP_WorldType_8, AEGP_WorldType_16, AEGP_WorldType_32}) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth);
        aehost::SmartRenderSession::Settings settings;
        settings.depth = depth;
        const Rendered cleared = Render(kPaintFrame, settings);
        ASSERT_EQ(cleared.render, PF_Err_NONE);
        ASSERT_FALSE(cleared.bytes.empty());
        settings.outputFill = 0xA5;
        for (A_long frame : {kPaintFrame, kPaintFrame + 1}) {
            const Rendered overJunk = Render(frame, settings);
            ASSERT_EQ(overJunk.render, PF_Err_NONE);
            EXPECT_EQ(overJunk.bytes, cleared.bytes) << "frame " << frame;
        }
    }
}

// Lists the instance found out of row order part way through the one walk are drawn by the two passes at
// once the next time: the same bytes, with fewer abort polls (no chunk of the walk first).
TEST_F(SmartRenderTest, ListsFoundOutOfOrderTakeTheTwoPassesAtOnceNextTime) {
    std::vector<TavrinFrameSampleData> paint;
    std::vector<TavrinFillSampleData> fill;
    for (int y = 0; y < kLayerHeight; ++y)
        for (int x = 0; x < kLayerWidth; ++x) {
            TavrinFrameSampleData s = Paint(x, y, {0.8f, 0.06f * x, 0.5f, 0.08f * y});
            s.paintWeight = 0.4f, s.keepWeight = 0.4f;
            paint.push_back(s);
            if (x < 6) fill.push_back(Fill(x, y, {0.6f, 0.9f, 0.04f * x, 0.2f}));
        }
    std::swap(paint[6 * kLayerWidth + 2], paint[6 * kLayerWidth + 3]);  // in the last chunk's rows
    const uint64_t entity = AddFramePaint(paint), filled = AddFill(fill);
    for (A_long frame : {kPaintFrame, kPaintFrame + 1}) {
        KeyPaint(tavrin::kParamPaintKeyframes, entity, frame);
        KeyPaint(tavrin::kParamFillKeyframes, filled, frame);
    }
    SetParam(tavrin::kParamRenderPaint, 3);
    m_host.Iterate().SetThreadCount(4);
    m_host.Iterate().SetInOrder(true);  // one poll before each chunk
    long polls[2];
    std::vector<uint8_t> bytes[2];
    for (int k = 0; k < 2; ++k) {
        const long before = m_host.Abort().Polls();
        const Rendered r = Render(kPaintFrame + k);
        ASSERT_EQ(r.render, PF_Err_NONE);
        polls[k] = m_host.Abort().Polls() - before;
        bytes[k] = r.bytes;
    }
    m_host.Iterate().SetInOrder(false);
    EXPECT_EQ(bytes[0], bytes[1]);
    EXPECT_LT(polls[1], polls[0]);
}

// With the paint flag set but neither paint nor fill at the time, a layer painted on transparent shows
// nothing of its source: every byte of the output is 0, at every depth.
TEST_F(SmartRenderTest, NoPaintAtTheTimeOnTransparentLeavesEveryByteZero) {
    KeyPaintAndFill();
    SetParam(tavrin::kParamPaintOnTransparent, 1);
    SetParam(tavrin::kParamRenderPaint, 3);
    for (AEGP_WorldType depth : {AEGP_WorldType_8, AEGP_WorldType_16, AEGP_WorldType_32}) {
        aehost::SmartRenderSession::Settings settings;
        settings.depth = depth;
        const Rendered r = Render(kPaintFrame - 1, settings);
        ASSERT_EQ(r.render, PF_Err_NONE);
        ASSERT_FALSE(r.bytes.empty());
        EXPECT_TRUE(std::all_of(r.bytes.begin(), r.bytes.end(), [](uint8_t b) { return b == 0; }))
            << "depth " << depth;
    }
}

// Threads and padded rows never change a byte: every pixel painted, some twice, with a fill under part.
TEST_F(SmartRenderTest, TheSameBytesWithAnyThreadCountAndRowPadding) {
    std::vector<TavrinFrameSampleData> paint;
    std::vector<TavrinFillSampleData> fill;
    for (int y = 0; y < kLayerHeight; ++y)
        for (int x = 0; x < kLayerWidth; ++x) {
            TavrinFrameSampleData s = Paint(x, y, {0.3f + 0.05f * x, 0.07f * y, 0.5f, 0.9f});
            s.paintWeight = 0.6f, s.keepWeight = 0.3f, s.restoreWeight = 0.1f;
            paint.push_back(s);
            if ((x + y) % 3 == 0) fill.push_back(Fill(x, y, {0.5f, 0.1f * y, 0.05f * x, 0.7f}));
        }
    paint.push_back(Paint(4, 4, {1, 0, 1, 0}));  // a second sample of one pixel: the last one shows
    KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint(paint), kPaintFrame);
    KeyPaint(tavrin::kParamFillKeyframes, AddFill(fill), kPaintFrame);
    SetParam(tavrin::kParamRenderPaint, 3);
    for (AEGP_WorldType depth : {AEGP_WorldType_8, AEGP_WorldType_16, AEGP_WorldType_32}) {
        aehost::SmartRenderSession::Settings settings;
        settings.depth = depth;
        std::vector<uint8_t> first;
        for (int threads : {1, 2, 7, 64})
            for (int padding : {0, 5}) {
                m_host.Iterate().SetThreadCount(threads);
                m_host.GetWorlds().SetRowPaddingPixels(padding);
                const Rendered r = Render(kPaintFrame, settings);
                ASSERT_EQ(r.render, PF_Err_NONE);
                if (first.empty()) first = r.bytes;
                ExpectPixel(r.At(4, 4), {1, 0, 1, 0}, "the pixel painted twice");
                EXPECT_EQ(r.bytes, first)
                    << "depth " << depth << ", " << threads << " threads, padding " << padding;
            }
    }
}

class FillSourceTest : public SmartRenderTest {
  protected:
    // Arms a capture for a time that never renders: every render then captures into the second slot.
    TavrinFillSource& Arm() {
        aehost::SmartRenderSession probe(m_host, *m_instance, {});
        const PF_InData in = probe.InData(*m_effect);
        TavrinRenderData* renderData = RenderDataOf(&in);
        EXPECT_NE(renderData, nullptr);
        TavrinFillSource& fill = renderData->fillSource;
        std::lock_guard<std::mutex> lock(fill.mutex);
        fill.state = 1;
        fill.armedTime = {-1, 1};
        fill.slotBuffer[1].reset();
        return fill;
    }
    // Whether the captured image holds the layer at full size: each pixel the input's pixel of its
    // down-sampled block (the footage steps by 10 in red per column and 20 in green per row).
    static ::testing::AssertionResult HoldsTheLayer(const OX_HostImageBuffer* image, int dx, int dy) {
        if (image == nullptr || image->Data() == nullptr) return ::testing::AssertionFailure() << "no image";
        if (image->Image().width != kLayerWidth || image->Image().height != kLayerHeight)
            return ::testing::AssertionFailure() << "not of the layer's size";
        for (int y = 0; y < kLayerHeight; ++y)
            for (int x = 0; x < kLayerWidth; ++x) {
                const auto* p = static_cast<const PF_Pixel*>(image->GetPixel(x, y));
                const int red = 10 * x + 5, green = 20 * y + 5;
                if (p->alpha != 255 || p->red > red || p->red + 10 * (dx - 1) < red || p->green > green ||
                    p->green + 20 * (dy - 1) < green)
                    return ::testing::AssertionFailure() << "at " << x << ", " << y << ": " << int(p->alpha)
                                                         << " " << int(p->red) << " " << int(p->green);
            }
        return ::testing::AssertionSuccess();
    }
};

// The fill source captured at a time holds the layer's input at full size at every down-sample: placed
// directly only when neither axis is down-sampled, else scaled up from an image of the down-sampled size.
TEST_F(FillSourceTest, CaptureHoldsTheLayerAtEveryDownsample) {
    for (auto [dx, dy] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}}) {
        SCOPED_TRACE(::testing::Message() << dx << " x " << dy);
        TavrinFillSource& fill = Arm();
        aehost::SmartRenderSession::Settings settings;
        settings.downsample = dx, settings.downsampleY = dy;
        ASSERT_EQ(Render(kPaintFrame, settings).render, PF_Err_NONE);
        EXPECT_TRUE(HoldsTheLayer(fill.slotBuffer[1].get(), dx, dy));
    }
}

// A capture whose image, or the down-sampled image it is scaled from, cannot be had fails the render and
// leaves no image: an image left in the slot always holds the layer, never an empty one.
TEST_F(FillSourceTest, AFailedCaptureIsReportedAndLeavesNoImage) {
    int emptied = 0;
    for (long n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        TavrinFillSource& fill = Arm();
        m_host.GetWorlds().FailNthPluginWorld(n);
        aehost::SmartRenderSession::Settings settings;
        settings.downsample = 2;
        const Rendered r = Render(kPaintFrame, settings);
        m_host.GetWorlds().FailNthPluginWorld(0);
        if (r.render == PF_Err_NONE || fill.slotBuffer[1] != nullptr) {
            EXPECT_TRUE(HoldsTheLayer(fill.slotBuffer[1].get(), 2, 2));
        } else {
            ++emptied;
            EXPECT_EQ(r.render, PF_Err_OUT_OF_MEMORY);
        }
    }
    EXPECT_EQ(emptied, 2) << "the slot's image and the down-sampled one were each refused once";
}

class PreviewReuseTest : public SmartRenderTest {
  protected:
    void StrokeHere(bool inProgress) {
        aehost::SmartRenderSession session(m_host, *m_instance, {});
        PF_InData in = session.InData(*m_effect);
        OX_AE_EffectIdentifier self = OX_GetSelfIdentifier(&in);
        WithTavrinSuite(m_host.Basic(), [&](const AEGP_TavrinSuite1& suite) {
            EXPECT_EQ(suite.StrokeInProgressSet(inProgress, &self), PF_Err_NONE);
        });
    }
};

// During a stroke on this instance a render at the same time with the same parameters reuses the last
// full render; the preview pass then finds no stroke preview yet and asks the host to render again (517).
// Once validated the preview stands in for the rest of the stroke; a render without a stroke makes it
// stale again, and a stale preview of another time or other parameters is not reused.
TEST_F(PreviewReuseTest, TheLastRenderStandsInOnlyForTheSameStateAndTime) {
    KeyPaintAndFill();
    SetParam(tavrin::kParamRenderPaint, 2);
    ASSERT_EQ(Render(kPaintFrame).render, PF_Err_NONE);
    StrokeHere(true);
    EXPECT_EQ(Render(kPaintFrame).render, PF_Interrupt_CANCEL) << "reused: no stroke preview yet";
    EXPECT_EQ(Render(kPaintFrame + 1).render, PF_Interrupt_CANCEL) << "still reused while the stroke lasts";
    StrokeHere(false);
    EXPECT_EQ(Render(kPaintFrame + 1).render, PF_Err_NONE) << "without a stroke: a full render";
    StrokeHere(true);
    EXPECT_EQ(Render(kPaintFrame + 2).render, PF_Err_NONE) << "a stale preview of another time";
    StrokeHere(false);
    EXPECT_EQ(Render(kPaintFrame + 2).render, PF_Err_NONE);
    StrokeHere(true);
    SetParam(tavrin::kParamPaintOnTransparent, 1);
    EXPECT_EQ(Render(kPaintFrame + 2).render, PF_Err_NONE) << "a stale preview of other parameters";
    StrokeHere(false);
}

// A layer without a source renders nothing; an output the host hands over anyway is left transparent.
TEST_F(SmartRenderTest, ALayerWithoutSourceLeavesADefinedOutput) {
    aehost::Layer& shape = m_host.GetProject().AddLayer(*m_layer->comp, nullptr);
    aehost::EffectInstance* instance = nullptr;
    ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, shape, &instance), PF_Err_NONE);
    aehost::SmartRenderSession::Settings settings;
    settings.request = {0, 0, 4, 3};
    aehost::SmartRenderSession session(m_host, *instance, settings);
    aehost::EffectCall call;
    const PF_InData in = session.InData(*m_effect);
    EXPECT_EQ(m_host.CallWithInData(*m_effect, PF_Cmd_SMART_PRE_RENDER, call, instance,
                                    session.PreRenderExtra(), in),
              PF_Err_NONE);
    EXPECT_EQ(session.PreRenderExtra()->output->result_rect.right, 0) << "nothing is asked for";
    session.PreRenderExtra()->output->result_rect = settings.request;
    EXPECT_EQ(
        m_host.CallWithInData(*m_effect, PF_Cmd_SMART_RENDER, call, instance, session.RenderExtra(), in),
        PF_Err_NONE);
    ASSERT_NE(session.Output(), nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(
                static_cast<const PF_Pixel*>(session.Output()->data)[y * session.Output()->rowbytes / 4 + x]
                    .alpha,
                0);
}

// An instance whose session state cannot be found (no sequence data reaches the call) reports the
// failure from both selectors instead of leaving the host an output nobody wrote.
TEST_F(SmartRenderTest, AnInstanceWithoutItsStateReportsTheFailure) {
    KeyPaintAndFill();
    {
        aehost::SmartRenderSession session(m_host, *m_instance, {});
        aehost::EffectCall call;
        PF_InData in = session.InData(*m_effect);
        in.sequence_data = nullptr;
        EXPECT_EQ(m_host.CallWithInData(*m_effect, PF_Cmd_SMART_PRE_RENDER, call, m_instance,
                                        session.PreRenderExtra(), in),
                  PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(m_host.CallWithInData(*m_effect, PF_Cmd_SMART_RENDER, call, m_instance,
                                        session.RenderExtra(), in),
                  PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    EXPECT_EQ(Render(kPaintFrame).render, PF_Err_NONE) << "the instance itself still renders";
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// Onion skin: paint keyed at frames 2, 4 and 6, each a pixel of its own in row 2, one past and one future
// frame two frames away, paint on transparent.
class OnionSkinRenderTest : public SmartRenderFixture {
  protected:
    void SetUp() override {
        SmartRenderFixture::SetUp();
        SetParam(tavrin::kParamPaintOnTransparent, 1);
        SetParam(tavrin::kParamRenderPaint, 2);
        for (A_long frame : {2, 4, 6})
            KeyPaint(tavrin::kParamPaintKeyframes, AddFramePaint({Paint(frame, 2)}), frame);
        SetParam(tavrin::kParamOnionEnable, 1);
        SetParam(tavrin::kParamOnionFrameStep, 2);
        m_host.Iterate().SetThreadCount(1);  // polls in a fixed order
    }
};

TEST_F(OnionSkinRenderTest, NeighboursShowUnderTheCurrentFrame) {
    const Rendered r = Render(4);
    ASSERT_EQ(r.render, PF_Err_NONE);
    EXPECT_NEAR(r.At(2, 2).alpha, 0.75f, 0.01f) << "the past frame at the near opacity";
    EXPECT_NEAR(r.At(6, 2).alpha, 0.75f, 0.01f) << "the future frame at the near opacity";
    ExpectPixel(r.At(4, 2), kPaintColour, "the current frame");
    ExpectPixel(r.At(3, 2), kTransparent, "no paint");
}

// The UV pass is fetched again at each onion frame's time. Where it is missing there (a frame of its
// sequence gone), that frame's glimmet paint is left out, as at the current time: its frame paint still
// shows, and the frame renders.
TEST_F(OnionSkinRenderTest, AnOnionFrameWhoseUVPassIsMissingLeavesOutItsGlimmetPaint) {
    std::vector<PF_PixelFloat> uv;
    for (int y = 0; y < kLayerHeight; ++y)
        for (int x = 0; x < kLayerWidth; ++x) uv.push_back({1.0f, (x + 0.5f) / 16, (y + 0.5f) / 16, 0.5f});
    for (int frame = 0; frame <= 8; ++frame)  // the files of the sequence, each a layer of its own too
        AddFloatLayer("uv_000" + std::to_string(frame), uv, kLayerWidth, kLayerHeight);
    aehost::Item& sequence =
        m_host.Render().ImportFootage(m_host.GetProject(), (m_folder / "uv_####.exr").string());
    const aehost::Layer& pass = m_host.GetProject().AddLayer(*m_layer->comp, &sequence);
    auto& layers = m_layer->comp->layers;
    std::rotate(layers.begin(), layers.begin() + 1, layers.end());
    std::filesystem::remove(m_folder / "uv_0002.exr");
    tavrin::TavrinGlimmetSampleData glimmet;
    glimmet.red = 1.0f, glimmet.alpha = glimmet.strength = 1.0f, glimmet.operation = 1, glimmet.meshGroup = 1;
    glimmet.refX = 8.5f / 16, glimmet.refY = 5.5f / 16, glimmet.refZ = 0.5f;
    glimmet.radius = 0.05f, glimmet.radiusSquared = glimmet.radius * glimmet.radius;
    ShowGlimmetPaint(AddGlimmetPaint({glimmet}));
    SetParam(tavrin::kParamRenderGlue, 1);
    SetParam(tavrin::kParamGlimmetPass, pass.id);
    aehost::SmartRenderSession::Settings settings;
    settings.depth = AEGP_WorldType_32;
    const Rendered r = Render(4, settings);
    ASSERT_EQ(r.render, PF_Err_NONE);
    EXPECT_NEAR(r.At(2, 2).alpha, 0.75f, 0.01f) << "the past frame's frame paint";
    EXPECT_NEAR(r.At(6, 2).alpha, 0.75f, 0.01f) << "the future frame's frame paint";
    EXPECT_GT(r.At(8, 5).alpha, 0.9f) << "the glimmet paint of the frames whose pass is there";
}

// Whichever pass the host stops, the images that pass touched are not trusted: the next render at the same
// frame equals one made from scratch.
TEST_F(OnionSkinRenderTest, AnAbortedOnionRenderIsRebuiltNextTime) {
    const Rendered reference = Render(4);
    ASSERT_EQ(reference.render, PF_Err_NONE);
    // With one thread: polls 1 and 2 fall in the past frame's passes, 3 and 4 in the future frame's, 5 and
    // on in the tint of the past image.
    for (long poll : {2, 5}) {
        ASSERT_EQ(Render(6).render, PF_Err_NONE);  // the cache now holds frame 6's images
        m_host.Abort().FireOnPoll(poll);
        const Rendered cut = Render(4);
        m_host.Abort().FireOnPoll(0);
        EXPECT_EQ(cut.render, PF_Interrupt_CANCEL) << poll;
        const Rendered again = Render(4);
        ASSERT_EQ(again.render, PF_Err_NONE);
        EXPECT_EQ(again.bytes, reference.bytes) << "after an abort at poll " << poll;
    }
}

}  // namespace
}  // namespace render_test

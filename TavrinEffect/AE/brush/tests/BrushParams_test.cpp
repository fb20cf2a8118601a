/*
 * Checks how brush values are turned into StrokeRasterizeBrushParams. MakeStrokeBrushParams scales
 * a BrushBlock and the tool values, applies the smoothing switch and keeps the brush kind and
 * texture only when asked. The params compare unequal on any field or on NaN.
 * ReadStrokeBrushParams reads each parameter once, colour first. The tool-palette check pulls a
 * brush on a new index or a reset, and leaves the fill tool only when a brush was picked while the
 * fill tool was active.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "brush/StrokeRasterizeBrushParams.h"

namespace {

// Values are in the block's own units. The next test expects percents over 100, hue in degrees
// over 360, and size as a diameter.
tavrin::BrushBlock SampleBlock() {
    tavrin::BrushBlock b;
    b.size = 40;
    b.hardness = 50;
    b.roundness = 80;
    b.tint = 25;
    b.hue = 90;
    b.saturation = 50;
    b.lightness = 200;
    b.alpha = 60;
    b.spacing = 25;
    b.sizeControl = kControlPenPressure;
    b.countFade = 7;
    return b;
}

TEST(StrokeBrushParams, ScalesEveryValueAsTheBrushEngineReadsIt) {
    StrokeToolValues tool;
    tool.colorR = 0.25f;
    tool.opacityPercent = 50;
    tool.flowPercent = 80;
    tool.drawMode = 2;
    tool.drawOperation = 4;
    const StrokeRasterizeBrushParams p = MakeStrokeBrushParams(SampleBlock(), tool);
    // Half of size 40. The hardness radius of 10 is this radius times the hardness of 0.5.
    EXPECT_FLOAT_EQ(p.radius, 20);
    EXPECT_FLOAT_EQ(p.hardness, 0.5f);
    EXPECT_FLOAT_EQ(p.hardnessRadius, 10);
    EXPECT_FLOAT_EQ(p.minHardnessRadius, 0.001f);
    EXPECT_FLOAT_EQ(p.roundness, 0.8f);
    EXPECT_FLOAT_EQ(p.tint, 0.25f);
    // Hue 90 over 360 degrees.
    EXPECT_FLOAT_EQ(p.hue, 0.25f);
    EXPECT_FLOAT_EQ(p.saturation, 0.5f);
    EXPECT_FLOAT_EQ(p.lightness, 2.0f);
    EXPECT_FLOAT_EQ(p.alpha, 0.6f);
    EXPECT_FLOAT_EQ(p.spacing, 25);
    EXPECT_FLOAT_EQ(p.opacity, 0.5f);
    EXPECT_FLOAT_EQ(p.flow, 0.8f);
    EXPECT_FLOAT_EQ(p.colorR, 0.25f);
    // The tool values set no alpha, so the colour stays opaque.
    EXPECT_FLOAT_EQ(p.colorA, 1.0f);
    EXPECT_EQ(p.sizeControl, kControlPenPressure);
    EXPECT_EQ(p.countFadeRange, 7);
    EXPECT_EQ(p.drawMode, 2);
    EXPECT_EQ(p.drawOperation, 4);
}

// With path smoothing off, the averaging percent is dropped too.
TEST(StrokeBrushParams, SmoothingOffZeroesAveragingAndSmoothing) {
    StrokeToolValues tool;
    tool.pathAveragingPercent = 70;
    tool.pathSmoothing = 0;
    StrokeRasterizeBrushParams p = MakeStrokeBrushParams(SampleBlock(), tool);
    EXPECT_EQ(p.pathAveraging, 0.0f);
    EXPECT_EQ(p.pathSmoothing, 0.0f);
    tool.pathSmoothing = 1;
    p = MakeStrokeBrushParams(SampleBlock(), tool);
    EXPECT_FLOAT_EQ(p.pathAveraging, 0.7f);
    // Compared exactly. The value is one float step below 1.0f / 3.0f, as the next check confirms.
    EXPECT_EQ(p.pathSmoothing, 0.33333331f);
    EXPECT_LT(p.pathSmoothing, 1.0f / 3.0f);
}

// The trailing arguments are the flag that asks for the kind, the brush kind and the texture UID.
// A clone brush keeps no texture UID even when asked.
TEST(StrokeBrushParams, KindAndTextureOnlyWhenAsked) {
    const StrokeRasterizeBrushParams without =
        MakeStrokeBrushParams(SampleBlock(), {}, false, kBrushKindTexture, 77);
    EXPECT_EQ(without.brushKind, kBrushKindParametric);
    EXPECT_EQ(without.textureBrushUID, 0u);
    const StrokeRasterizeBrushParams texture =
        MakeStrokeBrushParams(SampleBlock(), {}, true, kBrushKindTexture, 77);
    EXPECT_EQ(texture.brushKind, kBrushKindTexture);
    EXPECT_EQ(texture.textureBrushUID, 77u);
    const StrokeRasterizeBrushParams clone =
        MakeStrokeBrushParams(SampleBlock(), {}, true, kBrushKindClone, 77);
    EXPECT_EQ(clone.textureBrushUID, 0u);
}

// Equality is tested through operator!=, which must see every field, up to drawOperation and
// textureBrushUID.
TEST(StrokeBrushParams, EqualReadsCompareEqualAndNanOrAnyFieldDiffers) {
    const StrokeRasterizeBrushParams a = MakeStrokeBrushParams(SampleBlock(), {});
    StrokeRasterizeBrushParams b = a;
    EXPECT_FALSE(a != b);
    b.minimumRoundness = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(a != b);
    StrokeRasterizeBrushParams nan = b;
    // The copy holds the same NaN, yet it still compares unequal.
    EXPECT_TRUE(b != nan) << "NaN never equals itself";
    StrokeRasterizeBrushParams last = a;
    last.drawOperation = 2;
    EXPECT_TRUE(a != last);
    StrokeRasterizeBrushParams uid = a;
    uid.textureBrushUID = 1;
    EXPECT_TRUE(a != uid);
}

}  // namespace

#include "brush/ToolPaletteChange.h"

namespace {

// ToolPaletteNeedsPull takes the state, the reset flag and the palette index. The starting index
// is 0, so only a different index pulls. A reset forces a pull and sets checkToolPalette, and the
// next FinishToolPaletteCheck clears it.
TEST(ToolPaletteChange, NewIndexPullsOnceAndResetForcesOneReread) {
    ToolPaletteState state;
    EXPECT_FALSE(ToolPaletteNeedsPull(state, false, 0));
    EXPECT_TRUE(ToolPaletteNeedsPull(state, false, 5));
    FinishToolPaletteCheck(state, 5, {});
    EXPECT_FALSE(ToolPaletteNeedsPull(state, false, 5));
    EXPECT_TRUE(ToolPaletteNeedsPull(state, true, 5));
    EXPECT_TRUE(state.checkToolPalette);
    FinishToolPaletteCheck(state, 5, {});
    EXPECT_FALSE(state.checkToolPalette);
    EXPECT_FALSE(ToolPaletteNeedsPull(state, false, 5)) << "one re-read only";
}

struct FillCase {
    const char* name;
    ToolPaletteReply reply;
    std::uint64_t index;
    bool leave;
};

TEST(ToolPaletteChange, PickingABrushLeavesTheFillToolUnlessAToolChangeCausedIt) {
    // The state starts at index 1. The fill tool is left only when a brush was named, no tool
    // change caused the reply, Draw Mode 4 with Draw Operation 8 was active and the index moved
    // from 1. Every case still records the new index.
    const FillCase cases[] = {
        {"brush picked with the fill tool", {true, false, 4, 8}, 2, true},
        {"caused by a tool change", {true, true, 4, 8}, 2, false},
        {"reply named no brush", {false, false, 4, 8}, 2, false},
        {"not the fill tool", {true, false, 1, 1}, 2, false},
        {"same index (forced re-read)", {true, false, 4, 8}, 1, false},
    };
    for (const FillCase& c : cases) {
        ToolPaletteState state{1, true};
        EXPECT_EQ(FinishToolPaletteCheck(state, c.index, c.reply).leaveFillTool, c.leave) << c.name;
        EXPECT_EQ(state.toolPaletteIndex, c.index) << c.name;
    }
}

}  // namespace

namespace {

TEST(StrokeBrushParams, ReadFromParametersColourFirstEveryValueOnceIntegersTruncated) {
    std::vector<std::int32_t> order;
    // The number reader returns 50 for size, 3.7 for size control and NaN for angle control, and 1
    // otherwise. The colour reader returns three components, so alpha is supplied by the code.
    const BrushParamReader read{[&](std::int32_t position) {
                                    order.push_back(position);
                                    if (position == tavrin::kParamSizeControl) return 3.7;
                                    if (position == tavrin::kParamAngleControl) return std::nan("");
                                    return position == tavrin::kParamSize ? 50.0 : 1.0;
                                },
                                [&](std::int32_t position) {
                                    order.push_back(position);
                                    return std::array<float, 3>{0.25f, 0.5f, 0.75f};
                                }};
    const StrokeRasterizeBrushParams p = ReadStrokeBrushParams(read);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), tavrin::kParamColor);
    EXPECT_EQ(order.size(), 1u + 44u + 6u) << "Color, the 44 brush values and six tool values";
    EXPECT_EQ(std::set<std::int32_t>(order.begin(), order.end()).size(), order.size()) << "each once";
    // Half of the size of 50.
    EXPECT_FLOAT_EQ(p.radius, 25);
    // 3.7 is truncated, not rounded.
    EXPECT_EQ(p.sizeControl, 3);
    EXPECT_EQ(p.angleControl, 0) << "a value that is not a number reads as 0";
    EXPECT_FLOAT_EQ(p.colorB, 0.75f);
    EXPECT_EQ(p.colorA, 1.0f);
}

}  // namespace

namespace {

// A host side that records what the check asked of it.
struct RecordingPalette {
    // Each host lambda below records its call with a comma expression and then returns the field.
    // Leaving the fill tool resets mode and operation to 1.
    bool reset = false;
    std::uint64_t index = 0;
    bool namedBrush = true;
    bool toolChange = false;
    std::int32_t mode = 1, operation = 1;
    std::vector<std::string> calls;
    ToolPaletteHost Host() {
        return {[this] { return reset; },
                [this] { calls.push_back("acknowledge reset"), reset = false; },
                [this] { return calls.push_back("index"), index; },
                [this] { return calls.push_back("pull"), namedBrush; },
                [this] { return calls.push_back("tool change?"), toolChange; },
                [this] { return mode; },
                [this] { return operation; },
                [this] { calls.push_back("leave fill"), mode = operation = 1; }};
    }
};

// The first check sees index 0, the same as the fresh state, so it only reads the index. Index 3
// with the fill tool active pulls, asks whether a tool change caused it, and leaves the fill tool.
// The reset is acknowledged before the index is read. The same index then pulls but keeps the fill
// tool. A further check with no reset pulls nothing.
TEST(ToolPaletteChange, TheCheckPullsOnANewIndexAndAResetAndLeavesTheFillTool) {
    RecordingPalette palette;
    ToolPaletteState state;
    EXPECT_FALSE(CheckToolPaletteIndexChange(state, palette.Host()));
    EXPECT_EQ(palette.calls, std::vector<std::string>{"index"}) << "an unchanged index pulls nothing";
    palette.calls.clear();
    palette.index = 3;
    palette.mode = 4, palette.operation = 8;
    EXPECT_TRUE(CheckToolPaletteIndexChange(state, palette.Host()));
    EXPECT_EQ(palette.calls, (std::vector<std::string>{"index", "pull", "tool change?", "leave fill"}));
    EXPECT_EQ(palette.mode, 1);
    palette.calls.clear();
    palette.reset = true;
    palette.mode = 4, palette.operation = 8;
    EXPECT_TRUE(CheckToolPaletteIndexChange(state, palette.Host()));
    EXPECT_EQ(palette.calls, (std::vector<std::string>{"acknowledge reset", "index", "pull", "tool change?"}))
        << "a forced re-read of the same index keeps the fill tool";
    EXPECT_FALSE(palette.reset);
    EXPECT_FALSE(CheckToolPaletteIndexChange(state, palette.Host())) << "the reset forces one re-read";
}

}  // namespace

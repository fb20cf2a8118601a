// The two contexts of a port's event: the record's own takes the brush the record read from the
// parameters; the caller's is marked as made by a user-interface event until it is set up again.
#include "ui/PortKeyInfo.h"

#include <gtest/gtest.h>

#include "DispatchTestSupport.h"
#include "ParamPositions.h"
#include "ae/AE_Effect.h"
#include "shell/KeyInfo.h"

namespace {

using namespace tavrin;

TEST(PortKeyInfo, RecordContextTakesTheColourAndOpacityReadFromTheParameters) {
    FakeParams params;
    params.colours[kParamColor] = {0.25f, 0.5f, 0.75f, 1.0f};
    params.values[kParamOpacity] = 62.5;
    params.values[kParamFlow] = 40;
    TavrinPortData data;
    ReadPortParams(data, params);
    KeyInfo key;
    key.opacity = -1;
    TakePortBrush(data, key);
    EXPECT_EQ(key.brushColor[0], 0.25f);
    EXPECT_EQ(key.brushColor[1], 0.5f);
    EXPECT_EQ(key.brushColor[2], 0.75f);
    EXPECT_EQ(key.brushColor[3], 1.0f);
    EXPECT_EQ(key.opacity, 62.5f);  // percent, until a conversion overwrites it
    EXPECT_EQ(key.madeByUIEvent, 0);
}

TEST(PortKeyInfo, UIEventMarkLastsUntilTheContextIsSetUpAgain) {
    PF_InData in{};
    in.time_scale = 1;
    KeyInfo key;
    FillKeyInfoBasicData(&in, nullptr, key);
    EXPECT_EQ(key.madeByUIEvent, 0);
    MarkUIEventKeyInfo(key);
    EXPECT_EQ(key.madeByUIEvent, 1);
    key.opacity = 50;
    FillKeyInfoBasicData(&in, nullptr, key);
    EXPECT_EQ(key.madeByUIEvent, 0);
    EXPECT_EQ(key.opacity, 0);
    DisposeKeyInfoBasicData(&in, key);
}

}  // namespace
